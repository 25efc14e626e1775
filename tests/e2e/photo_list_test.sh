#!/usr/bin/env bash
# Every child's face from e-Okul's photo list, as a teacher brings it in: the program opened on
# a grade's class list (`mirvo FILE.xls`) and Enter, then opened again on that grade's photo
# list and Enter. The shelf's children then have photos, each a JPEG of at most 256 px, and the
# class on the board stays as it was. Screenshots are kept under $MIRVO_ARTIFACTS/photo-list.
#
#   bash photo_list_test.sh PATH_TO_MIRVO
#
# Runs itself under its own Xvfb server with openbox as window manager.
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$(cd "$here/../fixtures/sheets" && pwd)"

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
on_own_display "${BASH_SOURCE[0]}" "$exe"

export NO_AT_BRIDGE=1 GDK_BACKEND=x11 PYTHONDONTWRITEBYTECODE=1
scenario_dirs photo-list
data="$XDG_DATA_HOME/$app_id"

start_window_manager

old='{"className":"Eski","students":[{"id":"e1","name":"Ali","balloon":"balon1.webp"}]}'
mkdir -p "$(dirname "$state")" "$work/usb"
printf '%s' "$old" > "$state"
# Two branches of eight children (9-A and 10-A, as the generator numbers them): the class
# list and the photo list of the same children.
/usr/bin/python3 "$fixtures/make_sheets.py" --school 2 8 "$work/usb/Sınıf Listesi.xls"
/usr/bin/python3 "$fixtures/make_sheets.py" --photos 2 8 "$work/usb/Fotoğraflı Liste.xls"

shelved_names() {
  local f
  for f in "$data"/siniflar/*.sinif; do
    [ -e "$f" ] && json_get "$f" 'j.className'
  done | sort | paste -sd ' '
}
two_on_shelf() { [ "$(shelved_names)" = '"10-A" "9-A"' ]; }

# The photos on the shelf: how many children have one, and whether every one decodes as a
# JPEG no larger than 256 px either way. Prints "PHOTOS CHILDREN OK".
shelf_photos() {
  /usr/bin/python3 - "$data/siniflar" <<'PY'
import base64, io, json, os, sys
from PIL import Image
folder = sys.argv[1]
photos = children = 0
ok = True
for name in sorted(os.listdir(folder)):
    if not name.endswith('.sinif'):
        continue
    with open(os.path.join(folder, name), encoding='utf-8') as f:
        students = json.load(f)['students']
    for s in students:
        children += 1
        photo = s.get('photo') or ''
        if not photo:
            continue
        photos += 1
        head = 'data:image/jpeg;base64,'
        if not photo.startswith(head):
            ok = False
            continue
        image = Image.open(io.BytesIO(base64.b64decode(photo[len(head):])))
        image.load()
        ok = ok and image.format == 'JPEG' and max(image.size) <= 256
print(photos, children, 'ok' if ok else 'bad')
PY
}
photos_on_shelf() { read -r p c _ <<<"$(shelf_photos)"; [ "$p" -gt 0 ] && [ "$p" -ge $((c - 4)) ]; }

# --- The class list first ---------------------------------------------------------------------
start_mirvo "$work" "$work/usb/Sınıf Listesi.xls"
wait_still class-preview || fail "the class list's preview settles"
key Return
wait_for 15 two_on_shelf || fail "Enter puts 9-A and 10-A on the shelf (found: $(shelved_names))"
two_on_shelf && pass "the shelf holds 9-A and 10-A"
close_mirvo || true
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
check "no child has a photo yet" bash -c '[ "$(cut -d" " -f1 <<<"$1")" = 0 ]' _ "$(shelf_photos)"

# --- Then the photo list ----------------------------------------------------------------------
start_mirvo "$work" "$work/usb/Fotoğraflı Liste.xls"
wait_still photo-preview || fail "the photo list's preview settles"
key Return
wait_for 30 photos_on_shelf || fail "Enter gives the children their photos (found: $(shelf_photos))"
read -r got children verdict <<<"$(shelf_photos)"
check "the children have their photos ($got of $children)" photos_on_shelf
check "every photo is a JPEG of at most 256 px" [ "$verdict" = ok ]
wait_still after || fail "the page settles after Aktar"
close_mirvo || true
check "Mirvo ends with status 0" [ "$exit_status" -eq 0 ]
check "the class on the board is still Eski" json_ok "$state" 'j.className === "Eski" && j.students.length === 1'

finish
