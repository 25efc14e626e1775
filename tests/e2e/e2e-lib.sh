# The library of the end-to-end scripts, sourced by every tests/e2e/*_test.sh: checks and their
# totals, the application identifier that CTest hands over, an Xvfb server of a script's own,
# scratch directories, starting Mirvo, finding and closing its window, screenshots, input at
# page coordinates and the JSON files on disk. Places on the page that the lesson and page
# recovery scenarios click are in page-layout.sh.
# shellcheck shell=bash

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# check DESCRIPTION COMMAND...: runs the command; PASS when it succeeds, and FAIL followed by
# its output, indented, when it does not. It returns 0 either way, so that a script under
# set -e goes on to its next check; check_ok tells the outcome (1 passed, 0 failed).
check_ok=0
check() {
  local what="$1" out
  shift
  out="$(mktemp)"
  if "$@" >"$out" 2>&1; then
    pass "$what"
    check_ok=1
  else
    fail "$what"
    sed 's/^/    /' "$out"
    check_ok=0
  fi
  rm -f "$out"
}
# require DESCRIPTION COMMAND...: a check that every later step needs; a failure ends the run.
require() {
  check "$@"
  if ((check_ok == 0)); then finish; fi
}

# The application identifier of the build under test, which names its data directory and its
# installed files. CMake hands it to the tests through CTest; a run without it stops here
# rather than look for the data in a directory of another name. Sets app_id.
need_app_id() {
  app_id="${MIRVO_APP_ID:?run through ctest, which sets MIRVO_APP_ID}"
}

# Polls a command every 0.2 s until it succeeds or `secs` seconds pass.
wait_for() { # wait_for secs command...
  local secs="$1"; shift
  local end=$((SECONDS + secs))
  while ! "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# Runs the calling script again under an Xvfb server of its own, unless it runs in one
# already; the window manager is started by the script itself.
on_own_display() { # on_own_display SCRIPT ARGS...
  [ -n "${MIRVO_E2E_ON_DISPLAY:-}" ] && return 0
  export MIRVO_E2E_ON_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$@"
}

# Starts the window manager that the windows get on a board's desktop (openbox), and waits
# a moment for it to take the screen. Sets wm_pid, which scenario_cleanup stops.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 & wm_pid=$!
  sleep 0.5
}

# A scratch home and data directory for one scenario, its screenshots under
# $MIRVO_ARTIFACTS/NAME, and at exit Mirvo and the window manager stopped and the scratch
# directory removed. Sets work, SHOTS, app_id, state, mirvo_pid and wm_pid.
scenario_dirs() { # scenario_dirs NAME
  need_app_id
  work="$(mktemp -d)"
  SHOTS="${MIRVO_ARTIFACTS:-$work/artifacts}/$1"
  rm -rf "$SHOTS"; mkdir -p "$SHOTS"
  export HOME="$work/home" XDG_DATA_HOME="$work/data"
  mkdir -p "$HOME"
  # shellcheck disable=SC2034 # the scenarios read their state file through it
  state="$XDG_DATA_HOME/$app_id/sinif-durumu.json"
  mirvo_pid=""; wm_pid=""
  trap scenario_cleanup EXIT
}
scenario_cleanup() {
  [ -n "$mirvo_pid" ] && kill "$mirvo_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$work"
}

# --- Windows -------------------------------------------------------------------------------

# The web process below `pid`: the youngest running one, as the integration tests and the
# benchmarks find it (the tests' process-tree reader, whose path CTest hands over).
web_process_of() { # web_process_of pid
  "${MIRVO_PROCESSES:?run through ctest, which sets MIRVO_PROCESSES}" web "$1"
}

# The main window: titled Mirvo and at least 800 px wide (message boxes share the title).
main_window() {
  local id w
  for id in $(xdotool search --onlyvisible --name '^Mirvo$' 2>/dev/null); do
    w="$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Width: *//p')"
    if [ -n "$w" ] && [ "$w" -ge 800 ]; then echo "$id"; return 0; fi
  done
  return 1
}

