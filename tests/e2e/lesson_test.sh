#!/usr/bin/env bash
# A whole lesson with the real executable, driven only from outside as a teacher would: the
# pointer and keyboard through xdotool, the real file choosers and save dialog, screenshots
# of what is on the screen, and the state file and class file on disk.
#
#   bash lesson_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server with openbox as window manager. Screenshots are kept
# under $MIRVO_ARTIFACTS/lesson.
# Places are "X Y" pairs that the click helpers take as two words, so they are split on purpose.
# shellcheck disable=SC2046
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# shellcheck source=page-layout.sh
source "$here/page-layout.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"
image() { python3 "$here/lesson-image.py" "$@"; }

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs lesson
mkdir -p "$work/docs" "$work/photos"

# Five photos of plain, clearly different colours, larger than a basket needs.
photo_colours=(red lime blue orange magenta)
for i in 0 1 2 3 4; do
  convert -size 480x360 "xc:${photo_colours[$i]}" "$work/photos/photo$i.png"
done

start_window_manager

# Chooses a file in the toolkit's open dialog by typing its path.
chooser_open() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }
choose_file() { # choose_file path shot-name
  local dlg
  dlg="$(wait_dialog 15)" || { fail "a file chooser opens for $2"; return 1; }
  import -window root "$SHOTS/$2-chooser.png" 2>/dev/null || true
  xdotool windowactivate --sync "$dlg" 2>/dev/null || true
  # A "/" typed into the chooser opens its location field with the "/" in it.
  key slash; sleep 0.3
  type_text "${1#/}"; sleep 0.3
  key Return
  # The page may answer at once with a message box, so only this dialog has to go.
  wait_for 10 eval '! chooser_open "$dlg"' || { fail "the file chooser closes after choosing $1"; return 1; }
}

# Closes the message box that the page's alert opened, after keeping a picture of it.
close_message_box() { # close_message_box shot-name
  local box
  box="$(wait_dialog 15)" || { fail "a message box appears ($1)"; return 1; }
  import -window root "$SHOTS/$1.png" 2>/dev/null || true
  [ "$(window_name "$box")" = "Mirvo" ] && pass "the message box is titled Mirvo ($1)" \
    || fail "message box title '$(window_name "$box")' ($1)"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  key Return
  wait_for 10 no_other_windows && pass "the message box closes with Return ($1)" \
    || fail "the message box stays open ($1)"
}

section() { echo "--- $* (at ${SECONDS}s)"; }

# Where each balloon picture shows: the middle of a picker card's picture, of a roster
# thumbnail (rows 1 to 4, the list at its top) and of a waiting card's balloon.
picker_points() { local k x y; for k in $(seq 0 15); do read -r x y <<< "$(picker_card_xy "$k")"; echo "$x $((y - 15))"; done; }
roster_points() { local r; for r in 1 2 3 4; do row_balloon_top "$r"; done; }
waiting_points() { local k x y; for k in $(seq 0 $(($1 - 1))); do read -r x y <<< "$(card_xy "$k" "$1")"; echo "$x $((y - 25))"; done; }
# The places among them where no picture is drawn in screenshot `name`: a plain card or
# button, or the empty sky. A picture still arriving gets 10 s, the screenshot being taken
# again meanwhile; one that stays undrawn is a fault on the screen.
undrawn_in() { # undrawn_in name picker|roster|waiting-N
  case "$2" in
    picker) image flat "$SHOTS/$1.png" 30 30 $(picker_points) ;;
    roster) image flat "$SHOTS/$1.png" 20 20 $(roster_points) ;;
    waiting-*) image unchanged "$SHOTS/$1.png" "$SHOTS/empty-sky.png" 24 30 $(waiting_points "${2#waiting-}") ;;
  esac
}
check_drawn() { # check_drawn name picker|roster|waiting-N description
  local i blank
  for i in $(seq 1 20); do
    blank="$(undrawn_in "$1" "$2" | paste -sd ' ')"
    [ -z "$blank" ] && break
    sleep 0.5
    shot "$1"
  done
  [ -z "$blank" ] && pass "every balloon picture is drawn: $3" \
    || fail "balloon pictures are not drawn: $3, at $blank; see $1.png"
}

