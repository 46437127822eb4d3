#!/usr/bin/env bash
# Runs a command (the test suite) as in the account of a player who builds Kivo: a home
# with the game's folders, engines where Kivo looks for one, the choices Kivo remembers
# and the desktop's own settings. Fails when the command fails, or when it wrote,
# changed or removed anything in that home: the tests must neither see nor touch it.
# Usage: player_home.sh COMMAND [ARGUMENTS...]
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$home/.runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An engine that leaves a mark in the home when it starts.
engine() {
  mkdir -p "$1"
  # shellcheck disable=SC2016 # the engine's own expansions
  printf '#!/bin/sh\necho "$0 $*" >>"%s/engine-ran.log"\n' "$home" >"$1/$2"
  chmod +x "$1/$2"
}
# A game folder with the player's maps and settings: its baseq3/ and defrag/, a list,
# a pack and a configuration that names the player.
game() {
  mkdir -p "$1/baseq3" "$1/defrag/maps" "$1/defrag/demos"
  printf 'seta name "^1player"\nseta df_name "player"\n' | tee "$1/baseq3/q3config.cfg" >"$1/defrag/q3config.cfg"
  printf 'maps/player-map.bsp\r\n' >"$1/maplistdf.txt"
  : >"$1/defrag/maps/player-map.bsp"
  : >"$1/defrag/demos/player-map[df.vq3]00.00.001(player.Earth).dm_68"
  for name in quake3 oDFe.x64 quake3e.x64 ioquake3; do engine "$1" "$name"; done
}
game "$home/.q3a"
game "$XDG_DATA_HOME/Quake3"
game "$home/.var/app/org.ioquake3.ioquake3/data/q3a"
engine "$XDG_DATA_HOME/flatpak/exports/bin" org.ioquake3.ioquake3
engine "$home/.local/bin" quake3
mkdir -p "$XDG_CONFIG_HOME/kivo" "$XDG_CONFIG_HOME/QtProject"
printf 'NewMapsOnly=1\n' >"$XDG_CONFIG_HOME/kivo/settings"
# Qt's own settings of the player's: every message of its platform on standard error.
printf '[Rules]\nqt.qpa.*=true\n' >"$XDG_CONFIG_HOME/QtProject/qtlogging.ini"
# On the player's search path, as Debian's ~/.profile puts it there.
export PATH=$home/.local/bin:$PATH

before=$(mktemp)
after=$(mktemp)
trap 'rm -rf "$home" "$before" "$after"' EXIT
listing() { (cd "$home" && find . -printf '%p %s %T@ %m\n' | sort); }
listing >"$before"
"$@"
status=$?
listing >"$after"
if ! diff "$before" "$after" >&2; then
  echo "player_home.sh: the command wrote, changed or removed these in the player's home" >&2
  [ ! -f "$home/engine-ran.log" ] || { echo "--- the engines it started:" >&2; cat "$home/engine-ran.log" >&2; }
  exit 1
fi
exit $status
