#!/usr/bin/env bash
# End-to-end runs of the real executable: start-up failures, the window a teacher sees, a
# student added by keyboard reaching the state file, and a restart that keeps the class.
#
#   bash startup_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server; the window runs with openbox as window manager.
# Screenshots are kept in $MIRVO_ARTIFACTS.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"
need_app_id

export NO_AT_BRIDGE=1
work="$(mktemp -d)"
artifacts="${MIRVO_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
# wait_painted keeps its probe screenshots with the others.
SHOTS="$artifacts"
cleanup() {
  pkill -P $$ 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- No display: exit 101, a diagnostic, and no directory created. ---
set +e
out="$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/nodisplay" "$exe" 2>&1)"
status=$?
set -e
[ "$status" -eq 101 ] && pass "no display exits 101" || fail "no display exited $status"
[ -n "$out" ] && pass "no display prints a diagnostic: $out" || fail "no display printed nothing"
check "no display creates no directory" test ! -e "$work/nodisplay"

# --- A plain file where the data directory goes: exit 101 and no window. ---
mkdir -p "$work/blocked"
echo "not a directory" > "$work/blocked/$app_id"
set +e
out="$(XDG_DATA_HOME="$work/blocked" "$exe" 2>&1)"
status=$?
set -e
[ "$status" -eq 101 ] && pass "blocked data directory exits 101" || fail "blocked data directory exited $status"
echo "$out" | grep -q "$app_id" && pass "diagnostic names the directory: $out" || fail "diagnostic: $out"

# --- The window, a student typed with Enter, close, restart. ---
# From here on a window manager runs, as on a desktop.
export XDG_DATA_HOME="$work/data"
state="$XDG_DATA_HOME/$app_id/sinif-durumu.json"
start_window_manager

# How the web process started by the program paints: the value of the WebKit variable for
# painting on the processor in its environment, or "unset" (comm is cut to 15 letters).
web_painting() {
  local web value
  if ! web="$(web_process_of "$1")"; then echo "no web process"; return 0; fi
  value="$(tr "\0" "\n" < "/proc/$web/environ" | sed -n "s/^WEBKIT_SKIA_ENABLE_CPU_RENDERING=//p")"
  echo "${value:-unset}"
}

start_mirvo --settle 1 "$PWD"
# Xvfb's GL is a software rasterizer, on which the web process is told to paint on the
# processor; a value the user set is left as it is.
painting="$(web_painting "$mirvo_pid")"
[ "$painting" = "1" ] && pass "the web process paints on the processor on a software GL" \
  || fail "web process painting variable: $painting"
size="$(window_size "$WIN")"
[ "$size" = "1280x800" ] && pass "window inner size 1280x800" || fail "window size $size"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
import -window root "$artifacts/first-start.png"
# The student-name field sits at a fixed place in the 1280 x 800 page, here measured from
# xdotool's geometry of the window (X and Y).
xdotool mousemove --sync $((X + 424)) $((Y + 411)) click 1
sleep 0.3
# xdotool cannot type non-ASCII letters reliably under Xvfb, so the typed name is ASCII.
xdotool type --delay 60 "  Ayse Yilmaz  "
xdotool key Return
sleep 1.5
import -window root "$artifacts/student-added.png"
close_mirvo
[ "$exit_status" = "0" ] && pass "closing the window exits 0" || fail "first run exit $exit_status"

# The restart paints on the graphics path by a choice of the user, which the program keeps.
WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 start_mirvo --settle 1 "$PWD"
painting="$(web_painting "$mirvo_pid")"
[ "$painting" = "0" ] && pass "the user's own painting choice is kept" \
  || fail "web process painting variable with the user's 0: $painting"
sleep 1
import -window root "$artifacts/restart.png"
close_mirvo
[ "$exit_status" = "0" ] && pass "closing again exits 0" || fail "second run exit $exit_status"

if [ -f "$state" ] && node -e '
  const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const ok = s.className === "1-H" && s.students.length === 1 && s.students[0].name === "Ayse Yilmaz"
    && /^balon(1|2|1[0-9]|20|2[234])$/.test(s.students[0].balloon) && s.students[0].photo === "";
  process.exit(ok ? 0 : 1);' "$state"; then
  pass "the student typed with Enter is in the state file, trimmed, with a balloon"
else
  fail "state file: $(head -c 400 "$state" 2>/dev/null || echo missing)"
fi
check "no temporary file left" test ! -e "$state.tmp"
# The restarted window shows the class: its screenshot matches the one taken after adding.
if [ -f "$artifacts/restart.png" ] && [ -f "$artifacts/student-added.png" ]; then
  diff_px="$(compare -metric AE -fuzz 2% "$artifacts/student-added.png" "$artifacts/restart.png" null: 2>&1 || true)"
  awk -v d="$diff_px" 'BEGIN { exit !(d + 0 < 2000) }' && pass "restart shows the same roster ($diff_px pixels differ)" \
    || fail "restart looks different from before ($diff_px pixels differ)"
fi

finish
