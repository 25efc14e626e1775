#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, the address and undefined-
# behaviour sanitizers) and runs every one of them side by side, each on a copy of its seed
# corpus from tests/fuzz/corpus, so that nothing in the repository is written. A crash, a leak,
# a hang or a broken property fails the run; the input that did it is kept as
# artifacts/fuzz/TARGET-crash-... (or leak-, timeout-, oom-) under the output folder, and the
# script names it. Each target runs in an empty working folder of its own, and one that leaves
# anything there fails the run, so that no target writes beside whoever started it. Prints how
# many inputs each target ran and how many a second (libFuzzer's final statistics).
#
#   bash scripts/fuzz.sh
#
# MIRVO_FUZZ_SECONDS   how long each target runs (default 30)
# MIRVO_FUZZ_OUT       the output folder (default build): the build tree goes to OUT/fuzz, the
#                      corpus copies to OUT/fuzz/corpus, the kept inputs to OUT/artifacts/fuzz
# MIRVO_BUILD_LOCK     a lock file that the configure and build steps hold (flock), for a
#                      machine shared with other builds
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${MIRVO_FUZZ_SECONDS:-30}"
out="${MIRVO_FUZZ_OUT:-build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tree="$out/fuzz"
artifacts="$out/artifacts/fuzz"

locked() {
  if [ -n "${MIRVO_BUILD_LOCK:-}" ]; then flock "$MIRVO_BUILD_LOCK" "$@"; else "$@"; fi
}
locked cmake --preset fuzz -B "$tree" >/dev/null
locked cmake --build "$tree" --target fuzzers -j"$(nproc)"

mkdir -p "$artifacts"
logs="$tree/logs"
rm -rf "$logs" "$tree/corpus" "$tree/tmp" "$tree/work"
mkdir -p "$logs" "$tree/corpus" "$tree/tmp" "$tree/work"
# The targets' scratch files (the bridge's data directory, the opened class file) go here.
export TMPDIR="$tree/tmp"
# The suppressions name only known faults of Debian's libfreexl (tests/fuzz/regressions).
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:suppressions=$PWD/tests/fuzz/asan-suppressions.txt"
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

names=()
pids=()
for target_file in "$tree"/fuzzers/*.target; do
  name="$(basename "$target_file" .target)"
  { read -r program; mapfile -t seeds; } <"$target_file"
  corpus="$tree/corpus/$name"
  mkdir -p "$corpus"
  for seed in "${seeds[@]}"; do cp -R "$seed/." "$corpus/"; done
  mkdir "$tree/work/$name"
  (cd "$tree/work/$name" && exec "$program" "$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$artifacts/$name-") \
    >"$logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done
if [ "${#names[@]}" -eq 0 ]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi

# The final statistics' value of `key` in `log`.
final_stat() {
  sed -n "s/^stat::$1: *\([0-9]*\)\$/\1/p" "$2" | tail -1
}

status=0
for i in "${!names[@]}"; do
  name="${names[$i]}"
  log="$logs/$name.log"
  if wait "${pids[$i]}"; then
    runs="$(final_stat number_of_executed_units "$log")"
    rate="$(final_stat average_exec_per_sec "$log")"
    printf 'fuzz: %-16s %10s inputs %8s inputs/s\n' "$name" "${runs:-?}" "${rate:-?}"
  else
    status=1
    echo "fuzz: $name FAILED; its log ($log) ends:" >&2
    tail -n 40 "$log" >&2
    grep -h 'Test unit written to' "$log" >&2 || true
  fi
  left="$(find "$tree/work/$name" -mindepth 1 -maxdepth 1)"
  if [ -n "$left" ]; then
    status=1
    echo "fuzz: $name wrote into its working folder:" >&2
    echo "$left" >&2
  fi
done
rm -rf "$tree/tmp" "$tree/work"
exit "$status"
