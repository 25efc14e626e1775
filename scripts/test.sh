#!/usr/bin/env bash
# Installs the dependencies, builds Mirvo and runs every test: the style and layer checks,
# host unit tests, integration tests of the real window under Xvfb, end-to-end runs of the
# executable (all through CTest), the window-close test once more under the address
# sanitizer, the fuzz targets (scripts/fuzz.sh), then the page tests in Debian's Chromium. It
# names every test that did not run here, with its reason (a privilege the machine refuses, a
# user id it cannot switch to), so that a check that could not run is never taken for one that
# passed. It ends by failing when the run left the checkout other than it found it, outside
# build/ and the npm packages, naming the paths: a test writes only into its own scratch folders.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the checkout holds outside build/ and node_modules, ignored files included: every path
# that git would list, with the hash of its contents, so that a file a test changes again is
# seen as well as a new one.
tree_state() {
  git status --porcelain --untracked-files=all --ignored=traditional |
    { grep -vE '^!! (build/|node_modules(/|$))' || true; } |
    while IFS= read -r line; do
      path="${line:3}"
      if [ -f "$path" ]; then echo "$line $(git hash-object -- "$path")"; else echo "$line"; fi
    done
}
tree_before="$(tree_state)"
# A Python script run by a test leaves no byte code beside itself.
export PYTHONDONTWRITEBYTECODE=1

bash scripts/setup.sh
bash scripts/build.sh
export NO_AT_BRIDGE=1
status=0
bash scripts/lint.sh build || status=1
reports=("$PWD/build/ctest-results.xml" "$PWD/build/asan/ctest-results.xml")
rm -f "${reports[@]}"
ctest --preset dev --output-junit "${reports[0]}" || status=1
# The window closed in the middle of work on its behalf, with every use after free reported.
# GTK and fontconfig keep caches for the life of the process, so leaks are not counted.
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan --output-junit "${reports[1]}" || status=1
# Every door through which outside input reaches the host, fuzzed for MIRVO_FUZZ_SECONDS each.
bash scripts/fuzz.sh || status=1
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npx playwright test || status=1
python3 scripts/report-skipped.py "${reports[@]}"
if ! tree_after="$(tree_state)"; then
  echo "test: git status failed, so the checkout cannot be shown as it was" >&2
  status=1
elif [ "$tree_after" != "$tree_before" ]; then
  echo "test: the run changed the checkout outside build/; these paths are not as they were:" >&2
  diff <(printf '%s\n' "$tree_before") <(printf '%s\n' "$tree_after") | sed -n 's/^[<>] /  /p' >&2
  status=1
fi
exit $status