# ---------------------------------------------------------------------------------------------
section "first start"
# The save dialog's default folder is the working directory.
start_mirvo "$work/docs"
check "window inner size 1280x800" [ "$(window_size "$WIN")" = "1280x800" ]
wait_for 15 json_ok "$state" 'j.className === "1-H" && Array.isArray(j.students) && j.students.length === 0' \
  && pass "first start creates the state file with class 1-H and no students" \
  || fail "first start state: $(head -c 300 "$state" 2>/dev/null || echo missing)"
wait_still first-start || fail "the first screen settles"

# The empty sky, kept as the picture of a sky without any balloon.
click_at $START_EMPTY
wait_still empty-sky || fail "the empty sky settles"
d="$(pixels_differ "$SHOTS/first-start.png" "$SHOTS/empty-sky.png")"
gt "$d" 200000 && pass "Start hides the setup panel ($d pixels change)" || fail "Start changed only $d pixels"
click_at $EDIT_BTN
wait_still panel-again || fail "the panel settles"
d="$(pixels_differ "$SHOTS/first-start.png" "$SHOTS/panel-again.png" "$PANEL")"
lt "$d" 500 && pass "the edit button brings the same panel back ($d pixels differ)" \
  || fail "the panel looks different after edit ($d pixels differ)"

section "class name and thirty students"
click_at $CLASS_NAME_EMPTY
key ctrl+a
type_text "7-C Sinifi"
wait_for 10 json_ok "$state" 'j.className === "7-C Sinifi"' \
  && pass "the typed class name is in the state file" || fail "class name: $(head -c 200 "$state")"

names=(Ayse Mehmet Zeynep Mustafa Elif Emir Defne Yusuf Azra Omer Ecrin Eymen Asel Kerem Nehir
       Alparslan Duru Miray Arda Ebrar Berat Hira Umut Sude Kaan Melis Baris Lina Deniz "Can Ali")
click_at $STUDENT_NAME_EMPTY
for n in "${names[@]}"; do
  type_text "$n"
  key Return
  sleep 0.1
done
expected_names="$(printf '%s\n' "${names[@]}" | node -e 'console.log(JSON.stringify(require("fs").readFileSync(0,"utf8").trim().split("\n")))')"
wait_for 15 json_ok "$state" "j.students.length === 30 && JSON.stringify(j.students.map(s => s.name)) === JSON.stringify($expected_names)" \
  && pass "thirty students added with Enter, in order" \
  || fail "students: $(json_get "$state" 'j.students.map(s => s.name)' 2>/dev/null)"
json_ok "$state" 'j.students.every(s => /^balon(1|2|1[0-9]|20|2[234])$/.test(s.balloon) && s.photo === "") && new Set(j.students.map(s => s.id)).size === 30' \
  && pass "every student has a balloon picture, no photo and an id of its own" \
  || fail "student records: $(head -c 400 "$state")"
json_ok "$state" 'new Set(j.students.slice(0, 16).map(s => s.balloon)).size === 16' \
  && pass "the first sixteen students have sixteen different pictures" \
  || fail "pictures repeat among the first sixteen"
wait_still roster-30 || true

section "photos through the file chooser"
# The wheel over the list scrolls it to its end, and once there the setup layer behind it
# (the card is a little taller than the window); the wheel over the card beside the list
# then brings the layer back to its top while the list stays at its end.
scroll_roster_to_end() {
  local xy; read -r -a xy <<< "$ROSTER_LIST"
  xdotool mousemove --sync $((OX + xy[0])) $((OY + xy[1])) click --repeat 40 --delay 15 5
  read -r -a xy <<< "$CARD_BLANK"
  xdotool mousemove --sync $((OX + xy[0])) $((OY + xy[1])) click --repeat 10 --delay 15 4
  sleep 0.3
}
scroll_roster_to_top() {
  local xy; read -r -a xy <<< "$ROSTER_LIST"
  xdotool mousemove --sync $((OX + xy[0])) $((OY + xy[1])) click --repeat 40 --delay 15 4
  read -r -a xy <<< "$CARD_BLANK"
  xdotool mousemove --sync $((OX + xy[0])) $((OY + xy[1])) click --repeat 10 --delay 15 4
  sleep 0.3
}
# Rows 1 to 3 at the top of the list, rows 29 and 30 at its end.
photo_rows=(1 2 3 29 30)
for i in 0 1 2 3 4; do
  r="${photo_rows[$i]}"
  if [ "$r" -le 4 ]; then
    scroll_roster_to_top
    click_at $(row_photo_top "$r")
  else
    scroll_roster_to_end
    click_at $(row_photo_end $((30 - r)))
  fi
  choose_file "$work/photos/photo$i.png" "photo-row$r" || continue
  wait_for 15 json_ok "$state" "/^data:image\\/[a-z]+;base64,[A-Za-z0-9+\\/=]{100,}\$/.test(j.students[$((r - 1))].photo)" \
    && pass "row $r has its photo in the state file" || fail "row $r has no photo"
