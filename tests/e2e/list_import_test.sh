#!/usr/bin/env bash
# A class list opened with the program, as "Open With" in the file manager does
# (`mirvo FILE.xls`): on a board whose class is "Eski" with three students, the school's list
# of three branches (10-I, 10-İ and Hazırlık-A) shows its preview, and Enter (Aktar has the
# focus) puts the three classes on the shelf while the class on the board stays as it was.
# A file that is no spreadsheet under a spreadsheet's name changes nothing. Every run ends with
# status 0. Screenshots are kept under $MIRVO_ARTIFACTS/list-import.
#
#   bash list_import_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server with openbox as window manager.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$(cd "$here/../fixtures/sheets" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs list-import
data="$XDG_DATA_HOME/$app_id"

start_window_manager

old='{"className":"Eski","students":[{"id":"e1","name":"Ali","balloon":"balon1.webp"},{"id":"e2","name":"Ayşe","balloon":"balon2.webp"},{"id":"e3","name":"Can","balloon":"balon3.webp"}]}'
mkdir -p "$(dirname "$state")" "$work/usb"
printf '%s' "$old" > "$state"
cp "$fixtures/eokul-sinif-listesi.xls" "$work/usb/Sınıf Listesi.xls"

shelved_names() {
  local f
  for f in "$data"/siniflar/*.sinif; do
    [ -e "$f" ] && json_get "$f" 'j.className'
  done | sort | paste -sd ' '
}
three_on_shelf() { [ "$(shelved_names)" = '"10-I" "10-İ" "Hazırlık-A"' ]; }

# --- The school's list: its preview, then Enter ---------------------------------------------
start_mirvo "$work" "$work/usb/Sınıf Listesi.xls"
# The preview comes once the page has loaded and the reader has answered.
wait_still preview || fail "the preview settles"
check "nothing is written before Aktar" test ! -d "$data/siniflar" -o -z "$(ls -A "$data/siniflar" 2>/dev/null)"
key Return
wait_for 15 three_on_shelf || fail "Enter puts the three classes on the shelf (found: $(shelved_names))"
three_on_shelf && pass "the shelf holds 10-I, 10-İ and Hazırlık-A"
wait_still after || fail "the page settles after Aktar"
d="$(pixels_differ "$SHOTS/preview.png" "$SHOTS/after.png")"
gt "$d" 20000 && pass "the preview closes ($d pixels change)" || fail "the screen changed only $d pixels after Enter"
check "the class on the board is still Eski with its three students" \
  json_ok "$state" 'j.className === "Eski" && j.students.map((s) => s.name).join() === "Ali,Ayşe,Can"'
check "the children of 10-I are on its shelved class, title-cased, first names" \
  bash -c 'for f in "$1"/siniflar/*.sinif; do node -e "
    const j = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\"));
    if (j.className !== \"10-I\") process.exit(3);
    process.exit(j.students.length > 0 && j.students.every((s) => s.name && s.name === s.name.trim() && !/^[A-ZÇĞİÖŞÜ ]+$/.test(s.name) && !/\d/.test(s.name)) ? 0 : 1);" "$f"
    r=$?; [ $r -eq 3 ] && continue; exit $r; done; exit 1' _ "$data"
close_mirvo || true
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]

# --- A PNG named .xlsx: a message, and nothing changes --------------------------------------
rm -rf "$data/siniflar"
printf '%s' "$old" > "$state"
convert -size 8x8 xc:red "png:$work/usb/liste.xlsx"
launch_mirvo "$work" "$work/usb/liste.xlsx"
wait_main_window 30 || fail "the main window opens"
if box="$(wait_dialog 30)"; then
  pass "one message box for a file that is no spreadsheet ($(window_name "$box"))"
  import -window root "$SHOTS/not-a-sheet.png" 2>/dev/null || true
  xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || true
else
  fail "a message box shows for a file that is no spreadsheet"
fi
close_mirvo || true
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
check "a file that is no spreadsheet leaves the class as it was" test "$(cat "$state")" = "$old"
check "and puts nothing on the shelf" test ! -d "$data/siniflar" -o -z "$(ls -A "$data/siniflar" 2>/dev/null)"

finish
