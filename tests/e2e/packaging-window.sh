#!/usr/bin/env bash
# Runs inside an X server (xvfb-run): starts an installed Mirvo and checks that its main window
# appears, titled "Mirvo", with the window class that the desktop entry names.
#
#   packaging-window.sh LABEL WM_CLASS exec PROGRAM
#   packaging-window.sh LABEL WM_CLASS desktop DESKTOP_FILE   (launched as the menu does)
#
# HOME and XDG_DATA_HOME must point at a scratch folder; the caller sets PATH for the desktop
# case. Prints PASS/FAIL lines and exits non-zero on a failure.
set -euo pipefail

label=$1
wm_class=$2
how=$3
target=$4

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
exit $status
