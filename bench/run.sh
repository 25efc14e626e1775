#!/usr/bin/env bash
# Builds what is missing, runs every benchmark under its own Xvfb server and prints one
# Markdown table. Every figure is a median of repetitions, every ratio is against a baseline
# measured in the same run, so a busy machine slows both sides alike.
#
#   bench/run.sh                 build dir: ./build next to bench/ (MIRVO_BUILD_DIR overrides)
#   MIRVO_BENCH_QUICK=1 bench/run.sh   fewer repetitions, for trying things out
#
# The raw results (JSON) stay in the directory printed at the end.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${MIRVO_BUILD_DIR:-$root/build}

if [[ "${1:-}" != --inner ]]; then
  for tool in xvfb-run hyperfine xdotool python3; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 1; }
  done
  # The school's class list is written by the sheet fixtures' generator, with Debian's xlwt.
  /usr/bin/python3 -c 'import xlwt' 2>/dev/null || { echo "run.sh: python3-xlwt is needed" >&2; exit 1; }
  echo "Building…" >&2
  cmake -S "$root" -B "$build" -DMIRVO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target mirvo mirvo_bench_serving mirvo_bench_startup mirvo_bench_typing \
    mirvo_bench_flight mirvo_bench_reload mirvo_bench_watch mirvo_bench_shelf mirvo_bench_list \
    mirvo_bare_window mirvo_processes >/dev/null
  results=${MIRVO_BENCH_RESULTS:-$(mktemp -d "${TMPDIR:-/tmp}/mirvo-bench-XXXXXX")}
  mkdir -p "$results"
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11
  xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inner "$build" "$results" >&2
  python3 "$here/report.py" "$results"
  echo >&2
  echo "Raw results: $results" >&2
  exit 0
fi

# ---- inside the Xvfb server ----------------------------------------------------------------
build=$2
results=$3
bin=$build/bench
# The application identifier names the data directory. The build's generated header holds the
# one that its programs were compiled with, taken from the top-level CMakeLists.txt.
app_id=$(sed -n 's/^inline constexpr std::string_view kBuildAppId = "\(.*\)";$/\1/p' \
  "$build/host/core/base/build_config.h")
[[ -n $app_id ]] || { echo "run.sh: no application identifier in $build/host/core/base/build_config.h" >&2; exit 1; }
quick=${MIRVO_BENCH_QUICK:-0}
if [[ $quick == 1 ]]; then
  rounds=2 runs=3 serving_reps=3 save_reps=3 keys=8 keys_raw=2 flight_reps=1 flight_ms=2000 waiting_reps=2 mem_reps=1
  reload_reps=2 watch_reps=1 watch_secs=20 shelf_reps=3 list_reps=2 groups_rounds=10
else
  rounds=3 runs=5 serving_reps=5 save_reps=7 keys=25 keys_raw=5 flight_reps=3 flight_ms=3000 waiting_reps=5 mem_reps=3
  reload_reps=5 watch_reps=2 watch_secs=60 shelf_reps=7 list_reps=5 groups_rounds=25
fi

# The page benches keep their state file and local storage in a scratch data directory.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirvo-bench-data-XXXXXX")
export XDG_DATA_HOME=$scratch/data
mkdir -p "$XDG_DATA_HOME"

# A window manager, as on a desktop: windows get focus and are placed as usual.
wm_pid=
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
fi
cleanup() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

step() { echo "[$(date +%T)] $*"; }

# A second data directory holds a state file of 30 students with photos (~840 KB) and no
# local storage, so that its roster reaches the screen only through load_state.
roster_home=$scratch/roster
mkdir -p "$roster_home/$app_id"
python3 "$here/state_file.py" "$roster_home/$app_id/sinif-durumu.json" 30 28000

