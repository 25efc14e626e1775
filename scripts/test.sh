#!/usr/bin/env bash
# Installs the dependencies, builds Mirvo and runs every test: the style and layer checks,
# host unit tests, integration tests of the real window under Xvfb, end-to-end runs of the
# executable (all through CTest), the window-close test once more under the address
# sanitizer, then the page tests in Debian's Chromium. It ends by naming every test that did
# not run here, with its reason (a privilege the machine refuses, a user id it cannot switch
# to), so that a check that could not run is never taken for one that passed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export NO_AT_BRIDGE=1
status=0
bash scripts/lint.sh build || status=1
reports=("$PWD/build/ctest-results.xml" "$PWD/build/asan/ctest-results.xml")
rm -f "${reports[@]}"
(cd build && ctest --output-on-failure -j2 --output-junit "${reports[0]}") || status=1
# The window closed in the middle of work on its behalf, with every use after free reported.
# GTK and fontconfig keep caches for the life of the process, so leaks are not counted.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVO_SANITIZE=address \
  -DMIRVO_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$(nproc)" --target integration_window_close_test
(cd build/asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --output-on-failure -R '^integration\.window_close_test$' --output-junit "${reports[1]}") ||
  status=1
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npx playwright test || status=1
python3 scripts/report-skipped.py "${reports[@]}"
exit $status
