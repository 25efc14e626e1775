#!/bin/bash
# Regenerates every picture from the sources in art/.
#   page/assets/arkaplan.webp and balonN.webp   (committed, embedded in the host)
#   art/icon/mirvo.svg, mirvo-{48,128,256}.png, mirvo-32.rgba
#   build/art/contact-sheet.png                 (for looking at, not committed)
# Needs: python3, rsvg-convert (librsvg2-bin), cwebp/dwebp/webpinfo (webp).
set -euo pipefail

ART="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$ART")"
OUT="$ROOT/page/assets"
WORK="$ROOT/build/art"
PY="${PYTHON:-python3}"
export PYTHONDONTWRITEBYTECODE=1
JOBS="$(nproc 2>/dev/null || echo 2)"

# run in the background, at most $JOBS at a time
bg() { while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n; done; "$@" & }

for tool in "$PY" rsvg-convert cwebp dwebp; do
    command -v "$tool" >/dev/null || { echo "render.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$OUT" "$WORK/svg" "$WORK/png" "$WORK/check"
cd "$ART"

# --- window icon -----------------------------------------------------------
"$PY" icon.py icon/mirvo.svg
for s in 48 128 256; do
    rsvg-convert -w "$s" -h "$s" icon/mirvo.svg -o "icon/mirvo-$s.png"
done
rsvg-convert -w 32 -h 32 icon/mirvo.svg -o "$WORK/png/mirvo-32.png"
"$PY" png2rgba.py "$WORK/png/mirvo-32.png" icon/mirvo-32.rgba

# --- sky: lossy, no alpha ----------------------------------------------------
"$PY" sky.py "$WORK/svg/arkaplan.svg"
rsvg-convert -b '#ffffff' "$WORK/svg/arkaplan.svg" -o "$WORK/png/arkaplan.png"
cwebp -quiet -q 82 -m 6 -noalpha -sharp_yuv "$WORK/png/arkaplan.png" -o "$OUT/arkaplan.webp"

# --- balloons: lossy colour, lossless alpha ------------------------------------
"$PY" balloons.py "$WORK/svg"
for svg in "$WORK"/svg/balon*.svg; do
    name="$(basename "$svg" .svg)"
    bg sh -c 'rsvg-convert "$1" -o "$2.png" &&
        cwebp -quiet -q 90 -m 4 -sharp_yuv -alpha_q 100 -exact "$2.png" -o "$3"' \
        _ "$svg" "$WORK/png/$name" "$OUT/$name.webp"
done
wait

# --- contact sheet, made from the shipped files ---------------------------------
# (decoded at twice the largest size shown there, to keep the sheet small)
dwebp -quiet "$OUT/arkaplan.webp" -o "$WORK/check/arkaplan.png"
for f in "$OUT"/balon*.webp; do
    case "$(basename "$f")" in
        balon1.webp|balon2.webp) size="416 555" ;;
        *) size="416 624" ;;
    esac
    bg dwebp -quiet -scale $size "$f" -o "$WORK/check/$(basename "$f" .webp).png"
done
wait
"$PY" contact.py "$WORK/check/arkaplan.png" "$WORK/png/mirvo-32.png" icon/mirvo-128.png \
    "$WORK/check" "$WORK/contact-sheet.svg"
rsvg-convert "$WORK/contact-sheet.svg" -o "$WORK/contact-sheet.png"
echo "render.sh: done; contact sheet at build/art/contact-sheet.png"
