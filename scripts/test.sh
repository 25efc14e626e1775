#!/usr/bin/env bash
# Installs the dependencies, builds Mirvo and runs every test: host unit tests, integration
# tests of the real window under Xvfb, end-to-end runs of the executable (all through CTest),
# then the page tests in Debian's Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export NO_AT_BRIDGE=1
status=0
(cd build && ctest --output-on-failure -j2) || status=1
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npx playwright test || status=1
exit $status
