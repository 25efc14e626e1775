#!/usr/bin/env bash
# The browser-mode archive Mirvo-offline.zip.
#
#   offline_zip_test.sh BUILD/host/mirvo
#
# Builds the offline-zip target and checks the archive: exactly the page's files under their
# own names, byte for byte as in page/, the same bytes when packed again, and, unpacked into
# a folder, a page that works in headless Chromium from file:// without reaching outside the
# folder.
set -euo pipefail

exe=${1:?usage: offline_zip_test.sh PATH_TO_MIRVO_EXECUTABLE}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=${MIRVO_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
build=$(cd "$(dirname "$exe")/.." && pwd)
zipfile=$build/Mirvo-offline.zip

work=$(mktemp -d "${TMPDIR:-/tmp}/mirvo-offline.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"

for tool in cmake unzip zip cmp node; do
  command -v "$tool" >/dev/null || fail "the tool $tool is installed"
done
[[ -x /usr/bin/chromium ]] || fail "Chromium is installed at /usr/bin/chromium"
if ((failures > 0)); then finish; fi

if cmake --build "$build" --target offline-zip >"$work/build.out" 2>&1 && [[ -s $zipfile ]]; then
  pass "the offline-zip target makes $zipfile"
else
  fail "the offline-zip target makes $zipfile"
  sed 's/^/    /' "$work/build.out"
  finish
fi

check "unzip -t finds no error in the archive" unzip -tq "$zipfile"

# The entries: the page, the usage text, the assets folder and its seventeen pictures.
expected=(index.html KULLANIM.txt assets/ assets/arkaplan.webp)
for n in 1 2 10 11 12 13 14 15 16 17 18 19 20 22 23 24; do expected+=("assets/balon$n.webp"); done
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected"
unzip -Z1 "$zipfile" | LC_ALL=C sort >"$work/listed"
if diff -u "$work/expected" "$work/listed" >"$work/list.diff"; then
  pass "the archive lists exactly index.html, KULLANIM.txt, assets/ and the 17 pictures"
else
  fail "the archive's list differs from the expected one"
  sed 's/^/    /' "$work/list.diff"
fi
(cd "$src/page" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/page-files"
if diff -u <(grep -v '/$' "$work/expected") "$work/page-files" >"$work/page.diff"; then
  pass "page/ holds the same files as the archive"
else
  fail "page/ does not hold the same files as the archive"
  sed 's/^/    /' "$work/page.diff"
fi

# Entry times are one fixed time, not the checkout's.
times=$(unzip -Z -T "$zipfile" | awk 'NF >= 8 && $1 ~ /^[-d]/ {print $(NF-1)}' | sort -u)
if [[ $(wc -l <<<"$times") -eq 1 && -n $times ]]; then
  pass "all entries carry one time ($times)"
else
  fail "entries carry different times: $(tr '\n' ' ' <<<"$times")"
fi

# Packing the same page again, in another time zone, gives the same bytes.
mtime=$(unzip -Z -T "$zipfile" | awk '$NF == "index.html" {print $(NF-1)}')
epoch=$(TZ=UTC date -d "${mtime:0:8} ${mtime:9:2}:${mtime:11:2}:${mtime:13:2}" +%s 2>/dev/null || true)
if [[ -n $epoch ]] &&
  TZ=Pacific/Kiritimati cmake -DPAGE_DIR="$src/page" -DSTAGE_DIR="$work/stage" \
    -DOUTPUT="$work/again.zip" -DZIP="$(command -v zip)" -DMTIME="$epoch" \
    -P "$src/packaging/offline-zip.cmake" >"$work/again.out" 2>&1 &&
  cmp -s "$zipfile" "$work/again.zip"; then
  pass "packing again, elsewhere and in another time zone, gives the same bytes"
else
  fail "packing again does not give the same bytes"
  sed 's/^/    /' "$work/again.out" 2>/dev/null || true
fi

# Unpacked into a folder whose name has a space and Turkish letters, as a teacher's might.
folder="$work/Mirvo Sınıf Ğİ"
mkdir -p "$folder"
require "the archive unpacks into a folder" unzip -q "$zipfile" -d "$folder"
mismatch=0
for entry in "${expected[@]}"; do
  [[ $entry == */ ]] && continue
  if ! cmp -s "$src/page/$entry" "$folder/$entry"; then
    fail "unpacked $entry is byte-identical to page/$entry"
    mismatch=1
  fi
done
((mismatch)) || pass "every unpacked file is byte-identical to its file under page/"
if [[ $(stat -c %a "$folder/index.html") =~ ^6[0-7][0-7]$ && -d $folder/assets ]]; then
  pass "unpacked files are readable by their owner and assets/ is a folder"
else
  fail "unpacked file modes are unusable ($(stat -c %a "$folder/index.html"))"
fi

nm=${MIRVO_SOURCE_DIR:-$src}/node_modules
if [[ ! -d $nm/playwright-core ]]; then
  fail "playwright-core is installed in $nm (npm ci)"
  finish
fi
rc=0
node "$here/offline-zip-check.js" "$folder" "$nm" >"$work/browser.out" 2>&1 || rc=$?
cat "$work/browser.out"
n=$(grep -c '^PASS: ' "$work/browser.out" || true)
passes=$((passes + n))
n=$(grep -c '^FAIL: ' "$work/browser.out" || true)
failures=$((failures + n))
if ((rc != 0 && n == 0)); then
  fail "the browser check ended with status $rc"
fi

finish
