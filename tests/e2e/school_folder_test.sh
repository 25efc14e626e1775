#!/usr/bin/env bash
# The README's way of putting a school's lists on every board, run here: the script
# mirvo-okul.sh, taken from the README as it stands, puts the e-Okul report into a school
# folder owned by root (folder 0755, file 0644) and leaves no temporary file; a new term's
# file under the same name replaces the old one by a rename (a new file, never the old one
# written over); and a running Mirvo, whose XDG_DATA_DIRS names that folder's tree, leaves
# every file and folder there exactly as it was. Needs root, as the script does on a board.
#
#   bash school_folder_test.sh PATH_TO_MIRVO
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root_dir="$(cd "$here/../.." && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11
scenario_dirs school-folder

if (($(id -u) != 0)); then
  fail "the script puts files in place as root: run this as root"
  finish
fi

# The script, as the README gives it: the sh block after its marker.
script="$work/mirvo-okul.sh"
awk '/^<!-- mirvo-okul.sh:/ { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$root_dir/README.md" >"$script"
require "the README holds the script" grep -q 'mv -f' "$script"

share="$work/share"
okul="$share/mirvo/okul"
report="$work/usb/OOG01001R020.XLS"
mkdir -p "$work/usb"
cp "$root_dir/tests/fixtures/sheets/eokul-sinif-listesi.xls" "$report"
# The files must come in as root's however they were copied.
chown 1234:1234 "$report"
chmod 0600 "$report"

require "the script puts the file in place" env OKUL="$okul" sh "$script" "$report"
check "the folder is root's, mode 0755" test "$(stat -c '%U:%G %a' "$okul")" = "root:root 755"
check "the file is root's, mode 0644" \
  test "$(stat -c '%U:%G %a' "$okul/OOG01001R020.XLS")" = "root:root 644"
check "the file is the report" cmp "$report" "$okul/OOG01001R020.XLS"
check "no temporary file is left" test "$(find "$okul" -mindepth 1 | wc -l)" -eq 1

# A new term: the same name, other bytes.
first_inode="$(stat -c %i "$okul/OOG01001R020.XLS")"
printf 'yeni dönem' >>"$report"
require "the script puts the new term's file in place" env OKUL="$okul" sh "$script" "$report"
check "the new term's file replaced the old one" cmp "$report" "$okul/OOG01001R020.XLS"
check "by a rename, not by writing over the old file" \
  test "$(stat -c %i "$okul/OOG01001R020.XLS")" != "$first_inode"
check "still one file, root's, mode 0644" \
  test "$(find "$okul" -mindepth 1 -printf '%u:%g %m\n')" = "root:root 644"

# Mirvo reads the folder while it runs, and writes nothing there.
snapshot() { find "$share" -printf '%p %i %s %m %u %T@ %C@\n' | sort; }
before="$(snapshot)"
export XDG_DATA_DIRS="$share:/usr/local/share:/usr/share"
start_window_manager
start_mirvo "$work"
sleep 2
close_mirvo
check "Mirvo ended normally" test "$exit_status" -eq 0
after="$(snapshot)"
check "Mirvo left the school folder as it was" test "$before" = "$after"

finish
