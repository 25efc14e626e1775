#!/usr/bin/env bash
# The checks that keep the C++ as the house writes it, over a configured build (its
# compile_commands.json): clang-format's style on every C++ source, clang-tidy with the
# project's .clang-tidy on the host's libraries and program, and the core library's layer
# (no window toolkit, web engine or HTTP library in its sources or on its include path), the
# shell scripts checked with shellcheck, and ESLint (eslint.config.js) over the page's script
# and the JavaScript of the tests.
# Fails on any finding, printing it.
#
#   bash scripts/lint.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
status=0

mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cc' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  status=1
fi

tidy_log="$(mktemp)"
trap 'rm -f "$tidy_log"' EXIT
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$PWD/host/.*\.cc$" >"$tidy_log" 2>&1 || true
if grep -E "(warning|error):" "$tidy_log"; then
  echo "lint: clang-tidy found the above" >&2
  status=1
fi

forbidden='(gtk|gdk|webkit2?|libsoup|jsc)/'
if grep -rnE "#include <$forbidden" host/core; then
  echo "lint: host/core includes a window header" >&2
  status=1
fi
if python3 - "$build/compile_commands.json" "$PWD/host/core/" <<'PY'
import json, re, sys
entries = [e for e in json.load(open(sys.argv[1])) if e['file'].startswith(sys.argv[2])]
bad = [e['file'] for e in entries
       if re.search(r'-I\S*(gtk-3\.0|webkit|libsoup|gdk-pixbuf)', e.get('command', ' '.join(e.get('arguments', []))))]
if not entries or bad:
    print('lint: the core library sees a window include path:' if bad else 'lint: no core sources',
          *bad, sep='\n  ')
    sys.exit(0)
sys.exit(1)
PY
then
  status=1
fi

# The shell scripts at warning level and above; -x follows what they source, so the names a
# sourced library sets are known.
mapfile -t shells < <(git ls-files --cached --others --exclude-standard 'scripts/*.sh' 'tests/e2e/*.sh' \
  'tests/support/*.sh' 'bench/*.sh' '.ci/run')
if ! shellcheck -x -P SCRIPTDIR -S warning -f gcc "${shells[@]}"; then
  echo "lint: shellcheck found the above" >&2
  status=1
fi

if ! npx --no-install eslint .; then
  echo "lint: ESLint found the above" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "lint: clang-format, clang-tidy, the core layer, shellcheck and ESLint are clean"
exit "$status"
