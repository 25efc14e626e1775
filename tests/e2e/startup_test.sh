#!/usr/bin/env bash
# End-to-end runs of the real executable: start-up failures, the window a teacher sees, a
# student added by keyboard reaching the state file, and a restart that keeps the class.
set -euo pipefail
exe="$1"
export NO_AT_BRIDGE=1
work="$(mktemp -d)"
artifacts="${MIRVO_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
app_id="org.mirvo.Mirvo"
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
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
[ ! -e "$work/nodisplay" ] && pass "no display creates no directory" || fail "no display created $work/nodisplay"

# Everything else runs on one Xvfb display with a window manager, as on a desktop.
run_on_display() {
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$1" _ "${@:2}"
}

# --- A plain file where the data directory goes: exit 101 and no window. ---
mkdir -p "$work/blocked"
echo "not a directory" > "$work/blocked/$app_id"
set +e
out="$(XDG_DATA_HOME="$work/blocked" run_on_display '"$1" 2>&1' "$exe")"
status=$?
set -e
[ "$status" -eq 101 ] && pass "blocked data directory exits 101" || fail "blocked data directory exited $status"
echo "$out" | grep -q "$app_id" && pass "diagnostic names the directory: $out" || fail "diagnostic: $out"

# --- The window, a student typed with Enter, close, restart. ---
session='
set -euo pipefail
exe="$1"; shots="$2"
openbox --sm-disable >/dev/null 2>&1 &
sleep 0.5
# The main window: visible, titled Mirvo, and at least as large as its minimum size.
find_window() {
  for _ in $(seq 1 120); do
    for id in $(xdotool search --onlyvisible --name "^Mirvo$" 2>/dev/null); do
      w="$(xwininfo -id "$id" 2>/dev/null | sed -n "s/^ *Width: *//p")"
      if [ -n "$w" ] && [ "$w" -ge 800 ]; then echo "$id"; return 0; fi
    done
    sleep 0.25
  done
  return 1
}
# The page has painted once the window itself (not just its frame) shows many colours.
wait_painted() {
  for _ in $(seq 1 120); do
    sleep 0.5
    import -window "$1" "$shots/probe.png" 2>/dev/null || continue
    [ "$(convert "$shots/probe.png" -format %k info:)" -gt 200 ] && { sleep 1; return 0; }
  done
  return 1
}
# How the web process started by the program paints: the value of the WebKit variable for
# painting on the processor in its environment, or "unset" (comm is cut to 15 letters).
web_painting() {
  for child in $(pgrep -P "$1"); do
    if [ "$(cat "/proc/$child/comm")" = "WebKitWebProces" ]; then
      value="$(tr "\0" "\n" < "/proc/$child/environ" | sed -n "s/^WEBKIT_SKIA_ENABLE_CPU_RENDERING=//p")"
      echo "${value:-unset}"
      return 0
    fi
  done
  echo "no web process"
}
"$exe" & pid=$!
win="$(find_window)"
wait_painted "$win"
web_painting "$pid" > "$shots/painting1.txt"
xwininfo -id "$win" | sed -n "s/^ *\(Width\|Height\): *//p" | paste -sd x > "$shots/size.txt"
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "$X $Y" > "$shots/origin.txt"
import -window root "$shots/first-start.png"
# The student-name field sits at a fixed place in the 1280 x 800 page.
xdotool mousemove --sync $((X + 424)) $((Y + 411)) click 1
sleep 0.3
# xdotool cannot type non-ASCII letters reliably under Xvfb, so the typed name is ASCII.
xdotool type --delay 60 "  Ayse Yilmaz  "
xdotool key Return
sleep 1.5
import -window root "$shots/student-added.png"
xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
wait "$pid"; echo "$?" > "$shots/exit1.txt"

# The restart paints on the graphics path by a choice of the user, which the program keeps.
WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 "$exe" & pid=$!
win="$(find_window)"
wait_painted "$win"
web_painting "$pid" > "$shots/painting2.txt"
sleep 1
import -window root "$shots/restart.png"
xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
wait "$pid"; echo "$?" > "$shots/exit2.txt"
'
data="$work/data"
XDG_DATA_HOME="$data" run_on_display "$session" "$exe" "$artifacts" || fail "the desktop session script failed"
state="$data/$app_id/sinif-durumu.json"

[ "$(cat "$artifacts/size.txt" 2>/dev/null)" = "1280x800" ] && pass "window inner size 1280x800" \
  || fail "window size $(cat "$artifacts/size.txt" 2>/dev/null)"
[ "$(cat "$artifacts/exit1.txt" 2>/dev/null)" = "0" ] && pass "closing the window exits 0" \
  || fail "first run exit $(cat "$artifacts/exit1.txt" 2>/dev/null)"
[ "$(cat "$artifacts/exit2.txt" 2>/dev/null)" = "0" ] && pass "closing again exits 0" \
  || fail "second run exit $(cat "$artifacts/exit2.txt" 2>/dev/null)"
if [ -f "$state" ] && node -e '
  const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const ok = s.className === "1-H" && s.students.length === 1 && s.students[0].name === "Ayse Yilmaz"
    && /^balon(1|2|1[0-9]|20|2[234])$/.test(s.students[0].balloon) && s.students[0].photo === "";
  process.exit(ok ? 0 : 1);' "$state"; then
  pass "the student typed with Enter is in the state file, trimmed, with a balloon"
else
  fail "state file: $(head -c 400 "$state" 2>/dev/null || echo missing)"
fi
# Xvfb's GL is a software rasterizer, on which the web process is told to paint on the
# processor; a value the user set is left as it is.
[ "$(cat "$artifacts/painting1.txt" 2>/dev/null)" = "1" ] && pass "the web process paints on the processor on a software GL" \
  || fail "web process painting variable: $(cat "$artifacts/painting1.txt" 2>/dev/null)"
[ "$(cat "$artifacts/painting2.txt" 2>/dev/null)" = "0" ] && pass "the user's own painting choice is kept" \
  || fail "web process painting variable with the user's 0: $(cat "$artifacts/painting2.txt" 2>/dev/null)"
[ ! -e "$state.tmp" ] && pass "no temporary file left" || fail "temporary file left behind"
# The restarted window shows the class: its screenshot matches the one taken after adding.
if [ -f "$artifacts/restart.png" ] && [ -f "$artifacts/student-added.png" ]; then
  diff_px="$(compare -metric AE -fuzz 2% "$artifacts/student-added.png" "$artifacts/restart.png" null: 2>&1 || true)"
  awk -v d="$diff_px" 'BEGIN { exit !(d + 0 < 2000) }' && pass "restart shows the same roster ($diff_px pixels differ)" \
    || fail "restart looks different from before ($diff_px pixels differ)"
fi

echo "checks done, $failures failed"
[ "$failures" -eq 0 ]