# Visible named windows other than the main window that the window manager handles: dialogs
# and message boxes. Tooltips and menus (override-redirect) and openbox's own unnamed
# windows are left out.
other_windows() {
  local id info name
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [ "$id" = "$WIN" ] && continue
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    grep -q 'Override Redirect State: yes' <<< "$info" && continue
    name="$(xdotool getwindowname "$id" 2>/dev/null || true)"
    [ -n "$name" ] || continue
    echo "$id"
  done
}
no_other_windows() { [ -z "$(other_windows)" ]; }

# Waits for exactly one new dialog and prints its id.
wait_dialog() { # wait_dialog secs
  local end=$((SECONDS + $1)) ids
  while [ "$SECONDS" -lt "$end" ]; do
    ids="$(other_windows)"
    if [ "$(printf '%s\n' "$ids" | grep -c .)" -eq 1 ]; then
      sleep 0.4 # let it map its widgets and take the focus
      echo "$ids"; return 0
    fi
    sleep 0.2
  done
  return 1
}
window_name() { xdotool getwindowname "$1" 2>/dev/null || true; }
window_size() { xwininfo -id "$1" | sed -n 's/^ *\(Width\|Height\): *//p' | paste -sd x; }

# Page origin on the screen: the main window's client area. (xdotool's own geometry adds the
# frame's offset once too often under a reparenting window manager; xwininfo does not.)
update_origin() {
  local info; info="$(xwininfo -id "$WIN")"
  OX="$(sed -n 's/^ *Absolute upper-left X: *//p' <<< "$info")"
  OY="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<< "$info")"
}

# --- Starting and closing Mirvo --------------------------------------------------------------

# launch_mirvo DIR [ARGS...]: starts $exe (the calling script sets it) in the background, with
# DIR as its working directory (where its save dialog opens) and ARGS as its command line.
# Sets mirvo_pid.
launch_mirvo() {
  local dir="$1"; shift
  # shellcheck disable=SC2154 # every scenario sets exe before it launches
  (cd "$dir" && exec "$exe" "$@") & mirvo_pid=$!
}
# Waits up to `secs` seconds for the main window; sets WIN to it.
wait_main_window() { # wait_main_window secs
  WIN=""
  wait_for "$1" main_window >/dev/null || return 1
  WIN="$(main_window)"
}
# start_mirvo [--settle SECS] DIR [ARGS...]: launches Mirvo and waits for its main window (the
# run cannot go on without one) and for the page to paint and settle (see wait_painted), then
# takes the page's origin on the screen.
start_mirvo() {
  local settle=0.8
  if [ "$1" = --settle ]; then settle="$2"; shift 2; fi
  launch_mirvo "$@"
  wait_main_window 30 || { fail "the main window opens"; finish; }
  wait_painted "$settle" || fail "the page paints"
  update_origin
}
# Closes the main window with Alt+F4, as a teacher would, and waits for Mirvo to end. Sets
# exit_status. A window that cannot be activated ends a script under set -e.
# shellcheck disable=SC2034 # the scenario checks exit_status after the close
close_mirvo() {
  xdotool windowactivate --sync "$WIN" key --clearmodifiers alt+F4
  exit_status=0
  wait "$mirvo_pid" || exit_status=$?
  mirvo_pid=""
}

# --- Input at page coordinates -------------------------------------------------------------

# After a click the pointer moves to the page's bottom right corner, where nothing has a hover
# look or a tooltip (the panel's backdrop, or the sky below the waiting area), so that no
# tooltip of the clicked button shows up in the next screenshot.
park_pointer() { xdotool mousemove --sync $((OX + 1275)) $((OY + 795)); }
click_at() { # click_at x y   (page coordinates)
  xdotool mousemove --sync $((OX + $1)) $((OY + $2)) click 1
  sleep 0.15
  park_pointer
}
dblclick_at() {
  xdotool mousemove --sync $((OX + $1)) $((OY + $2)) click --repeat 2 --delay 60 1
  park_pointer
}
type_text() { xdotool type --delay 25 "$1"; }
key() { xdotool key --clearmodifiers "$@"; }