done
json_ok "$state" 'j.students.filter(s => s.photo).length === 5' \
  && pass "exactly five students have photos" \
  || fail "students with photos: $(json_get "$state" 'j.students.map((s, i) => s.photo ? i + 1 : 0).filter(Boolean)')"
json_ok "$state" 'new Set(j.students.filter(s => s.photo).map(s => s.photo)).size === 5' \
  && pass "the five photos differ from each other" || fail "photos repeat"

section "balloon pictures in the picker"
pick_for_row() { # pick_for_row row step
  local r="$1" step="$2" current k
  current="$(json_get "$state" "j.students[$((r - 1))].balloon" | tr -d '"')"
  for k in "${!BALLOON_NAMES[@]}"; do [ "${BALLOON_NAMES[$k]}" = "$current" ] && break; done
  k=$(((k + step) % 16))
  if [ "$r" -le 4 ]; then scroll_roster_to_top; click_at $(row_balloon_top "$r"); else scroll_roster_to_end; click_at $(row_balloon_end $((30 - r))); fi
  sleep 0.8
  shot "picker-row$r"
  check_drawn "picker-row$r" picker "the picker's sixteen cards for row $r"
  click_at $(picker_card_xy "$k")
  wait_for 10 json_ok "$state" "j.students[$((r - 1))].balloon === '${BALLOON_NAMES[$k]}'" \
    && pass "row $r now flies ${BALLOON_NAMES[$k]} (was $current)" \
    || fail "row $r balloon is $(json_get "$state" "j.students[$((r - 1))].balloon"), expected ${BALLOON_NAMES[$k]}"
}
pick_for_row 2 5
pick_for_row 30 9
d="$(pixels_differ "$SHOTS/picker-row2.png" "$SHOTS/roster-30.png")"
gt "$d" 100000 && pass "the picker covers the panel ($d pixels change)" || fail "the picker changed only $d pixels"
# Back at the top of the list for the pictures that follow.
scroll_roster_to_top
wait_still roster-final || true
check_drawn roster-final roster "the roster's thumbnails"
cp "$state" "$work/state-before-export.json"

section "saving the class file"
click_at $EXPORT_FULL
dlg="$(wait_dialog 15)" || fail "the save dialog opens"
import -window root "$SHOTS/save-dialog.png" 2>/dev/null || true
xdotool windowactivate --sync "$dlg" 2>/dev/null || true
# The proposed name stays; the dialog saves into the working directory.
key Return
class_file="$work/docs/7-C-Sinifi-Mirvo.sinif"
wait_for 15 test -s "$class_file" && pass "the class file is saved under the proposed name 7-C-Sinifi-Mirvo.sinif" \
  || fail "no class file at $class_file: $(ls "$work/docs" "$HOME" 2>&1 | tr '\n' ' ')"
close_message_box saved-message || true
if [ -s "$class_file" ]; then
  json_ok "$class_file" 'j.app === "Mirvo" && j.version === 1 && j.className === "7-C Sinifi" && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(j.exportedAt)' \
    && pass "class file header: Mirvo, version 1, class 7-C Sinifi, export time" \
    || fail "class file header: $(head -c 300 "$class_file")"
  node -e '
    const fs = require("fs");
    const c = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
    const s = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
    const same = JSON.stringify(c.students) === JSON.stringify(s.students.map(x => ({id: x.id, name: x.name, photo: x.photo, balloon: x.balloon})));
    process.exit(same ? 0 : 1);' "$class_file" "$work/state-before-export.json" \
    && pass "the class file holds the whole class with photos and chosen pictures" \
    || fail "the class file's students differ from the state file's"
  head -c 40 "$class_file" | grep -q '^{$' && [ "$(tail -c 1 "$class_file")" = "}" ] \
    && grep -q '^  "students": \[$' "$class_file" \
    && pass "the class file is indented JSON without a final newline" || fail "class file layout"
