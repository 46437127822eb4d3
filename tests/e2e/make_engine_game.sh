#!/usr/bin/env bash
# Makes FOLDER a game folder whose game is the real id Tech 3 engine: Debian's
# dedicated server (ioquake3-server) on a tiny game made here, offline and bounded
# in time. Usage: make_engine_game.sh FOLDER MAP...
#
# FOLDER gets:
#   tiny/tiny.pk3       the base game: a default.cfg that creates df_gametype but,
#                       as on a fresh profile, not df_promode (the defrag code
#                       creates it only once it loads with the map)
#   tiny/qagame*.so     the engine's own game code, so that a map gets as far as running
#   defrag/maps.pk3     maps/MAP.bsp for each MAP: the smallest map the engine loads
#   maplistdf.txt       those maps, as Kivo reads them
#   oDFe.x64            (no quake3: the name of the defrag players' engine)
#                       runs the engine with Kivo's arguments; appends its console to
#                       engine.log, then the values the map ended with, then
#                       "engine ended STATUS" once the engine is gone
#
# --serve: the engine plays on as a player's game does, a server on loopback (the port
# Kivo gives, or 27960) that answers its remote console, for up to ten minutes; the
# lines written into FOLDER/console (a FIFO made here) are typed into its console.
set -euo pipefail
serve=false
if [ "${1-}" = --serve ]; then
  serve=true
  shift
fi
folder=$(cd "$1" && pwd)
shift
engine=/usr/lib/ioquake3/ioq3ded
[ -x "$engine" ] || { echo "make_engine_game: $engine missing (scripts/setup.sh installs ioquake3-server)" >&2; exit 1; }

le32() {  # le32 N: N as four little-endian bytes
  local n=$(($1 & 0xffffffff)) bytes
  printf -v bytes '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255))
  printf '%b' "$bytes"
}

# A map of one leaf in a 128-unit box: the least the collision model, the server
# and the game code accept (a shader, a plane, a node, a leaf, the world model, a
# worldspawn entity).
bsp() {
  local entities=$'{\n"classname" "worldspawn"\n}\n'
  # Lump sizes in the file's order: entities (with their closing zero), shaders,
  # planes, nodes, leafs, leaf surfaces, leaf brushes, models, then nine empty lumps.
  local sizes=($((${#entities} + 1)) 72 16 36 48 0 0 40 0 0 0 0 0 0 0 0 0) offset=144 size
  printf 'IBSP'
  le32 46
  for size in "${sizes[@]}"; do
    le32 $offset
    le32 "$size"
    offset=$((offset + size))
  done
  printf '%s\0' "$entities"
  printf 'noshader'; head -c 56 /dev/zero; le32 0; le32 1                 # shader, solid
  le32 0; le32 0; le32 0x3f800000; le32 0                                  # plane z = 0
  le32 0; le32 -1; le32 -1                                                 # node: leaf 0 on both sides
  for v in -64 -64 -64 64 64 64; do le32 $v; done
  le32 0; le32 0                                                           # leaf: cluster 0, area 0
  for v in -64 -64 -64 64 64 64 0 0 0 0; do le32 $v; done
  for v in 0xc2800000 0xc2800000 0xc2800000 0x42800000 0x42800000 0x42800000; do le32 $v; done  # world model
  le32 0; le32 0; le32 0; le32 0
}

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$folder/tiny" "$folder/defrag" "$staging/maps"
printf 'set df_gametype 0\n' > "$staging/default.cfg"
(cd "$staging" && zip -q "$folder/tiny/tiny.pk3" default.cfg)
cp /usr/lib/ioquake3/baseq3/qagamex86_64.so "$folder/tiny/"
: > "$folder/maplistdf.txt"
bsp > "$staging/map.bsp"
for map in "$@"; do
  cp "$staging/map.bsp" "$staging/maps/$map.bsp"
  printf 'maps/%s.bsp\r\n' "$map" >> "$folder/maplistdf.txt"
done
(cd "$staging" && zip -q -r "$folder/defrag/maps.pk3" maps)

# The engine's command line: Kivo's arguments come after what makes the run
# offline and private to FOLDER (com_basegame, basepath, homepath, no network, the
# game code as a library, each file it opens named in the log), and before
# the queries that show the values the map ended with and a quit.
if $serve; then
  rm -f "$folder/console"
  mkfifo "$folder/console"
  cat > "$folder/oDFe.x64" <<EOF
#!/bin/sh
exec 0<>"$folder/console"
timeout -k 5 600 $engine +set com_basegame tiny +set fs_basepath "$folder" +set fs_homepath "$folder/home" \\
  +set dedicated 1 +set net_enabled 1 +set net_ip 127.0.0.1 +set vm_game 0 +set developer 1 \\
  "\$@" >>"$folder/engine.log" 2>&1
echo "engine ended \$?" >>"$folder/engine.log"
EOF
else
  cat > "$folder/oDFe.x64" <<EOF
#!/bin/sh
timeout -k 5 30 $engine +set com_basegame tiny +set fs_basepath "$folder" +set fs_homepath "$folder/home" \\
  +set dedicated 1 +set net_enabled 0 +set vm_game 0 +set fs_debug 1 \\
  "\$@" +fs_game +sv_cheats +df_promode +df_gametype +quit >>"$folder/engine.log" 2>&1
echo "engine ended \$?" >>"$folder/engine.log"
EOF
fi
chmod +x "$folder/oDFe.x64"
