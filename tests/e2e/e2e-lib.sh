# Helpers shared by the end-to-end scripts that drive the window (lesson, page recovery, open
# file): window discovery, screenshots, clicks at page coordinates, waiting on files, and the
# fixed 1280 x 800 page layout.
# shellcheck shell=bash

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
check() { # check "description" command...
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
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

# A scratch home and data directory for one scenario, its screenshots under
# $MIRVO_ARTIFACTS/NAME, and at exit Mirvo and the window manager stopped and the scratch
# directory removed. Sets work, SHOTS, state, mirvo_pid and wm_pid.
scenario_dirs() { # scenario_dirs NAME
  work="$(mktemp -d)"
  SHOTS="${MIRVO_ARTIFACTS:-$work/artifacts}/$1"
  rm -rf "$SHOTS"; mkdir -p "$SHOTS"
  export HOME="$work/home" XDG_DATA_HOME="$work/data"
  mkdir -p "$HOME"
  state="$XDG_DATA_HOME/org.mirvo.Mirvo/sinif-durumu.json"
  mirvo_pid=""; wm_pid=""
  trap scenario_cleanup EXIT
}
scenario_cleanup() {
  [ -n "$mirvo_pid" ] && kill "$mirvo_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$work"
}

# --- Windows -------------------------------------------------------------------------------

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

# The page has painted once the window shows many colours (the sky picture).
wait_painted() {
  local i
  for i in $(seq 1 120); do
    sleep 0.5
    import -window "$WIN" "$SHOTS/.probe.png" 2>/dev/null || continue
    [ "$(convert "$SHOTS/.probe.png" -format %k info:)" -gt 200 ] && { sleep 0.8; return 0; }
  done
  return 1
}

# Waits until two screenshots 0.3 s apart agree (nothing moves or loads any more).
wait_still() { # wait_still name [region]
  local i d
  for i in $(seq 1 40); do
    shot "$1"; sleep 0.3; shot ".still"
    d="$(pixels_differ "$SHOTS/$1.png" "$SHOTS/.still.png" "${2:-}")"
    [ "$d" -lt 30 ] && return 0
  done
  return 1
}

# Waits until the window differs from the screenshot `ref` by more than `min` pixels.
wait_changed() { # wait_changed ref min
  local i d
  for i in $(seq 1 50); do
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
  local i d=0
  for i in $(seq 1 40); do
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

# --- The 1280 x 800 page layout ------------------------------------------------------------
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
mapfile -t BALLOON_NAMES < "$(dirname "${BASH_SOURCE[0]}")/../support/balloon-names.txt"
