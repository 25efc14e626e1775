#!/usr/bin/env bash
# Installs the dependencies, builds Mirvo and runs every test: the style and layer checks,
# host unit tests, integration tests of the real window under Xvfb, end-to-end runs of the
# executable (all through CTest), the window-close test once more under the address
# sanitizer, the sheet reader's fuzz target for a bounded time, then the page tests in
# Debian's Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export NO_AT_BRIDGE=1
status=0
bash scripts/lint.sh build || status=1
(cd build && ctest --output-on-failure -j2) || status=1
# The window closed in the middle of work on its behalf, with every use after free reported.
# GTK and fontconfig keep caches for the life of the process, so leaks are not counted.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVO_SANITIZE=address \
  -DMIRVO_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$(nproc)" --target integration_window_close_test
(cd build/asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --output-on-failure -R '^integration\.window_close_test$') || status=1
# The sheet reader's reading under libFuzzer for a bounded time (MIRVO_FUZZ_SECONDS, 30 by
# default); a crash fails the run and its input is kept under build/artifacts/fuzz/.
bash scripts/fuzz.sh || status=1
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npx playwright test || status=1
exit $status
