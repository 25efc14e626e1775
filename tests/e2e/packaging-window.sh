#!/usr/bin/env bash
# Runs inside an X server (xvfb-run): starts an installed Mirvo and checks that its main window
# appears, titled "Mirvo", with the window class that the desktop entry names.
#
#   packaging-window.sh LABEL WM_CLASS exec PROGRAM [SHOT]
#   packaging-window.sh LABEL WM_CLASS desktop DESKTOP_FILE [SHOT]   (launched as the menu does)
#
# With SHOT, it also starts the lesson from the first screen and checks that the toolbar's
# emoji buttons are drawn, saving the screenshot it judged to SHOT (a PNG).
# HOME and XDG_DATA_HOME must point at a scratch folder; for the desktop case the program must
# be on PATH. Prints PASS/FAIL lines and exits non-zero on a failure.
set -euo pipefail

label=$1
wm_class=$2
how=$3
target=$4
shot=${5:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

pid=
win=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

case $how in
  exec)
    "$target" >"$HOME/mirvo.log" 2>&1 &
    pid=$!
    ;;
  desktop)
    # gio launches the entry's Exec line through PATH and returns; the program's process is
    # found afterwards from its window.
    gio launch "$target" >"$HOME/mirvo.log" 2>&1
    ;;
  *)
    echo "FAIL: $label: unknown launch kind $how"
    exit 2
    ;;
esac

# Wait for the window, giving up early when the started program ends. The bound is generous:
# on a loaded machine the web view's processes can take long to start.
reason="no window titled \"Mirvo\" within 120 s"
deadline=$((SECONDS + 120))
while :; do
  win=$(xdotool search --onlyvisible --name '^Mirvo$' 2>/dev/null | head -n1 || true)
  [[ -n $win ]] && break
  if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then
    rc=0
    wait "$pid" || rc=$?
    reason="the program ended with status $rc before a window titled \"Mirvo\" appeared"
    pid=
    break
  fi
  ((SECONDS < deadline)) || break
  sleep 0.5
done
if [[ -n $win ]]; then
  echo "PASS: $label: a window titled \"Mirvo\" appears"
else
  echo "FAIL: $label: $reason"
  echo "    program output:"
  sed 's/^/    /' "$HOME/mirvo.log" || true
  echo "    top-level windows on $DISPLAY:"
  xwininfo -root -children 2>&1 | sed -n 's/^ *\(0x[0-9a-f]* .*\)/    \1/p' || true
  exit 1
fi

if [[ $how == desktop ]]; then
  pid=$(xdotool getwindowpid "$win" 2>/dev/null || true)
fi

status=0
class=$(xprop -id "$win" WM_CLASS 2>/dev/null || true)
# WM_CLASS(STRING) = "instance", "class". Desktop shells match StartupWMClass against either
# part (GTK makes the class from the program name with its first letter capitalised).
if [[ $class =~ \"([^\"]*)\",\ \"([^\"]*)\" ]] &&
  [[ ${BASH_REMATCH[1]} == "$wm_class" || ${BASH_REMATCH[2]} == "$wm_class" ]]; then
  echo "PASS: $label: the window's WM_CLASS matches StartupWMClass $wm_class ($class)"
else
  echo "FAIL: $label: the window's WM_CLASS does not match $wm_class (${class:-no WM_CLASS})"
  status=1
fi

if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
  echo "PASS: $label: the program is running with its window open"
else
  echo "FAIL: $label: the program's process was not found after its window opened"
  status=1
fi
[[ -z $shot ]] && exit $status

# ---- The toolbar's emoji -------------------------------------------------------------------
# The toolbar's buttons show colour emoji (settings, target, timer, take back) on a
# translucent white face. Without a colour emoji font the faces stay empty: smooth, with no
# edge inside. A drawn button has a picture with many edges in its middle 32 x 32 pixels.

# shellcheck source=page-layout.sh
source "$here/page-layout.sh"
# EDIT_BTN and RESET_BTN are the first and the last of them; the two between follow the first
# at a pitch of 62 px.
read -r edit_x edit_y <<<"$EDIT_BTN"
emoji_buttons=("$EDIT_BTN" "$((edit_x + 62)) $edit_y" "$((edit_x + 124)) $edit_y" "$RESET_BTN")
min_edges=40

# edges_at IMAGE X Y: the edge pixels in the 32 x 32 square centred on page point X Y.
edges_at() {
  convert "$1" -crop "32x32+$(($2 - 16))+$(($3 - 16))" +repage -colorspace gray \
    -morphology EdgeIn Diamond -threshold 12% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null ||
    echo 0
}
# toolbar_edges IMAGE: the edge counts of the emoji buttons, space separated.
toolbar_edges() {
  local b counts=()
  for b in "${emoji_buttons[@]}"; do
    read -r x y <<<"$b"
    counts+=("$(edges_at "$1" "$x" "$y")")
  done
  echo "${counts[*]}"
}
all_drawn() {
  local c
  for c in $1; do ((c >= min_edges)) || return 1; done
}

info=$(xwininfo -id "$win")
ox=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
oy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
probe=$(dirname "$shot")/.probe.png

# The first screen has painted once the window shows many colours (the page's pictures).
painted=0
for _ in $(seq 120); do
  if import -window "$win" "$probe" 2>/dev/null &&
    (($(convert "$probe" -format %k info: 2>/dev/null || echo 0) > 200)); then
    painted=1
    break
  fi
  sleep 0.5
done
if ((painted == 0)); then
  echo "FAIL: $label: the first screen paints"
  exit 1
fi
sleep 1
# Start the lesson with the first screen's start button, then park the pointer where no
# button shows a tooltip.
read -r start_x start_y <<<"$START_EMPTY"
xdotool mousemove --sync $((ox + start_x)) $((oy + start_y)) click 1
sleep 0.2
xdotool mousemove --sync $((ox + 1275)) $((oy + 795))

# Emoji come from the font as the page lays out; the screenshots are taken until all the
# buttons are drawn or a generous bound passes, and the last one is judged.
edges=""
for _ in $(seq 60); do
  sleep 0.5
  import -window "$win" "$shot" 2>/dev/null || continue
  edges=$(toolbar_edges "$shot")
  all_drawn "$edges" && break
done
rm -f "$probe"
if [[ -n $edges ]] && all_drawn "$edges"; then
  echo "PASS: $label: the toolbar's emoji buttons are drawn (edge pixels $edges, at least $min_edges each; $shot)"
else
  echo "FAIL: $label: the toolbar's emoji buttons are not all drawn (edge pixels ${edges:-none}, at least $min_edges each; $shot)"
  status=1
fi
exit $status
