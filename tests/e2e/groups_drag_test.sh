#!/usr/bin/env bash
# A child moved to another group by hand in the real window, as a teacher drags with the mouse:
# a class of twelve in three groups, a waiting card carried up onto a group of the legend and
# let go there. The legend's counts follow the move, and the sky the card crossed is drawn as
# it was before, both while the card is carried and after it is let go: WebKit once left
# smears of the carried card's shadow along its way. Screenshots are kept under
# $MIRVO_ARTIFACTS/groups-drag.
#
#   bash groups_drag_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server with openbox as window manager.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# shellcheck source=page-layout.sh
source "$here/page-layout.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs groups-drag
start_window_manager

mkdir -p "$(dirname "$state")"
node -e '
  const names = "Ali Zeynep Can Elif Mert Defne Ece Emir Ada Kerem Nil Deniz".split(" ");
  const students = names.map((name, i) => ({ id: "s" + i, name, balloon: "balon" + (i + 1) + ".webp" }));
  process.stdout.write(JSON.stringify({ className: "5-A", students }));' > "$state"

# Page places: the toolbar's 👥 and its panel's "3 grup", the legend's three items, and the
# sky between the legend and the waiting cards (which the carried card crosses).
GROUP_BTN="225 40"; THREE_GROUPS="144 114"
legend_item_xy() { echo "92 $((99 + ${1} * 45))"; }
LEGEND="220x140+10+75"
# The first of the twelve waiting cards, on its picture.
FIRST_CARD="84 664"
SKY_CROSSED="420x270+0+330"

start_mirvo "$work"
click_at $START_FULL
wait_still sky || fail "the sky settles"
click_at $GROUP_BTN
sleep 0.6
click_at $THREE_GROUPS
wait_still groups || fail "the groups settle"

read -r cx cy <<< "$FIRST_CARD"
# Carries the first card onto legend item $1 (0-based) in small steps, takes a screenshot
# `$2-carried` on the way and `$2` once it is let go and has settled.
carry_to() { # carry_to item name
  local tx ty i
  read -r tx ty <<< "$(legend_item_xy "$1")"
  xdotool mousemove --sync $((OX + cx)) $((OY + cy - 20)) mousedown 1
  for i in $(seq 1 20); do
    xdotool mousemove $((OX + cx + (tx - cx) * i / 20)) $((OY + cy - 20 + (ty - cy + 20) * i / 20))
    sleep 0.03
  done
  sleep 0.4
  shot "$2-carried"
  xdotool mouseup 1
  park_pointer
  wait_still "$2" || fail "$2: the page settles after the drop"
}

moved=""
for item in 0 1; do
  carry_to "$item" "drop-$item"
  before="groups"; [ "$item" = 1 ] && before="drop-0"
  d="$(pixels_differ "$SHOTS/groups.png" "$SHOTS/drop-$item-carried.png" "$SKY_CROSSED")"
  lt "$d" 200 && pass "drop $item: the sky behind the carried card is drawn as before ($d pixels differ)" \
    || fail "drop $item: the carried card leaves marks on the sky ($d pixels differ)"
  d="$(pixels_differ "$SHOTS/groups.png" "$SHOTS/drop-$item.png" "$SKY_CROSSED")"
  lt "$d" 200 && pass "drop $item: the sky is clean once the card is let go ($d pixels differ)" \
    || fail "drop $item: marks stay on the sky after the drop ($d pixels differ)"
  legend="$(pixels_differ "$SHOTS/$before.png" "$SHOTS/drop-$item.png" "$LEGEND")"
  gt "$legend" 100 && moved="$moved $item"
done
# The child was in one group at most of the two, so at least one drop moved them.
[ -n "$moved" ] && pass "the legend's counts follow the move (drops:$moved)" \
  || fail "neither drop changed the legend"

close_mirvo || true
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
finish