step "start-up: $rounds rounds of $runs runs each, the three programs alternating"
for round in $(seq "$rounds"); do
  hyperfine -N --style none --warmup 1 --runs "$runs" \
    --export-json "$results/startup-$round.json" \
    "$bin/mirvo_bench_startup startup" "$bin/mirvo_bare_window --exit-after-paint" \
    "env XDG_DATA_HOME=$roster_home MIRVO_BENCH_ROSTER=30 $bin/mirvo_bench_startup startup-roster" \
    >/dev/null
done

step "start-up steps: $runs runs without and with the state file's roster"
for _ in $(seq "$runs"); do
  MIRVO_BENCH_ROSTER=0 "$bin/mirvo_bench_startup" startup-steps
  XDG_DATA_HOME=$roster_home MIRVO_BENCH_ROSTER=30 "$bin/mirvo_bench_startup" startup-steps
done >"$results/startup-steps.jsonl"

step "serving: $serving_reps repetitions per resource"
"$bin/mirvo_bench_serving" --benchmark_repetitions="$serving_reps" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
  --benchmark_format=json >"$results/serving.json" 2>/dev/null

step "save_state: $save_reps repetitions of 1 MB and 10 MB"
MIRVO_BENCH_SAVE_REPS=$save_reps "$bin/mirvo_bench_typing" save >"$results/save.json"

step "keystrokes: $keys per class ($keys_raw with raw photos)"
MIRVO_BENCH_KEYS=$keys MIRVO_BENCH_KEYS_RAW=$keys_raw \
  "$bin/mirvo_bench_typing" keystroke >"$results/keystroke.json"

step "flight: $flight_reps repetitions of ${flight_ms} ms per balloon count and page, the celebration too"
MIRVO_BENCH_FLIGHT_REPS=$flight_reps MIRVO_BENCH_FLIGHT_MS=$flight_ms \
  MIRVO_BENCH_FLIGHT_VARIANTS=empty,bare,bare_wrapped,mirvo,mirvo_celebration \
  "$bin/mirvo_bench_flight" flight >"$results/flight.json"

step "flight, software rendering: the same"
MIRVO_BENCH_FLIGHT_REPS=$flight_reps MIRVO_BENCH_FLIGHT_MS=$flight_ms \
  "$bin/mirvo_bench_flight" flight --software >"$results/flight-software.json"

step "flight under the timer's dusk: $flight_reps repetitions of ${flight_ms} ms with 30 balloons"
MIRVO_BENCH_FLIGHT_REPS=$flight_reps MIRVO_BENCH_FLIGHT_MS=$flight_ms MIRVO_BENCH_FLIGHT_COUNTS=30 \
  MIRVO_BENCH_FLIGHT_VARIANTS=mirvo,mirvo_dusk MIRVO_BENCH_FLIGHT_MEMORY=0 \
  "$bin/mirvo_bench_flight" flight >"$results/flight-dusk.json"

step "flight in six groups: $flight_reps repetitions of ${flight_ms} ms with 30 balloons"
MIRVO_BENCH_FLIGHT_REPS=$flight_reps MIRVO_BENCH_FLIGHT_MS=$flight_ms MIRVO_BENCH_FLIGHT_COUNTS=30 \
  MIRVO_BENCH_FLIGHT_VARIANTS=mirvo,mirvo_groups MIRVO_BENCH_FLIGHT_MEMORY=0 \
  "$bin/mirvo_bench_flight" flight >"$results/flight-groups.json"

step "waiting area first draw: $waiting_reps repetitions of 30 and 100 students"
MIRVO_BENCH_WAITING_REPS=$waiting_reps "$bin/mirvo_bench_flight" waiting >"$results/waiting.json"

step "page back after a killed web process: $reload_reps windows"
mkdir -p "$scratch/reload"
XDG_DATA_HOME=$scratch/reload MIRVO_BENCH_RELOAD_REPS=$reload_reps \
  "$bin/mirvo_bench_reload" >"$results/reload.json"