# --- Screenshots ---------------------------------------------------------------------------

# The main window's client area, 1280 x 800 in windowed mode.
shot() { # shot name
  import -window "$WIN" "$SHOTS/$1.png" 2>/dev/null
}
# Differing pixels (ImageMagick AE with a fuzz, 6% unless given) between two pictures,
# optionally inside a region WxH+X+Y of both. Prints a whole number.
pixels_differ() { # pixels_differ a.png b.png [region] [fuzz]
  local a="$1" b="$2" region="${3:-}" fuzz="${4:-6%}"
  if [ -n "$region" ]; then
    convert "$a" -crop "$region" +repage "$SHOTS/.a.png"
    convert "$b" -crop "$region" +repage "$SHOTS/.b.png"
    a="$SHOTS/.a.png"; b="$SHOTS/.b.png"
  fi
  # compare exits 1 when the pictures differ; its number is what counts here.
  { compare -metric AE -fuzz "$fuzz" "$a" "$b" null: 2>&1 || true; } | awk '{ printf "%d\n", $1 + 0.5 }'
}
lt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }
gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }

# The page has painted once the window shows many colours (the sky picture); then `settle`
# seconds more (0.8 unless given) let the rest of the page arrive.
wait_painted() { # wait_painted [settle]
  for _ in $(seq 1 120); do
    sleep 0.5
    import -window "$WIN" "$SHOTS/.probe.png" 2>/dev/null || continue
    [ "$(convert "$SHOTS/.probe.png" -format %k info:)" -gt 200 ] && { sleep "${1:-0.8}"; return 0; }
  done
  return 1
}

# Waits until two screenshots 0.3 s apart agree (nothing moves or loads any more).
wait_still() { # wait_still name [region]
  local d
  for _ in $(seq 1 40); do
    shot "$1"; sleep 0.3; shot ".still"
    d="$(pixels_differ "$SHOTS/$1.png" "$SHOTS/.still.png" "${2:-}")"
    [ "$d" -lt 30 ] && return 0
  done
  return 1
}

# Waits until the window differs from the screenshot `ref` by more than `min` pixels.
wait_changed() { # wait_changed ref min
  local d
  for _ in $(seq 1 50); do
    shot ".changed"
    d="$(pixels_differ "$SHOTS/$1.png" "$SHOTS/.changed.png")"
    [ "$d" -gt "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

# Takes screenshots `name` until one matches `ref` within `max` differing pixels (pictures
# still loading settle on their own), for at most 20 s. Prints the last difference.
wait_like() { # wait_like ref name max [region]
  local d=0
  for _ in $(seq 1 40); do
    shot "$2"
    d="$(pixels_differ "$SHOTS/$1.png" "$SHOTS/$2.png" "${4:-}")"
    [ "$d" -lt "$3" ] && break
    sleep 0.5
  done
  echo "$d"
}

# --- Files ---------------------------------------------------------------------------------

# Runs a node expression against the parsed JSON file `f` (as `j`); true when it is truthy.
json_ok() { # json_ok file 'expression using j'
  [ -s "$1" ] && node -e '
    const fs = require("fs");
    let j; try { j = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); } catch (e) { process.exit(1); }
    process.exit(eval(process.argv[2]) ? 0 : 1);' "$1" "$2" 2>/dev/null
}
json_get() { # json_get file 'expression using j'   -> prints the value as JSON
  node -e '
    const fs = require("fs");
    const j = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
    console.log(JSON.stringify(eval(process.argv[2])));' "$1" "$2"
}
