#!/usr/bin/env bash
# The board recovers from a killed web process, seen from outside: a class of sixteen typed
# in on the setup panel, the page's WebKitWebProcess killed with SIGKILL (as the out-of-memory killer
# would), the same panel back on the screen, and a real click on "▶ Başlat" starting the
# activity. No message box, the state file untouched, exit status 0 at the end.
#
#   bash page_recovery_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server with openbox as window manager. Screenshots are kept
# under $MIRVO_ARTIFACTS/page-recovery.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# shellcheck source=page-layout.sh
source "$here/page-layout.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs page-recovery

web_process() { web_process_of "$mirvo_pid"; }
new_web_process() { local p; p="$(web_process)" && [ "$p" != "$1" ]; }

start_window_manager

start_mirvo "$work"
wait_still first || fail "the first screen settles"

# A class of sixteen, typed in as a teacher would.
xdotool windowactivate --sync "$WIN" 2>/dev/null || true
update_origin
click_at $STUDENT_NAME_EMPTY
for i in $(seq 1 16); do
  type_text "Ogrenci $i"
  key Return
  sleep 0.1
done
wait_for 30 json_ok "$state" 'j.students.length === 16' && pass "sixteen students typed in" \
  || fail "students: $(head -c 300 "$state" 2>/dev/null)"
park_pointer
wait_still panel || fail "the setup panel settles"

# The activity with this class, as the reference for after the kill.
click_at $START_FULL
# The waiting cards take a while to draw; wait for the change before waiting for stillness.
wait_changed panel 200000 || fail "Start changes the screen"
wait_still sky-before || fail "the activity settles"
d="$(pixels_differ "$SHOTS/panel.png" "$SHOTS/sky-before.png")"
gt "$d" 200000 && pass "Start shows the activity ($d pixels change)" || fail "Start changed only $d pixels"
click_at $EDIT_BTN
d="$(wait_like panel panel-again 500 "$PANEL")"
lt "$d" 500 || fail "the panel does not come back before the kill ($d pixels differ)"
cp "$state" "$work/state-before.json"

old="$(web_process)" || { fail "a web process runs the page"; finish; }
pass "the page runs in web process $old"
kill -9 "$old"
killed=$SECONDS
wait_for 10 new_web_process "$old" && pass "a new web process starts ($(web_process))" \
  || fail "no new web process after the kill"
# The page is back within 3 s (the integration test measures it); then one real click.
sleep 3
d="$(wait_like panel panel-back 500 "$PANEL")"
lt "$d" 500 && pass "the same setup panel is on the screen ($d pixels differ)" \
  || fail "the panel after the kill differs from before by $d pixels"
click_at $START_FULL
d="$(wait_like sky-before sky-after 800)"
lt "$d" 800 && pass "one click on Start after the kill shows the same sixteen balloons ($d pixels differ) $((SECONDS - killed)) s after the kill" \
  || fail "the board does not answer the click after the kill as before ($d pixels differ)"
check "no message box after one end" no_other_windows
check "the state file is untouched by the kill" cmp -s "$state" "$work/state-before.json"

close_mirvo
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]

finish
