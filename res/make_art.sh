#!/usr/bin/env bash
# Draws Kivo's icon (48x48, 24-bit) and logo (153x112, 16-bit; and 230x168 and
# 306x224 for scaled screens) and writes them as kivo.ico, logo.bmp, logo-144.bmp
# and logo-192.bmp beside this script. Needs ImageMagick and python3;
# the build itself only uses the files this writes.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Icon: an orange die on a dark tile, its five pips, a jump arc across it.
"$IM" -size 48x48 gradient:'#1d2b3a-#0b1118' \
  -fill '#ff8a1e' -stroke '#ffd29a' -strokewidth 1 -draw 'roundrectangle 9,9 39,39 6,6' \
  -fill '#1a1a1a' -stroke none \
  -draw 'circle 16,16 19,16' -draw 'circle 32,16 35,16' -draw 'circle 24,24 27,24' \
  -draw 'circle 16,32 19,32' -draw 'circle 32,32 35,32' \
  -fill none -stroke '#7fd6ff' -strokewidth 2 -draw 'bezier 2,44 14,0 34,0 46,44' \
  "$tmp/icon.png"

# Logo: night sky, the arc of a strafe jump with its trail, the name and what it does.
# Drawn for 96 dots per inch and again at 1.5 and 2 times that, so that a dialog
# on a scaled screen shows it sharp at its own scale.
# The jump's arc, the curve from 6,94 by 40,18 and 100,18 to 146,80, at a scale. Wider
# than 2 pixels ImageMagick strokes a curve closed, back to its start: there, as short lines.
arc() {
  if [ "$1" = 1 ]; then echo "bezier 6,94 40,18 100,18 146,80"; return; fi
  awk -v s="$1" 'BEGIN {
    printf "stroke-linecap round"
    for (i = 0; i < 48; i++) {
      for (k = 0; k < 2; k++) {
        t = (i + k) / 48; u = 1 - t
        x = u^3 * 6 + 3 * u * u * t * 40 + 3 * u * t * t * 100 + t^3 * 146
        y = u^3 * 94 + 3 * u * u * t * 18 + 3 * u * t * t * 18 + t^3 * 80
        p[k] = sprintf("%g,%g", s * x, s * y)
      }
      printf " line %s %s", p[0], p[1]
    }
  }'
}
logo() {  # logo SCALE WIDTH HEIGHT OUT.png
  local s=$1
  # m "X,Y X,Y...": the points (or one number) at this scale
  m() { awk -v s="$s" -v v="$1" 'BEGIN { n = split(v, p, /[ ,]/); for (i = 1; i <= n; i++) printf "%s%g", (i == 1 ? "" : (i % 2 ? " " : ",")), s * p[i] }'; }
  "$IM" -size "$2x$3" gradient:'#24405e-#070b10' \
    -fill none -stroke '#2e4a66' -strokewidth "$(m 1)" \
    -draw "line $(m '0,96 153,96')" -draw "line $(m '0,102 153,102')" -draw "line $(m '0,108 153,108')" \
    -stroke '#7fd6ff' -strokewidth "$(m 2)" -draw "$(arc "$s")" \
    -fill '#ff8a1e' -stroke none \
    -draw "circle $(m '6,94 9,94')" -draw "circle $(m '146,80 149,80')" \
    -fill '#cfefff' -draw "circle $(m '40,52 41,52')" -draw "circle $(m '74,36 75,36')" \
    -draw "circle $(m '110,44 111,44')" \
    -font "$font" -fill '#ffffff' -stroke '#0b1118' -strokewidth "$(m 1)" -pointsize "$(m 34)" \
    -gravity center -annotate +0-"$(m 2)" 'KIVO' \
    -stroke none -fill '#ffb866' -pointsize "$(m 10)" -annotate +0+"$(m 26)" 'random defrag maps' \
    "$4"
}
logo 1 153 112 "$tmp/logo.png"
logo 1.5 230 168 "$tmp/logo-144.png"
logo 2 306 224 "$tmp/logo-192.png"

"$IM" "$tmp/icon.png" -depth 8 rgb:"$tmp/icon.rgb"
for name in logo logo-144 logo-192; do "$IM" "$tmp/$name.png" -depth 8 rgb:"$tmp/$name.rgb"; done

python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]

def rows_bottom_up(raw, w, h, bpp_bytes):
    return [raw[(h - 1 - y) * w * bpp_bytes:(h - y) * w * bpp_bytes] for y in range(h)]

def pad(b):
    return b + b'\0' * (-len(b) % 4)

# 24-bit icon: one image, colour rows bottom-up in BGR, then an all-clear AND mask.
w = h = 48
raw = open(f"{tmp}/icon.rgb", "rb").read()
xor = b''.join(pad(bytes(c for px in zip(r[2::3], r[1::3], r[0::3]) for c in px))
               for r in rows_bottom_up(raw, w, h, 3))
mask = pad(b'\0' * ((w + 7) // 8)) * h
dib = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0) + xor + mask
ico = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', w, h, 0, 0, 1, 24, len(dib), 6 + 16) + dib
open("kivo.ico", "wb").write(ico)

# 16-bit bitmaps (5-5-5), rows bottom-up.
def px555(r, g, b):
    return struct.pack('<H', ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
for name, w, h in (("logo", 153, 112), ("logo-144", 230, 168), ("logo-192", 306, 224)):
    raw = open(f"{tmp}/{name}.rgb", "rb").read()
    pixels = b''.join(pad(b''.join(px555(*row[i:i + 3]) for i in range(0, len(row), 3)))
                      for row in rows_bottom_up(raw, w, h, 3))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 16, 0, len(pixels), 2835, 2835, 0, 0)
    open(f"{name}.bmp", "wb").write(struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels)
PY

# The same icon for the Linux desktop.
"$IM" "$tmp/icon.png" kivo-48.png
