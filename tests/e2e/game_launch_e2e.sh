#!/usr/bin/env bash
# build/linux/kivo started from a terminal, as a player does (`cd GAME && kivo`):
# Ctrl+C typed there, or the terminal closed, ends Kivo and never the game that
# Start Map started; and Start Map on the real engine. The terminal is a
# pseudo-terminal made by `script`, typed into through a pipe.
# Usage: game_launch_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
# Job control: programs started in the background keep Ctrl+C's own action, as
# they have in a player's terminal (without it the shell starts them ignoring it).
set -m
source "$(dirname "$0")/../check.sh"
begin_test "$1"
cleanup() { exec 3>&-; }

kivo_of_terminal() {  # sets kivo_pid once the terminal's program is Kivo itself
  kivo_pid=$(pgrep -P "$terminal_pid" -x kivo)
  [ -n "$kivo_pid" ]
}

game_of_kivo() {  # sets game_pid once Kivo's game runs
  game_pid=$(pgrep -P "$kivo_pid" -x quake3)
  [ -n "$game_pid" ]
}

# open_terminal FOLDER: `kivo` started in FOLDER in a new terminal whose keyboard is
# descriptor 3; sets terminal_pid, kivo_pid and window (the dialog).
open_terminal() {
  rm -f "$work/keyboard"
  mkfifo "$work/keyboard"
  (cd "$1" && exec script -qfec "exec '$kivo'" /dev/null <"$work/keyboard" >>"$work/terminal.log" 2>&1) &
  terminal_pid=$!
  disown  # its end, by a kill or not, is not for the job report
  pids+=("$terminal_pid")
  exec 3>"$work/keyboard"
  kivo_pid=""
  window=""
  wait_until 30 kivo_of_terminal && wait_until 30 find_window "$kivo_pid"
}

start_map() {  # Start Map (the first control, which has the focus) with a real key
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --window "$window" Return
}

# A game started from the terminal outlives Kivo ended by the terminal. `end_terminal`
# is what ends it: typing Ctrl+C, or closing the terminal.
game_outlives() {  # game_outlives NAME how
  local folder="$work/$1" how=$2 record
  mkdir -p "$folder"
  printf 'maps/run01.bsp\r\n' > "$folder/maplistdf.txt"
  cp "$build/quake3" "$folder/quake3"
  # The stand-in lives three seconds, like a game being played, then records its start.
  KIVO_STANDIN_SECONDS=3 open_terminal "$folder"
  check "$1: Kivo opens in the terminal" test -n "$window"
  start_map
  game_pid=""
  check "$1: Start Map starts the game" wait_until 10 game_of_kivo
  case $how in
    ctrl-c) printf '\003' >&3 ;;             # the terminal sends SIGINT to Kivo's process group
    close) kill -KILL "$terminal_pid" ;;     # the terminal is gone: SIGHUP to Kivo's session
  esac
  exec 3>&-
  check "$1: Kivo ends" wait_until 10 gone "$kivo_pid"
  check "$1: the game plays on" alive "$game_pid"
  check "$1: the game finishes and records its run" wait_until 20 test -s "$folder/quake3-standin.log"
  record=$(cat "$folder/quake3-standin.log" 2>/dev/null)
  check "$1: the record is the game's" grep -qx "pid $game_pid" <<<"$record"
  check "$1: the game led a session of its own" grep -qx "sid $game_pid" <<<"$record"
  check "$1: the game read from /dev/null" grep -qx "stdin /dev/null" <<<"$record"
}

game_outlives ctrl-c ctrl-c
game_outlives closed close

# Start Map on the real engine: the file it loads is the selected map's, where
# fs_game defrag looks, with cheats off.
engine="$work/engine"
mkdir -p "$engine"
bash "$source_dir/tests/e2e/make_engine_game.sh" "$engine" "cpm-22.v2"
open_terminal "$engine"
check "engine: Kivo opens in the terminal" test -n "$window"
start_map
check "engine: the engine ran" wait_until 60 grep -q "^engine ended" "$engine/engine.log"
check "engine: it loaded the selected map from the defrag folder" \
  grep -qF "FS_FOpenFileRead: maps/cpm-22.v2.bsp (found in '$engine/defrag/maps.pk3')" "$engine/engine.log"
check "engine: the map ran without cheats" grep -qF '"sv_cheats" is:"0^7"' "$engine/engine.log"
check "engine: and ended well" grep -qx "engine ended 0" "$engine/engine.log"
kill "$kivo_pid" 2>/dev/null

if [ "$failed" -ne 0 ]; then
  echo "--- the terminal:" >&2
  cat "$work/terminal.log" >&2
  [ -f "$engine/engine.log" ] && { echo "--- the engine:" >&2; cat "$engine/engine.log" >&2; }
fi
finish "game launch e2e"
