#!/usr/bin/env bash
# Draws Kivo's icon (48x48, 24-bit) and logo (153x112, 16-bit) and writes them
# as kivo.ico and logo.bmp beside this script. Needs ImageMagick and python3;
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
"$IM" -size 153x112 gradient:'#24405e-#070b10' \
  -fill none -stroke '#2e4a66' -strokewidth 1 \
  -draw 'line 0,96 153,96' -draw 'line 0,102 153,102' -draw 'line 0,108 153,108' \
  -stroke '#7fd6ff' -strokewidth 2 -draw 'bezier 6,94 40,18 100,18 146,80' \
  -fill '#ff8a1e' -stroke none \
  -draw 'circle 6,94 9,94' -draw 'circle 146,80 149,80' \
  -fill '#cfefff' -draw 'circle 40,52 41,52' -draw 'circle 74,36 75,36' -draw 'circle 110,44 111,44' \
  -font "$font" -fill '#ffffff' -stroke '#0b1118' -strokewidth 1 -pointsize 34 \
  -gravity center -annotate +0-2 'KIVO' \
  -stroke none -fill '#ffb866' -pointsize 10 -annotate +0+26 'random defrag maps' \
  "$tmp/logo.png"

"$IM" "$tmp/icon.png" -depth 8 rgb:"$tmp/icon.rgb"
"$IM" "$tmp/logo.png" -depth 8 rgb:"$tmp/logo.rgb"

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

# 16-bit bitmap (5-5-5), rows bottom-up.
w, h = 153, 112
raw = open(f"{tmp}/logo.rgb", "rb").read()
def px555(r, g, b):
    return struct.pack('<H', ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
pixels = b''.join(pad(b''.join(px555(*row[i:i + 3]) for i in range(0, len(row), 3)))
                  for row in rows_bottom_up(raw, w, h, 3))
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 16, 0, len(pixels), 2835, 2835, 0, 0)
open("logo.bmp", "wb").write(struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels)
PY

# The same icon for the Linux desktop.
"$IM" "$tmp/icon.png" kivo-48.png
