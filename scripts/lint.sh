#!/usr/bin/env bash
# The checks that keep the C++ as the house writes it, over a configured build (its
# compile_commands.json): clang-format's style on every C++ source, clang-tidy with the
# project's .clang-tidy on the host's libraries and program, and the core library's layer
# (no window toolkit, web engine or HTTP library in its sources or on its include path), the
# shell scripts checked with shellcheck, and ESLint (eslint.config.js) over the page's script
# and the JavaScript of the tests.
# Fails on any finding, printing it, and on any check that cannot run (a missing tool or
# compilation database, a checker that crashes).
#
#   bash scripts/lint.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
status=0

# A checker that cannot run has failed: a missing tool, a missing compilation database or a
# checker that crashes is a finding, never silence.
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "lint: $1 is not on PATH, so $2 cannot run (scripts/setup.sh installs it)" >&2
  status=1
  return 1
}

mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cc' '*.h')
if have clang-format "the style check" && ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)" >&2
  status=1
fi

database="$build/compile_commands.json"
if [ ! -s "$database" ]; then
  echo "lint: $database is missing, so clang-tidy and the layer check cannot run (configure the build first)" >&2
  status=1
elif have run-clang-tidy "clang-tidy" && have clang-tidy "clang-tidy"; then
  tidy_log="$(mktemp)"
  trap 'rm -f "$tidy_log"' EXIT
  tidy_status=0
  run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$PWD/host/.*\.cc$" >"$tidy_log" 2>&1 || tidy_status=$?
  if grep -iE "(warning|error):" "$tidy_log"; then
    echo "lint: clang-tidy found the above" >&2
    status=1
  elif [ "$tidy_status" -ne 0 ]; then
    cat "$tidy_log" >&2
    echo "lint: clang-tidy failed (exit $tidy_status) without naming a finding" >&2
    status=1
  fi
fi

forbidden='(gtk|gdk|webkit2?|libsoup|jsc)/'
layer_status=0
grep -rnE "#include <$forbidden" host/core || layer_status=$?
if [ "$layer_status" -eq 0 ]; then
  echo "lint: host/core includes a window header" >&2
  status=1
elif [ "$layer_status" -ne 1 ]; then
  echo "lint: the search of host/core for window headers failed (exit $layer_status)" >&2
  status=1
fi
# Exit 0 only when the core's sources are in the database and none sees a window include path;
# a finding and a crash of the check alike fail the run.
if [ -s "$database" ] && ! python3 - "$database" "$PWD/host/core/" <<'PY'
import json, re, sys
entries = [e for e in json.load(open(sys.argv[1])) if e['file'].startswith(sys.argv[2])]
bad = [e['file'] for e in entries
       if re.search(r'-I\S*(gtk-3\.0|webkit|libsoup|gdk-pixbuf)', e.get('command', ' '.join(e.get('arguments', []))))]
if not entries or bad:
    print('lint: the core library sees a window include path:' if bad else 'lint: no core sources in the database',
          *bad, sep='\n  ', file=sys.stderr)
    sys.exit(1)
PY
then
  echo "lint: the core layer's include-path check failed (a finding above, or the check itself)" >&2
  status=1
fi

# The shell scripts at warning level and above; -x follows what they source, so the names a
# sourced library sets are known.
mapfile -t shells < <(git ls-files --cached --others --exclude-standard 'scripts/*.sh' 'tests/e2e/*.sh' \
  'tests/support/*.sh' 'bench/*.sh' '.ci/run')
if have shellcheck "the shell check" && ! shellcheck -x -P SCRIPTDIR -S warning -f gcc "${shells[@]}"; then
  echo "lint: shellcheck found the above" >&2
  status=1
fi

if ! npx --no-install eslint .; then
  echo "lint: ESLint found the above" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "lint: clang-format, clang-tidy, the core layer, shellcheck and ESLint are clean"
exit "$status"
