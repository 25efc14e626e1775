#!/usr/bin/env bash
# Never lost, never doubled: the real executable is killed with SIGKILL at random moments of
# repeated class switches, a few hundred times, and after every kill the classes on disk (the
# current one in sinif-durumu.json and the shelf's siniflar/*.sinif) are counted with their
# students. Four classes of the seed, each with its own students, must all be there, whole and
# each once, but for at most one copy of the current class that a switch cut short may leave
# on the shelf. At the end one more run opens "📚 Sınıflarım", which merges such a copy away,
# and is closed as a teacher closes it: then every class and every student is there exactly
# once.
#
# Each run starts Mirvo on the seeded data directory, and either kills it at once (during
# start-up or the state file's sync), or opens the panel with a real click and taps another
# class, once or twice, and kills it a random moment after the last tap: before, inside
# or just after the switch's steps, or right inside its narrowest stretch, once the class it
# replaces has reached the shelf and before the chosen one has left it.
#
#   bash classes_crash_test.sh PATH_TO_MIRVO
#
# A start of Mirvo takes a few tenths of a second, and every kill needs one, so the kills are
# shared among lanes (CLASSES_CRASH_LANES, 3 unless given) that run side by side, each with
# an Xvfb server, openbox and a data directory of its own. The number of kills and the time
# they may take are bounded (CLASSES_CRASH_KILLS in all, CLASSES_CRASH_SECONDS for each
# lane), so a slow machine makes fewer kills instead of timing out. Each lane prints its
# random seed; CLASSES_CRASH_SEED repeats a one-lane run.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# shellcheck source=page-layout.sh
source "$here/page-layout.sh"

lanes="${CLASSES_CRASH_LANES:-3}"
kills_wanted="${CLASSES_CRASH_KILLS:-300}"
budget="${CLASSES_CRASH_SECONDS:-200}"

# --- The lanes, and their totals ----------------------------------------------------------
if [ -z "${CLASSES_CRASH_LANE:-}" ]; then
  need_app_id
  logs="$(mktemp -d)"
  pids=()
  for ((lane = 1; lane <= lanes; lane++)); do
    CLASSES_CRASH_LANE=$lane CLASSES_CRASH_KILLS=$(((kills_wanted + lanes - 1) / lanes)) \
      bash "${BASH_SOURCE[0]}" "$exe" >"$logs/$lane.log" 2>&1 &
    pids+=($!)
  done
  trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$logs"' EXIT
  total_kills=0; copies=0
  for ((lane = 1; lane <= lanes; lane++)); do
    status=0
    wait "${pids[$((lane - 1))]}" || status=$?
    sed "s/^/lane $lane: /" "$logs/$lane.log"
    check "lane $lane ends with every check passed" [ "$status" -eq 0 ]
    n="$(sed -n 's/^PASS: \([0-9]*\) kills in .*/\1/p' "$logs/$lane.log")"
    c="$(sed -n 's/.*; \([0-9]*\) kills left a copy.*/\1/p' "$logs/$lane.log")"
    total_kills=$((total_kills + ${n:-0})); copies=$((copies + ${c:-0}))
  done
  check "$total_kills kills in all, at least two hundred" [ "$total_kills" -ge 200 ]
  check "$copies kills in all came in the middle of a switch and left a copy, one in thirty at least" \
    [ $((30 * copies)) -ge "$total_kills" ]
  finish
fi

# --- One lane ------------------------------------------------------------------------------
# An Xvfb server of the lane's own, on a display number that the server picks itself.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
wait_for 20 test -s "$display_file" || { fail "an Xvfb server starts"; finish; }
DISPLAY=":$(head -1 "$display_file")"
export DISPLAY
rm -f "$display_file"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs "classes-crash-$CLASSES_CRASH_LANE"
trap 'scenario_cleanup; kill "$xvfb_pid" 2>/dev/null || true' EXIT

seed="${CLASSES_CRASH_SEED:-$(( ($(date +%s) + CLASSES_CRASH_LANE * 7919) % 32768 ))}"
RANDOM=$seed
echo "random seed $seed"

classes=4
data="$XDG_DATA_HOME/$app_id"
shelf() { node "$here/class-shelf.js" "$@"; }
shelf seed "$data" "$classes"
require "the seed counts as four classes, each once" shelf count "$data" "$classes" --settled

start_window_manager

# The current class's name, from the state file.
current_class() { json_get "$state" 'j.className' | tr -d '"'; }

# A tap at page coordinates, without the pauses of click_at: the moments count here. No
# --sync: xdotool would wait in vain for a motion when the pointer is there already (the same
# button is tapped again and again), and the server takes the move before the click anyway.
tap() { xdotool mousemove $((OX + $1)) $((OY + $2)) click 1; }

# Whether the classes panel's backdrop covers the page: the setup layer's light corner turns
# dark under it.
panel_open() {
  local px red
  px="$(import -window root -crop "1x1+$((OX + 20))+$((OY + 20))" -depth 8 txt:- 2>/dev/null | tail -1)" || return 1
  red="$(sed -n 's/^[^(]*(\([0-9]*\),.*/\1/p' <<< "$px")"
  [ -n "$red" ] && [ "$red" -lt 180 ]
}

# Opens the panel with real taps on "📚 Sınıflarım" (a tap that comes before the page is up
# does nothing, so it taps again), for at most 10 s.
open_panel() {
  local end=$((SECONDS + 10)) _
  while [ "$SECONDS" -lt "$end" ]; do
    tap $CLASSES_BTN
    for _ in 1 2 3 4; do
      panel_open && return 0
    done
  done
  return 1
}

