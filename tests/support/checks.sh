# Pass and fail reporting shared by the end-to-end scripts: every check prints one PASS or
# FAIL line and is counted; `finish` prints the totals and exits non-zero after a failure.
# shellcheck shell=bash

failures=0
passes=0
pass() { echo "PASS: $*"; passes=$((passes + 1)); }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
  echo "$passes passed, $failures failed"
  if ((failures > 0)); then exit 1; fi
  exit 0
}
