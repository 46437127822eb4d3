#!/usr/bin/env bash
# "Load picks in the game" on build/linux/kivo with the real engine: Debian's dedicated
# server as the player's oDFe.x64, a server on loopback (make_engine_game.sh --serve).
# With --in-game --new-maps-only, Start Map starts it; three hot-key presses, a
# `kivo --next` and five presses of the in-game key (`vstr kivo_next` typed into the
# server's console) load nine new maps, none repeated, each named by the server's own
# answer to `status`; Kivo's clipboard follows the key's loads. The secret never shows
# on the game's command line, the configuration the game saves holds nothing of Kivo's,
# and no file of Kivo's stays once the game ended. A hundred presses in ten seconds
# load a hundred maps, none dropped by the engine's limit. With the option off, the hot
# key leaves the running map alone.
# Usage: in_game_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
show_on_failure "kivo's standard error" "$work/kivo.err"

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }
clipboard_changed() { ! clipboard_is sentinel; }
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1; }

game="$work/game"
mkdir -p "$game"
maps=()
for i in $(seq -w 1 16); do maps+=("run$i"); done
bash "$source_dir/tests/e2e/make_engine_game.sh" --serve "$game" "${maps[@]}"
log=$game/engine.log
show_on_failure "the engine's console" "$log"

console() { printf '%s\n' "$1" >"$game/console"; }
answers() { grep -c "^map: " "$log" 2>/dev/null; }
more_answers() { [ "$(answers)" -gt "$1" ]; }
# The map the server says it runs, in its own answer to `status` typed into its console.
server_map() {
  local before
  before=$(answers)
  console status
  wait_until 10 more_answers "$before" && grep "^map: " "$log" | tail -n 1 | cut -c6-
}
runs() { [ "$(server_map)" = "$1" ]; }
engine_ended() { grep -q "^engine ended" "$log" 2>/dev/null; }
kivo_files() { find "$game/defrag" -name 'kivo-*' 2>/dev/null; }
session_answered() { ! find "$game/defrag" -name 'kivo-session-*' | grep -q . && next_drawn; }
next_drawn() { find "$game/defrag" -name 'kivo-next-*.cfg' | grep -q .; }

# open_kivo WHAT [OPTION...]: Kivo in the game folder, its first pick on the clipboard.
open_kivo() {
  set_clipboard sentinel
  (cd "$game" && exec "$kivo" "${@:2}") 2>>"$work/kivo.err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  check "$1: the dialog opens" wait_until 30 find_window "$kivo_pid"
  dialog=$window
  wait_until 10 clipboard_changed
}
start_map() {  # Start Map (the first control, which has the focus) with a real key
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key --window "$dialog" Return
}
start_other
# pick HOW: the pick a hot-key press or `kivo --next` made, once it is on the clipboard.
pick() {
  set_clipboard sentinel
  case $1 in
    key) xdotool key --clearmodifiers ctrl+alt+s ;;
    next) "$kivo" --next 2>>"$work/kivo.err" ;;
  esac
  wait_until 10 clipboard_changed && clipboard
}

open_kivo "in the game" --in-game --new-maps-only
first=$(clipboard)
start_map
check "Start Map starts the game on the first pick ($first)" wait_until 60 runs "$first"
check "the game answers Kivo with the secret, whose file then goes" wait_until 30 session_answered
command_line=$(tr '\0' ' ' </proc/"$(pgrep -f "ioq3ded.*kivo-session" | head -n 1)"/cmdline 2>/dev/null)
check "the game's command line names the session file, not the secret" \
  sh -c "echo '$command_line' | grep -q '+exec kivo-session-' && ! echo '$command_line' | grep -q rconpassword"

wait_until 10 focus_other
loaded=("$first")
for how in key key key next; do
  map=$(pick $how)
  check "$how: the pick ($map) runs in the game" wait_until 20 runs "$map"
  loaded+=("$map")
done
for press in 1 2 3 4 5; do
  before=${loaded[-1]}
  wait_until 10 next_drawn
  set_clipboard sentinel
  console "vstr kivo_next"
  check "in-game key $press: a new map runs" wait_until 20 sh -c "[ \"\$(tail -c 100000 '$log' | grep '^Server: ' | tail -n 1)\" != 'Server: $before' ]"
  map=$(server_map)
  check "in-game key $press: Kivo's clipboard follows it ($map)" wait_until 10 clipboard_is "$map"
  loaded+=("$map")
done
distinct=$(printf '%s\n' "${loaded[@]}" | sort -u | grep -c .)
check "ten maps ran, the first and nine loaded, none twice (${loaded[*]})" test "$distinct" -eq 10
for map in "${loaded[@]}"; do
  check "$map is a map of the list" grep -qx "maps/$map.bsp"$'\r' "$game/maplistdf.txt"
done

# A hundred presses in ten seconds: each pick loads once, in the order made, and the
# engine's limit on packets (ten at once, then one a second) drops none of them.
execs() { grep -c "^Rcon from 127.0.0.1: exec kivo-load-" "$log"; }
spawns() { grep -c "^Server: " "$log"; }
execs_before=$(execs)
spawns_before=$(spawns)
wait_until 10 focus_other
keys=()
for _ in $(seq 100); do keys+=(ctrl+alt+s); done
xdotool key --clearmodifiers --delay 100 "${keys[@]}"
loads_done() { [ "$(execs)" -ge $((execs_before + 100)) ] && [ "$(spawns)" -ge $((spawns_before + 100)) ]; }
check "100 presses: 100 loads reach the game" wait_until 180 loads_done
check "100 presses: and not one more" test "$(execs)" -eq $((execs_before + 100))
check "100 presses: the engine's limit dropped none" sh -c "! grep -q 'rate limit' '$log'"
check "100 presses: the last pick runs" wait_until 10 runs "$(clipboard)"

# What the game saves of its configuration holds nothing of Kivo's.
console "writeconfig saved.cfg"
check "the game saves its configuration" wait_until 10 test -s "$game/home/defrag/saved.cfg"
check "with no rconpassword and no kivo_ variable" \
  sh -c "! grep -qiE 'rconpassword|kivo_' '$game/home/defrag/saved.cfg'"
console quit
check "the game ends" wait_until 20 engine_ended
check "no file of Kivo's stays in the game folder" wait_until 10 sh -c "[ -z \"\$(find '$game/defrag' -name 'kivo-*')\" ]"
kill "$kivo_pid"
wait_until 10 gone "$kivo_pid"

# Off: the hot key picks and copies, and the game plays on with its map.
: >"$log"
open_kivo "off"
first=$(clipboard)
start_map
check "off: Start Map starts the game on $first" wait_until 60 runs "$first"
wait_until 10 focus_other
map=$(pick key)
check "off: the hot key picks ($map)" test -n "$map"
check "off: the game still runs $first" runs "$first"
check "off: nothing came through the game's remote console" sh -c "! grep -q '^Rcon from' '$log'"
check "off: Kivo wrote no file into the game folder" test -z "$(kivo_files)"
console quit
wait_until 20 engine_ended

finish in_game_e2e