fi

section "the activity"
shot .before-start
click_at $START_FULL
wait_changed .before-start 100000 || fail "Start changes the screen"
wait_still activity-start || fail "the waiting area settles"
check_drawn activity-start waiting-30 "thirty waiting cards"
d="$(pixels_differ "$SHOTS/empty-sky.png" "$SHOTS/activity-start.png" 1280x300+0+480)"
gt "$d" 60000 && pass "thirty cards wait at the bottom of the sky ($d pixels differ from the empty sky)" \
  || fail "the waiting area looks empty ($d pixels differ)"
# The first student's basket shows the red photo, the second's the green one.
basket_colour() { convert "$SHOTS/activity-start.png" -crop 1x1+"$1"+"$2" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-F]\{6\}'; }
read -r cx cy <<< "$(card_xy 0 30)"; c1="$(basket_colour "$cx" $((cy - 51 + 78)))"
read -r cx cy <<< "$(card_xy 1 30)"; c2="$(basket_colour "$cx" $((cy - 51 + 78)))"
redish() { local h="$1"; [ $((16#${h:1:2})) -gt 200 ] && [ $((16#${h:3:2})) -lt 60 ] && [ $((16#${h:5:2})) -lt 60 ]; }
greenish() { local h="$1"; [ $((16#${h:3:2})) -gt 200 ] && [ $((16#${h:1:2})) -lt 60 ] && [ $((16#${h:5:2})) -lt 60 ]; }
redish "$c1" && pass "the first basket shows the red photo ($c1)" || fail "first basket colour $c1"
greenish "$c2" && pass "the second basket shows the green photo ($c2)" || fail "second basket colour $c2"
json_ok "$state" 'j.className === "7-C Sinifi" && j.students.length === 30' \
  && pass "Start keeps the class in the state file" || fail "state after Start: $(head -c 200 "$state")"
cp "$state" "$work/state-at-start.json"

section "every balloon tapped"
for n in $(seq 30 -1 1); do
  click_at $(card_xy $((n - 1)) "$n")
  sleep 0.2
done
sleep 3.5 # the climb lasts three seconds; after it the balloons drift
shot all-flying
d="$(pixels_differ "$SHOTS/empty-sky.png" "$SHOTS/all-flying.png" 1280x100+0+690)"
lt "$d" 300 && pass "no card is left in the waiting area ($d pixels differ from the empty sky)" \
  || fail "cards are left in the waiting area ($d pixels differ from the empty sky)"
d="$(pixels_differ "$SHOTS/empty-sky.png" "$SHOTS/all-flying.png" 1280x640+0+28)"
gt "$d" 50000 && pass "the balloons fly in the sky ($d pixels differ from the empty sky)" \
  || fail "too little flies in the upper sky ($d pixels)"
sleep 1
shot all-flying-later
d="$(pixels_differ "$SHOTS/all-flying.png" "$SHOTS/all-flying-later.png" 1280x640+0+28)"
gt "$d" 20000 && pass "the balloons keep moving ($d pixels change in a second)" || fail "the balloons stand still ($d pixels change)"
cmp -s "$state" "$work/state-at-start.json" && pass "flights are not written to the state file" \
  || fail "the state file changed during the flights"

section "three balloons brought back by double-click"
back=0
for _ in $(seq 1 25); do
  shot ".aim"
  spot="$(image spots "$SHOTS/.aim.png" "$SHOTS/empty-sky.png" 90 430)"
  [ -n "$spot" ] || continue
  dblclick_at $spot
  sleep 0.5
  shot ".after"
  back="$(image columns "$SHOTS/.after.png" "$SHOTS/empty-sky.png" 700 735)"
  [ "$back" -ge 3 ] && break
done
shot three-back
[ "$back" -eq 3 ] && pass "three balloons wait again after double-clicks" || fail "$back cards wait after double-clicks"

section "full screen on and off"
cp "$SHOTS/three-back.png" "$SHOTS/.windowed.png"
click_at $FULL_BTN
wait_for 10 bash -c '[ "$(xwininfo -id "$1" | sed -n "s/^ *Width: *//p")" = 1600 ]' _ "$WIN" \
  && pass "the full-screen button fills the screen" || fail "window size after full screen: $(window_size "$WIN")"
sleep 0.8
import -window root "$SHOTS/full-screen.png"
# The button, 14 px from the top right corner, shows the leave icon now. Only the middle of
# the button, around its 24 px icon, is compared: balloons pass behind its corners, and it is
# slightly see-through (hence the larger fuzz).
convert "$SHOTS/full-screen.png" -crop 30x30+1545+25 +repage "$SHOTS/.fs-icon.png"
convert "$SHOTS/.windowed.png" -crop 30x30+1225+25 +repage "$SHOTS/.win-icon.png"
d="$(pixels_differ "$SHOTS/.fs-icon.png" "$SHOTS/.win-icon.png" "" 20%)"
gt "$d" 60 && pass "the button shows another icon in full screen ($d pixels differ)" || fail "the icon did not change ($d pixels)"
key Escape
wait_for 10 bash -c '[ "$(xwininfo -id "$1" | sed -n "s/^ *Width: *//p")" = 1280 ]' _ "$WIN" \
  && pass "Escape leaves full screen" || fail "window size after Escape: $(window_size "$WIN")"
sleep 0.8
update_origin
shot after-escape
convert "$SHOTS/after-escape.png" -crop 30x30+1225+25 +repage "$SHOTS/.win-icon2.png"
d="$(pixels_differ "$SHOTS/.win-icon.png" "$SHOTS/.win-icon2.png" "" 20%)"
lt "$d" 10 && pass "the enter icon is back after Escape ($d pixels differ)" || fail "the icon after Escape differs ($d pixels)"
check "the window is 1280x800 again" [ "$(window_size "$WIN")" = "1280x800" ]

section "all balloons brought back"
click_at $RESET_BTN
d="$(wait_like activity-start after-reset 1500)"
lt "$d" 1500 && pass "after the reset the sky looks as at Start ($d pixels differ)" \
  || fail "the sky after the reset differs from Start ($d pixels)"
check_drawn after-reset waiting-30 "thirty waiting cards after the reset"

section "edit, clear, load the class file"
click_at $EDIT_BTN
d="$(wait_like roster-final edit-panel 1500 "$PANEL")"
lt "$d" 1500 && pass "the edit button shows the class as it was set up ($d pixels differ)" \
  || fail "the panel after edit differs ($d pixels)"
click_at $CLEAR_FULL
wait_for 10 json_ok "$state" 'j.students.length === 0 && j.className === "7-C Sinifi"' \
  && pass "clearing the list empties the roster and keeps the class name" \
  || fail "after clearing: $(head -c 200 "$state")"
wait_still cleared || true
click_at $IMPORT_EMPTY
if choose_file "$class_file" import; then
  close_message_box loaded-message || true
fi
node -e '
  const fs = require("fs");
  const c = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const s = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  process.exit(s.className === c.className && JSON.stringify(s.students) === JSON.stringify(c.students) ? 0 : 1);' \
  "$class_file" "$state" && pass "the loaded class is in the state file, as saved" \
  || fail "state after loading: $(head -c 300 "$state")"
d="$(wait_like roster-final loaded 1500 "$PANEL")"
lt "$d" 1500 && pass "the loaded class looks as it was set up ($d pixels differ)" || fail "the loaded class looks different ($d pixels)"
check_drawn loaded roster "the roster's thumbnails of the loaded class"
cp "$state" "$work/state-before-restart.json"

section "restart"
close_mirvo
check "closing the window exits 0" [ "$exit_status" = 0 ]
start_mirvo "$work/docs"
d="$(wait_like loaded restart 1500 "$PANEL")"
lt "$d" 1500 && pass "after a restart the class is shown as before ($d pixels differ)" \
  || fail "after a restart the panel differs ($d pixels); see restart.png"
# One thumbnail left unpainted differs by fewer pixels than that; each is looked at itself.
check_drawn restart roster "the roster's thumbnails after a restart"
cmp -s "$state" "$work/state-before-restart.json" && pass "the restart leaves the state file as it was" \
  || fail "the state file changed at restart"
[ ! -e "$state.tmp" ] && pass "no temporary state file is left" || fail "a temporary state file is left"
close_mirvo
check "closing again exits 0" [ "$exit_status" = 0 ]

finish
