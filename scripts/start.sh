#!/usr/bin/env bash
# Installs the dependencies, builds Mirvo and starts it. Without a display, Mirvo runs under
# Xvfb until its page has painted, a screenshot is saved, and the window is closed again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A start needs only the program; the tests and benchmarks are built by scripts/test.sh.
bash scripts/build.sh mirvo
exe="$PWD/build/host/mirvo"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

mkdir -p build/artifacts
shot="$PWD/build/artifacts/mirvo-start.png"
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  set -euo pipefail
  "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  # Wait until the page has painted: the screen then shows far more than a few colours.
  for _ in $(seq 1 120); do
    sleep 0.5
    import -window root "$2.tmp.png" 2>/dev/null || continue
    colours=$(convert "$2.tmp.png" -format %k info:)
    if [ "$colours" -gt 200 ]; then sleep 1; import -window root "$2"; break; fi
  done
  rm -f "$2.tmp.png"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$exe" "$shot"
if [ -f "$shot" ]; then
  echo "Mirvo started under Xvfb (no display here). Screenshot: $shot"
else
  echo "Mirvo did not paint within 60 seconds under Xvfb." >&2
  exit 1
fi
