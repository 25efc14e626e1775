#!/usr/bin/env bash
# Fuzzes the sheet reader's reading for a bounded time: builds tests/fuzz's target with clang
# (libFuzzer, address and undefined behaviour sanitizers) in build/fuzz and runs it for
# MIRVO_FUZZ_SECONDS (default 30) from a seed corpus of the spreadsheet fixtures and of the
# inputs it once failed on (tests/fuzz/regressions/, each fixed or explained there). A crash
# fails the run; the input that caused it is kept under build/artifacts/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${MIRVO_FUZZ_SECONDS:-30}"
build=build/fuzz
artifacts="$PWD/build/artifacts/fuzz"
mkdir -p "$artifacts"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMIRVO_FUZZ=ON -DMIRVO_BUILD_TESTS=OFF -DMIRVO_BUILD_BENCH=OFF -DMIRVO_HARDENING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sheet_reading_fuzzer
# The corpus grows in the build tree; the committed fixtures only seed it.
corpus="$build/corpus"
mkdir -p "$corpus"
cp -n tests/fixtures/sheets/*.xls tests/fixtures/sheets/*.xlsx tests/fixtures/sheets/*.ods \
  tests/fuzz/regressions/* "$corpus"/
# The reader's own limit on memory is its sandbox's; here the fuzzer's stands in for it.
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:suppressions="$PWD/tests/fuzz/asan-suppressions.txt" \
  LSAN_OPTIONS=suppressions="$PWD/tests/fuzz/lsan-suppressions.txt" \
  "$build/tests/fuzz/sheet_reading_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=262144 -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$corpus"
