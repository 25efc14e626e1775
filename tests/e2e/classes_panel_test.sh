#!/usr/bin/env bash
# "📚 Sınıflarım" in the real window, seen and tapped from outside: a data directory seeded with
# the current class and three shelved ones; real taps open the panel, ask to delete a class and
# take the question back with Escape, close the panel with Escape, switch to another class
# (the state file names it, the shelf keeps the one it replaced), and, in a 1920 x 1080
# window, delete a class after the question on its item. Screenshots of the panel at
# 1280 x 800 and 1920 x 1080 are kept under $MIRVO_ARTIFACTS/classes-panel.
#
#   bash classes_panel_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server, large enough for a 1920 x 1080 window, with openbox
# as window manager.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# shellcheck source=page-layout.sh
source "$here/page-layout.sh"
if [ -z "${MIRVO_E2E_ON_DISPLAY:-}" ]; then
  export MIRVO_E2E_ON_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 2100x1250x24" bash "${BASH_SOURCE[0]}" "$exe"
fi

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs classes-panel

data="$XDG_DATA_HOME/$app_id"
shelf() { node "$here/class-shelf.js" "$@"; }
shelf seed "$data" 4
shelved() { find "$data/siniflar" -name '*.sinif' | wc -l; }
# Whether a shelved class file holds class $1.
on_shelf() {
  local f
  for f in "$data"/siniflar/*.sinif; do
    json_ok "$f" "j.className === '$1'" && return 0
  done
  return 1
}

start_window_manager
start_mirvo "$work"
wait_still setup || fail "the setup panel settles"

# --- 1280 x 800 ------------------------------------------------------------------------------
click_at $CLASSES_BTN
wait_changed setup 100000 || fail "a tap on 📚 Sınıflarım changes the screen"
wait_still panel-1280 || fail "the classes panel settles"
d="$(pixels_differ "$SHOTS/setup.png" "$SHOTS/panel-1280.png")"
gt "$d" 100000 && pass "the panel covers the setup panel ($d pixels change)" || fail "the panel changed only $d pixels"

# The delete question on 3-C, then Escape takes it back and a second Escape closes the panel.
read -r ix iy <<< "$(class_item_xy 2)"
click_at $((ix + 394)) "$iy"
wait_changed panel-1280 300 || fail "🗑️ Sil asks on the item"
wait_still panel-1280-ask || fail "the question settles"
d="$(pixels_differ "$SHOTS/panel-1280.png" "$SHOTS/panel-1280-ask.png")"
gt "$d" 300 && lt "$d" 60000 && pass "the question shows on the item only ($d pixels change)" \
  || fail "the question changed $d pixels"
check "the question alone deletes nothing" on_shelf 3-C
# The setup layer's scroll bar shows for a moment after a change; PANEL leaves it out.
key Escape
d="$(wait_like panel-1280 panel-1280-back 400 "$PANEL")"
lt "$d" 400 && pass "Escape takes the question back ($d pixels differ)" || fail "after Escape the panel differs by $d pixels"
key Escape
# The roster list's scroll bar shows for a moment too: the comparison stops left of it.
d="$(wait_like setup setup-back 400 720x800+0+0)"
lt "$d" 400 && pass "a second Escape closes the panel ($d pixels differ)" || fail "after the second Escape the screen differs by $d pixels"

# A switch to 2-B with real taps.
click_at $CLASSES_BTN
wait_changed setup 100000 || fail "the panel opens again"
wait_still panel-1280-again || true
# shellcheck disable=SC2046
click_at $(class_item_xy 1)
wait_for 10 json_ok "$state" "j.className === '2-B' && j.students.length === 6" \
  && pass "a tap on 2-B makes it the current class" || fail "the state file: $(head -c 200 "$state")"
check "the class it replaced waits on the shelf" wait_for 10 on_shelf 1-A
check "2-B is off the shelf" wait_for 10 sh -c "! grep -l '\"className\": \"2-B\"' '$data'/siniflar/*.sinif"
check "every class once, with its students" shelf count "$data" 4 --settled
wait_still switched || fail "the switched setup panel settles"
d="$(pixels_differ "$SHOTS/setup.png" "$SHOTS/switched.png" "$PANEL")"
gt "$d" 500 && pass "the setup panel shows the other class ($d pixels change)" || fail "the setup panel changed only $d pixels"

# --- 1920 x 1080 -----------------------------------------------------------------------------
# The card and the panel stay centred, so their places move by half the growth of the window.
xdotool windowsize --sync "$WIN" 1920 1080 || true
sleep 0.5
update_origin
check "the window is 1920 x 1080" [ "$(window_size "$WIN")" = 1920x1080 ]
dx=320; dy_card=126; dy_sheet=140
wait_still setup-1920 || fail "the 1920 x 1080 setup panel settles"
read -r bx by <<< "$CLASSES_BTN"
click_at $((bx + dx)) $((by + dy_card))
wait_changed setup-1920 100000 || fail "a tap on 📚 Sınıflarım opens the panel at 1920 x 1080"
wait_still panel-1920 || fail "the 1920 x 1080 panel settles"
read -r ix iy <<< "$(class_item_xy 3)"
click_at $((ix + 394 + dx)) $((iy + dy_sheet))
wait_changed panel-1920 300 || fail "🗑️ Sil asks on the item at 1920 x 1080"
wait_still panel-1920-ask || fail "the question settles at 1920 x 1080"
before="$(shelved)"
# "Evet, sil" stands where the delete button was, on its left.
click_at $((ix + 272 + dx)) $((iy + dy_sheet))
check "Evet, sil takes 4-D off the shelf" wait_for 10 sh -c "[ \"\$(find '$data/siniflar' -name '*.sinif' | wc -l)\" -eq $((before - 1)) ]"
check "4-D is gone, the others stay" sh -c "! grep -l '\"className\": \"4-D\"' '$data'/siniflar/*.sinif"
check "1-A stays on the shelf" on_shelf 1-A
check "3-C stays on the shelf" on_shelf 3-C
wait_still panel-1920-deleted || fail "the panel after the delete settles"

check "no message box" no_other_windows
close_mirvo
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
finish
