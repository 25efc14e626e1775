# Places and regions of the 1280 x 800 page that the lesson and page recovery scenarios click
# and compare, and the balloon pictures' names in catalogue order. Sourced after e2e-lib.sh.
# shellcheck shell=bash
# The scripts that source this file use these names; none is used here.
# shellcheck disable=SC2034

# The setup card is centred in the window and its height follows the taller of its two
# columns, so positions are given for the two states the scenario drives: an empty roster
# and a full one (the roster list at its 300 px limit, scrolling). Values are centres in
# page pixels.
CLASS_NAME_EMPTY="470 336"; STUDENT_NAME_EMPTY="430 428"
# Action row buttons with a full (scrolling) roster list, and with an empty list.
START_FULL="264 702";  EXPORT_FULL="398 702"; IMPORT_FULL="553 702"; CLEAR_FULL="285 756"
START_EMPTY="264 538"; IMPORT_EMPTY="553 538"; CLEAR_EMPTY="285 592"
# Roster rows with the list at 300 px and scrolled to the top: row r (1-based, r <= 4).
row_photo_top() { echo "651 $((390 + (${1} - 1) * 68))"; }
row_balloon_top() { echo "604 $((390 + (${1} - 1) * 68))"; }
# The same with the list scrolled to its end: the last row is `last`, `back` rows above it.
row_photo_end() { echo "651 $((630 - ${1} * 68))"; }
row_balloon_end() { echo "604 $((630 - ${1} * 68))"; }
ROSTER_LIST="470 500"
# A blank spot of the setup card beside the list: the wheel there scrolls the setup layer.
CARD_BLANK="900 600"
# Balloon picker: card k (0-based, catalogue order), six to a row.
picker_card_xy() { local k="$1"; echo "$((370 + (k % 6) * 108)) $((296 + (k / 6) * 130))"; }
# The setup layer without its right edge, where its scroll bar shows for a moment after the
# layer appears or scrolls.
PANEL="1264x800+0+0"
# Toolbar during the activity.
EDIT_BTN="40 40"; RESET_BTN="1178 40"; FULL_BTN="1240 40"
# Waiting area with 30 students: cards 68 px wide at a pitch of 80.8 px, rows of 15 centred
# on x = 640.5; the lower row's pictures centre at y = 689, the upper row's at 554.
# card_xy k n: the k-th (0-based) of n waiting cards.
card_xy() {
  awk -v k="$1" -v n="$2" 'BEGIN {
    per = 15; rows = int((n + per - 1) / per); row = int(k / per);
    inrow = (row < rows - 1) ? per : n - per * (rows - 1); j = k - row * per;
    total = inrow * 68 + (inrow - 1) * 12.8;
    x = 640.5 - total / 2 + j * 80.8 + 34;
    y = 689 - (rows - 1 - row) * 135;
    printf "%d %d\n", x, y }'
}
# The balloon pictures in the order of the catalogue, which the picker's cards follow.
mapfile -t BALLOON_NAMES < "$(dirname "${BASH_SOURCE[0]}")/../support/balloon-names.txt"
# "📚 Sınıflarım", beside the class name's caption; and on its panel of four classes, the item
# of class k (0-based, the classes in name order), on its name, away from its delete button.
CLASSES_BTN="669 151"
class_item_xy() { echo "480 $((275 + ${1} * 82))"; }