step "the host's question to the page: $watch_reps x ${watch_secs} s idle with it off and on"
mkdir -p "$scratch/watch"
for _ in $(seq "$watch_reps"); do
  for state in off on; do
    XDG_DATA_HOME=$scratch/watch "$bin/mirvo_bench_watch" idle "$watch_secs" "$state"
  done
done >"$results/watch-idle.jsonl"

step "the page's longest busy stretch: 200 students with photos imported, then started"
mkdir -p "$scratch/watch-busy"
XDG_DATA_HOME=$scratch/watch-busy "$bin/mirvo_bench_watch" busy 200 250000 >"$results/watch-busy.json"

step "the class shelf: 20 classes listed, 50 classes in the panel and a switch"
mkdir -p "$scratch/shelf-list" "$scratch/shelf-panel"
XDG_DATA_HOME=$scratch/shelf-list MIRVO_BENCH_SHELF_REPS=$shelf_reps \
  "$bin/mirvo_bench_shelf" list 20 30 >"$results/shelf-list.json"
XDG_DATA_HOME=$scratch/shelf-panel MIRVO_BENCH_SHELF_REPS=$shelf_reps \
  "$bin/mirvo_bench_shelf" panel 50 30 >"$results/shelf-panel.json"

step "a school's class list, 40 branches of 35 children: opened and imported in $list_reps fresh data directories"
mkdir -p "$scratch/list"
school_list="$scratch/Okul Sınıf Listesi.xls"
/usr/bin/python3 "$root/tests/fixtures/sheets/make_sheets.py" --school 40 35 "$school_list"
XDG_DATA_HOME=$scratch/list MIRVO_BENCH_LIST_REPS=$list_reps \
  "$bin/mirvo_bench_list" import "$school_list" 40 >"$results/list-import.json"

step "the school's folder with that list: listed and read from the page, $list_reps times"
school_data=$scratch/school-data
mkdir -p "$school_data/mirvo/okul" "$scratch/school"
cp "$school_list" "$school_data/mirvo/okul/"
# And a photo list for each of 12 grades, as e-Okul gives one a grade: 3 branches of 35.
for grade in $(seq 12); do
  /usr/bin/python3 "$root/tests/fixtures/sheets/make_sheets.py" --photos 3 35 \
    "$school_data/mirvo/okul/Fotoğraflı Liste $grade.xls"
done
school_files=$(find "$school_data/mirvo/okul" -type f | wc -l)
XDG_DATA_HOME=$scratch/school MIRVO_BENCH_LIST_REPS=$list_reps \
  "$bin/mirvo_bench_list" school "$school_data" "$school_files" >"$results/school-files.json"

step "a grade's photo list, 12 branches of 35 children, after its class list: preview and Aktar in $list_reps fresh data directories"
mkdir -p "$scratch/photos"
grade_list="$scratch/Sınıf Listesi.xls"
/usr/bin/python3 "$root/tests/fixtures/sheets/make_sheets.py" --school 12 35 "$grade_list"
XDG_DATA_HOME=$scratch/photos MIRVO_BENCH_LIST_REPS=$list_reps \
  "$bin/mirvo_bench_list" photos "$grade_list" 12 35 >"$results/list-photos.json"

step "the groups' draw, 40 children in 6 groups with 10 pairs apart: $groups_rounds rounds of 100 calls"
mkdir -p "$scratch/groups"
XDG_DATA_HOME=$scratch/groups MIRVO_BENCH_GROUPS_ROUNDS=$groups_rounds \
  "$bin/mirvo_bench_list" groups 40 6 10 >"$results/groups-draw.json"

step "idle memory: $mem_reps repetitions"
mkdir -p "$scratch/mem"
XDG_DATA_HOME=$scratch/mem MIRVO_PROCESSES=$build/tests/support/mirvo_processes python3 "$here/memory.py" "$results/memory.json" "$mem_reps" 5 \
  "mirvo=Mirvo=$build/host/mirvo" "bare=Bare=$bin/mirvo_bare_window"
step "done"
