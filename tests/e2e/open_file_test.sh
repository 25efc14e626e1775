#!/usr/bin/env bash
# A class file opened with the program, as a double-click in the file manager does
# (`mirvo FILE`): on a board whose class is "Eski" with three students, a class file "5-B"
# with four replaces it in the state file; a file that is not a class file and a missing
# file each bring up a message box and leave the state file exactly as it was. Further
# arguments are ignored. Every run ends with status 0.
#
#   bash open_file_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server with openbox as window manager. Screenshots of the
# screen with each message box are kept under $MIRVO_ARTIFACTS/open-file.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs open-file

start_window_manager

old='{"className":"Eski","students":[{"id":"e1","name":"Ali","balloon":"balon1.webp"},{"id":"e2","name":"Ayşe","balloon":"balon2.webp"},{"id":"e3","name":"Can","balloon":"balon3.webp"}]}'
mkdir -p "$(dirname "$state")" "$work/usb"
cat > "$work/usb/5-B.sinif" <<'EOF'
{
  "app": "Mirvo", "version": 1, "exportedAt": "2026-11-02T09:00:00.000Z", "className": "5-B",
  "students": [
    {"id": "b1", "name": "Deniz", "balloon": "balon4.webp"},
    {"id": "b2", "name": "Ece", "balloon": "balon5.webp"},
    {"id": "b3", "name": "Mert", "balloon": "balon6.webp"},
    {"id": "b4", "name": "Zeynep", "balloon": "balon7.webp"}
  ]
}
EOF
printf 'Ders notları, sınıf değil.\n' > "$work/usb/notlar.sinif"

# Starts Mirvo with the given arguments on the class "Eski", waits for its message box,
# takes a screenshot `name` of the whole screen with the box, answers the box, and closes
# Mirvo, which must end with status 0.
open_with() { # open_with name args...
  local name="$1"; shift
  printf '%s' "$old" > "$state"
  launch_mirvo "$work" "$@"
  if ! wait_main_window 30; then fail "$name: the main window opens"; return; fi
  local box
  if box="$(wait_dialog 30)"; then
    pass "$name: one message box ($(window_name "$box"))"
    sleep 0.5
    import -window root "$SHOTS/$name.png" 2>/dev/null
    xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || true
    wait_for 10 no_other_windows || fail "$name: the message box closes"
  else
    fail "$name: a message box shows"
  fi
  # Under || true a window that is already gone does not end the run: close_mirvo still
  # collects Mirvo's exit status, and the check below judges it.
  close_mirvo || true
  check "$name: Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
}

open_with class "$work/usb/5-B.sinif"
check "the class file replaces the class in the state file" \
  json_ok "$state" 'j.className === "5-B" && j.students.map((s) => s.name).join() === "Deniz,Ece,Mert,Zeynep"'

# The class file given second is ignored: only the first file is opened.
open_with not-a-class "$work/usb/notlar.sinif" "$work/usb/5-B.sinif"
check "a file that is not a class file (and a second file) leave the state file as it was" \
  test "$(cat "$state")" = "$old"

open_with missing "$work/usb/kayıp.sinif"
check "a missing file leaves the state file as it was" test "$(cat "$state")" = "$old"

finish