# Waits up to 5 s for the state file to name class $1.
switched_to() {
  local end=$((SECONDS + 5))
  while [ "$SECONDS" -lt "$end" ]; do
    [ "$(current_class 2>/dev/null)" = "$1" ] && return 0
    sleep 0.02
  done
  return 1
}

# Waits, for at most a second and without a pause, until the shelf holds more class files than
# the classes other than the current one: a switch has written the class it replaces.
shelf_grows() {
  local end=$((SECONDS + 2)) files
  while [ "$SECONDS" -lt "$end" ]; do
    files=("$data"/siniflar/*.sinif)
    [ "${#files[@]}" -ge "$classes" ] && return 0
  done
  return 1
}

# Closes Mirvo with Alt+F4 as a teacher does, pressing again when a busy machine loses the
# press, and waits for its end for at most 30 s; sets exit_status (124 when it never ended).
close_within() {
  local _
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$WIN" key --clearmodifiers alt+F4 2>/dev/null || true
    wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Mirvo$" >/dev/null 2>&1' && break
  done
  exit_status=124
  if ! xdotool search --onlyvisible --name '^Mirvo$' >/dev/null 2>&1; then
    exit_status=0
    wait "$mirvo_pid" || exit_status=$?
  else
    kill -KILL "$mirvo_pid"
    wait "$mirvo_pid" 2>/dev/null || true
  fi
  mirvo_pid=""
}

# The item of class k (0-based) on the panel: the classes are listed by name, 1-A to 4-D.
names=(1-A 2-B 3-C 4-D)
item_xy() { class_item_xy "$1"; }

# Waits up to 30 s for the main window, looking every 20 ms (the start takes a few tenths of
# a second, and every run starts it again); sets WIN.
wait_window_quickly() {
  local end=$((SECONDS + 30))
  WIN=""
  while [ "$SECONDS" -lt "$end" ]; do
    WIN="$(main_window 2>/dev/null)" && return 0
    sleep 0.02
  done
  return 1
}

kills=0; at_start=0; in_switch=0; switches=0; copies_seen=0; unopened=0
started=$SECONDS
now="$(current_class)"
while [ "$kills" -lt "$kills_wanted" ] && [ $((SECONDS - started)) -lt "$budget" ]; do
  before="$now"
  launch_mirvo "$work"
  wait_window_quickly || { fail "the main window opens (run $kills)"; finish; }
  update_origin
  if ((RANDOM % 5 == 0)); then
    # During start-up, the state file's sync, or the panel's first listing.
    sleep "0.$(printf '%03d' $((RANDOM % 700)))"
    ((++at_start))
  elif ! open_panel; then
    ((++unopened))
  else
    taps=$((RANDOM % 4 == 0 ? 2 : 1))
    for ((t = 1; t <= taps; t++)); do
      # Any class but the current one; the list's answer takes a moment after the panel opens,
      # and a tap before it is ignored, so some kills land while it is being read.
      cur="$now"
      ((t > 1)) && cur="$(current_class)"
      k=$((RANDOM % classes))
      [ "${names[$k]}" = "$cur" ] && k=$(((k + 1 + RANDOM % (classes - 1)) % classes))
      sleep "0.$(printf '%03d' $((40 + RANDOM % 120)))"
      # xdotool takes a tenth of a second or so to start, click and end, longer than the
      # switch itself, so the moments below are counted from its start, not its end.
      # shellcheck disable=SC2046
      tap $(item_xy "$k") &
      tap_pid=$!
      if ((t < taps)); then
        wait "$tap_pid" || true
        switched_to "${names[$k]}" || break
        ((++switches))
        open_panel || break
      fi
    done
    # A random moment from the tap to a little after the switch has finished; or one in the
    # switch's narrowest stretch, between the old class reaching the shelf and the chosen one
    # leaving it, found by watching the shelf grow by one file.
    case $((RANDOM % 3)) in
      0) sleep "0.$(printf '%03d' $((RANDOM % 150)))" ;;
      1) sleep "0.$(printf '%03d' $((RANDOM % 400)))" ;;
      *) shelf_grows || true ;;
    esac
    ((++in_switch))
  fi
  kill -KILL "$mirvo_pid"
  wait "$mirvo_pid" 2>/dev/null || true
  mirvo_pid=""
  [ -n "${tap_pid:-}" ] && { wait "$tap_pid" 2>/dev/null || true; tap_pid=""; }
  ((++kills))
  if ! out="$(shelf count "$data" "$classes" 2>&1)"; then
    fail "after kill $kills (the current class was $before): $out"
    finish
  fi
  now="$(sed -n 's/.*"current":"\([^"]*\)".*/\1/p' <<< "$out")"
  [ "$now" != "$before" ] && ((++switches)) || true
  grep -q '"copies":1' <<< "$out" && ((++copies_seen)) || true
done
pass "$kills kills in $((SECONDS - started)) s ($at_start during start-up, $in_switch around a switch, $unopened with the panel not yet open); $switches switches reached the state file; $copies_seen kills left a copy of the current class on the shelf; no class lost, none there twice but that copy"
check "at least half the kills asked of this lane" [ $((2 * kills)) -ge "$kills_wanted" ]

# One more run: the panel's listing merges the copy away; then the teacher closes Mirvo.
start_mirvo --settle 0.2 "$work"
require "the panel opens" open_panel
check "the leftover copy is merged away: every class once" wait_for 15 shelf count "$data" "$classes" --settled
close_within
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
check "no message box was left behind" no_other_windows
final="$(shelf count "$data" "$classes" --settled 2>&1)" && pass "counted at the end: $final" \
  || fail "counted at the end: $final"
total=0; for ((k = 0; k < classes; k++)); do total=$((total + 5 + k)); done
check "four classes and $total students at the end" grep -q "\"classes\":$classes,\"students\":$total," <<< "$final"

finish
