#!/usr/bin/env bash
# The hot key on X11 where players meet it: a game that holds the keyboard and the
# pointer (tests/e2e/grab_game.c, as engines with their own X11 input code do), the
# same game with the focus only, a key held down, Caps Lock and Num Lock on, and Kivo
# started under a keyboard layout without S. Before each press the list names one new
# map, which both selections must then hold. Picks are also counted by the reads of
# the list (grab_game watch), each pick's as many as the pick at start made, so that
# a second pick of the same press counts although it copies the same name; each run
# of Kivo ends with Escape on its dialog, after every press it was given.
# Usage: hot_key_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
show_on_failure "kivo's standard error" "$work/kivo.err"
cleanup() { setxkbmap us 2>/dev/null; }

game="$work/game"
mkdir -p "$game"
list_of() { printf 'maps/%s.bsp\r\n' "$1" >"$game/list.new" && mv "$game/list.new" "$game/maplistdf.txt"; }
both_hold() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && [ "$(xclip -o -selection primary 2>/dev/null)" = "$1" ]; }

# A session bus with the accessibility bus, for the label read as a screen reader would.
start_session_bus
start_accessibility_bus
label_says() { /usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null | grep -qF "|$1"; }

start() {  # start NAME COMMAND...: runs it with its output in NAME.out; waits for its "ready"
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>&1 &
  started=$!
  pids+=("$started")
  wait_until 10 grep -q '^ready$' "$work/$name.out"
}
start_kivo() {  # sets kivo_pid and window (its dialog)
  (cd "$game" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$kivo") 2>>"$work/kivo.err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  wait_until 30 find_window "$kivo_pid"
}
game_keys() { grep -c "^key $1\$" "$work/game.out"; }
more_keys() { [ "$(game_keys "$1")" -ge "$2" ]; }

next_map() {  # next_map: a list of one new map, the name the next pick must copy
  maps=$((maps + 1))
  list_of "map$maps"
  picks=$((picks + 1))
}
press() {  # press COUNT [KEYS]: the hot key (or KEYS) COUNT times, each waited for as a pick
  local i
  for i in $(seq 1 "$1"); do
    next_map
    read -r -a keys <<<"${2:-ctrl+alt+s}"
    xdotool key "${keys[@]}"
    wait_until 10 both_hold "map$maps" || return 1
  done
}

round() {  # round grab|focus: Kivo and a game that holds the keys or only has the focus
  : >"$work/kivo.err"
  maps=0 picks=1
  list_of map0
  start watch "$build/grab_game" watch "$game"
  watch_pid=$started
  check "$1: Kivo opens with the map on both selections" start_kivo
  wait_until 10 both_hold map0
  per_pick=$(reads)
  check "$1: the game takes the keys" start game "$build/grab_game" "$1"
  game_pid=$started
}

# Ends Kivo with Escape on its dialog (the game gone: it held the keys), after every
# event it was sent; then the list must have been read for exactly the picks expected.
close_and_count() {  # close_and_count WHAT
  kill "$game_pid" 2>/dev/null
  wait_until 10 gone "$game_pid"
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key Escape
  check "$1: Escape closes Kivo" wait_until 10 gone "$kivo_pid"
  local total
  total=$(reads)
  check "$1: one pick for each press ($((picks - 1)) and the one at start, $per_pick reads each: $total)" \
    test "$per_pick" -gt 0 -a "$total" -eq $((picks * per_pick))
  kill "$watch_pid"
}

# 1. The game has the focus only: Kivo's grab on the root window sees the presses.
round focus
check "focus: 50 presses give 50 picks on both selections" press 50
close_and_count focus

# 2. The game holds the keyboard and the pointer: the grab on the root window sees no
# key, the raw events do. The game gets the keys too.
round grab
check "grab: 50 presses give 50 picks on both selections" press 50
check "grab: the game got the keys" test "$(game_keys s)" -ge 50
xdotool key Caps_Lock
check "grab: with Caps Lock on, a press gives a pick" press 1
xdotool key Caps_Lock Num_Lock
check "grab: with Num Lock on, a press gives a pick" press 1
xdotool key Num_Lock
# Held down, the key repeats into the game, and a remote desktop's keyboard sends the
# press again while it is down; Kivo picks once.
s_before=$(game_keys s)
next_map
xdotool keydown ctrl alt s
check "grab: the held key repeats into the game" wait_until 10 more_keys s $((s_before + 3))
xdotool keydown s keydown s
xdotool keyup s alt ctrl
check "grab: the held key gives a pick" wait_until 10 both_hold "map$maps"
# Shift with it is another key; Ctrl+S without Alt is none.
check "grab: Ctrl+Alt+Shift+S and Ctrl+S give no pick, the next press one" \
  press 1 "ctrl+alt+shift+s ctrl+s ctrl+alt+s"
close_and_count grab

# 3. Kivo started under a layout without S: no hot key, and the label says so; the
# layout with S brings it, and the label says that too.
setxkbmap ru
round focus
check "layout without S: Kivo says it has no hot key" \
  wait_until 10 grep -q 'hot key Ctrl+Alt+S is not available (no key of the keyboard map makes it)' "$work/kivo.err"
check "layout without S: the label says the key is taken" wait_until 20 label_says "CTRL+ALT+S is taken;"
setxkbmap us
check "layout with S: Kivo says the hot key works" \
  wait_until 10 grep -q 'hot key Ctrl+Alt+S works with the new keyboard map' "$work/kivo.err"
check "layout with S: the label says to press it" wait_until 20 label_says "Press CTRL+ALT+S"
check "layout with S: a press gives a pick" press 1
close_and_count "started without S"

# 3b. Another program holds Ctrl+Alt+S with Num Lock on, and no other form of it: the
# key is not Kivo's, which says so, and its label too.
start holder "$build/grab_game" numlock
holder_pid=$started
round focus
check "another program holds the key with Num Lock: Kivo says the key is not available" \
  wait_until 10 grep -q 'hot key Ctrl+Alt+S is not available (another program, or another copy of Kivo, holds it)' "$work/kivo.err"
check "another program holds the key with Num Lock: the label says the key is taken" wait_until 20 label_says "CTRL+ALT+S is taken;"
kill "$holder_pid"
close_and_count "another program holds the key"

# 4. kivo --next, as a key bound in the desktop's own settings runs it: with no Kivo it
# says so and fails; with one, it picks as the hot key does, also while the game holds
# the keys, opening no window and writing nothing in the game folder it runs in.
# Another user's Kivo on the same display is out of reach, both ways.
ask() {  # ask [AS...]: kivo --next in the game folder (run as AS, a command prefix); prints its status
  (cd "$game" && exec "$@" "$kivo_copy" --next) >"$work/ask.out" 2>"$work/ask.err"
  echo $?
}
box() { xdotool search --onlyvisible --name '^kivo$' 2>/dev/null | tail -n 1 | grep .; }
# The notice of a --next that made no pick takes no focus: a click closes it.
close_notice() { xdotool mousemove --window "$1" 20 20 click 1; }
ask_for_none() {  # ask_for_none [AS...]: as ask, when no Kivo answers: its notice (standard error
  # is no terminal) must show, and a click closes it
  (cd "$game" && exec "$@" "$kivo_copy" --next) >"$work/ask.out" 2>"$work/ask.err" &
  local asking=$!
  if wait_until 20 box >/dev/null; then
    close_notice "$(box)"
  else
    kill "$asking"
  fi
  wait "$asking"
  echo $?
}
# A copy that another user may run too (the build folder may be private).
shared=$(mktemp -d)
chmod 755 "$shared"
cp "$kivo" "$shared/kivo"
kivo_copy="$shared/kivo"
check "--next without Kivo: a notice, and status 1" test "$(ask_for_none)" = 1
check "--next without Kivo: one line on standard error says so" \
  test "$(grep -v '^QStandardPaths' "$work/ask.err")" = "kivo: --next: no Kivo runs for this user on the display $DISPLAY" -a ! -s "$work/ask.out"
# Pressed six times in a row with no Kivo (a key of the desktop, over a game): one
# notice, which leaves the focus in the game and goes by itself; each press after the
# first ends at once with status 1 and its line. A window manager runs, as on a
# player's desktop: it gives the focus to each new window that does not decline it.
wm_answers() { wmctrl -m >/dev/null 2>&1; }
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
pids+=("$wm_pid")
check "--next six times without Kivo: the window manager runs" wait_until 10 wm_answers
start game "$build/grab_game" focus
game_pid=$started
focused=$(xdotool getwindowfocus)
boxes() { xdotool search --onlyvisible --name '^kivo$' 2>/dev/null | wc -l; }
(cd "$game" && exec "$kivo_copy" --next) >/dev/null 2>"$work/ask.err" &
first_ask=$!
pids+=("$first_ask")
check "--next six times without Kivo: the first shows its notice" wait_until 20 box
check "--next six times without Kivo: the notice is one to the window manager" \
  xprop -id "$(box)" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_NOTIFICATION
check "--next press 1 without Kivo: the game keeps the focus" test "$(xdotool getwindowfocus)" = "$focused"
for i in 1 2 3 4 5; do
  (cd "$game" && exec "$kivo_copy" --next) >/dev/null 2>"$work/ask$i.err" &
  press_pid=$!
  pids+=("$press_pid")
  # Well within the notice's seconds: one that shows a notice of its own, and waits for
  # it, is killed and fails here.
  wait_until 5 gone "$press_pid" || kill "$press_pid" 2>/dev/null
  wait "$press_pid"
  status=$?
  check "--next press $((i + 1)) without Kivo: status 1 (got $status) and its line, no notice of its own" \
    test "$status" -eq 1 -a "$(grep -c ': --next: no Kivo runs' "$work/ask$i.err")" -eq 1
  check "--next press $((i + 1)) without Kivo: the game keeps the focus" test "$(xdotool getwindowfocus)" = "$focused"
done
check "--next six times without Kivo: one notice in all (found $(boxes))" test "$(boxes)" -eq 1
check "--next six times without Kivo: the notice goes by itself" wait_until 30 gone "$first_ask"
kill "$first_ask" 2>/dev/null
wait "$first_ask"
status=$?
check "--next six times without Kivo: the first ends with status 1 (got $status)" test "$status" -eq 1
check "--next six times without Kivo: no notice is left" test "$(boxes)" -eq 0
check "--next six times without Kivo: the game still has the focus" test "$(xdotool getwindowfocus)" = "$focused"
kill "$game_pid" "$wm_pid"
wait_until 10 gone "$game_pid"
wait_until 10 gone "$wm_pid"
round grab
files=$(ls -A "$game")
for i in 1 2 3; do
  next_map
  check "--next $i while the game holds the keys: status 0" test "$(ask)" = 0
  check "--next $i: a pick on both selections" wait_until 10 both_hold "map$maps"
done
check "--next opens no window" test "$(xdotool search --name '^Kivo 1\.0$' 2>/dev/null | wc -l)" = 1
check "--next writes nothing in the game folder" test "$(ls -A "$game")" = "$files"
if [ "$(id -u)" = 0 ]; then
  other=(setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_RUNTIME_DIR HOME="$shared"
    XDG_CONFIG_HOME="$shared/.config")
  mkdir "$shared/game"
  printf 'maps/theirs.bsp\r\n' >"$shared/game/maplistdf.txt"
  chmod -R a+rwX "$shared/game"
  (cd "$shared/game" && exec "${other[@]}" "$kivo_copy") 2>"$work/other.err" &
  other_pid=$!
  pids+=("$other_pid")
  own_window=$window
  check "another user's Kivo opens on the same display" wait_until 30 find_window "$other_pid"
  window=$own_window
  check "its pick is on the clipboard" wait_until 10 both_hold theirs
  next_map
  check "this user's --next: status 0" test "$(ask)" = 0
  check "this user's --next reaches this user's Kivo" wait_until 10 both_hold "map$maps"
  check "the other user's --next: status 0" test "$(ask "${other[@]}")" = 0
  check "the other user's --next reaches the other user's Kivo" wait_until 10 both_hold theirs
  kill "$other_pid" "$game_pid"
  wait_until 10 gone "$other_pid"
  check "the other user's --next, with only this user's Kivo running: status 1" \
    test "$(ask_for_none "${other[@]}")" = 1
fi
close_and_count "--next"

# 5. The list follows the installed maps, and its update fails (the game folder turned
# read-only, here a batch that fails) while the game has the focus: each press and
# --next picks from the list Kivo has, no window of Kivo's comes up or takes the focus,
# and --next is answered 0 (a box of Kivo's open would hold the pass: status 1).
game="$work/update-game"
mkdir -p "$game/defrag" "$work/archive/maps"
printf 'x' >"$work/archive/maps/kept.bsp"
(cd "$work/archive" && zip -q -r "$game/defrag/maps.pk3" maps)
cp "$build/maplist.bat" "$build/kivo-maplist" "$game/"
: >"$work/kivo.err"
check "update: Kivo opens on the list that maplist.bat made" start_kivo
check "update: its map is on both selections" wait_until 10 both_hold kept
printf '%s\n' 'echo "cannot write the list here" >&2' 'exit 1' >"$game/maplist.bat"
(cd "$work/archive" && rm maps/kept.bsp && printf 'x' >maps/added.bsp && zip -q -r "$game/defrag/added.pk3" maps)
start game "$build/grab_game" focus
game_pid=$started
focused=$(xdotool getwindowfocus)
kivo_windows() { xdotool search --onlyvisible --pid "$kivo_pid" 2>/dev/null | wc -l; }
asker_box() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -n 1 | grep .; }
ended_or_box() { gone "$1" || asker_box "$1" >/dev/null; }
ask_and_close() {  # as ask; the notice the asking side shows when it fails (standard error is no terminal) closed
  (cd "$game" && exec "$@" "$kivo_copy" --next) >"$work/ask.out" 2>"$work/ask.err" &
  local asking=$! shown
  wait_until 30 ended_or_box "$asking"
  if shown=$(asker_box "$asking"); then
    close_notice "$shown"
  fi
  wait "$asking"
  echo $?
}
for i in 1 2; do
  printf 'elsewhere' | xclip -selection clipboard
  printf 'elsewhere' | xclip -selection primary
  xdotool key ctrl+alt+s
  check "update fails, press $i: the pick from the list Kivo has" wait_until 10 both_hold kept
  check "update fails, press $i: --next picks too, no box holding the pass: status 0" test "$(ask_and_close)" = 0
  check "update fails, press $i: the game keeps the focus" test "$(xdotool getwindowfocus)" = "$focused"
  check "update fails, press $i: no window of Kivo's but its dialog" test "$(kivo_windows)" = 1
done
check "update fails: the reason reaches Kivo's standard error" grep -q "cannot write the list here" "$work/kivo.err"
# No map to pick: --next says so and fails (in its notice too, standard error being no terminal).
printf '' >"$game/maplistdf.txt"
check "no map to pick: --next fails with status 1" test "$(ask_and_close)" = 1
check "no map to pick: --next says why on standard error" grep -q "no pick was made: the Kivo running has no map to pick" "$work/ask.err"
kill "$game_pid"
wait_until 10 gone "$game_pid"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Escape
check "update: Escape closes Kivo" wait_until 10 gone "$kivo_pid"

# 6. Two copies: the second has neither the hot key nor --next while the first runs, and
# its label says the key is taken. Once the first ends, closed or killed, the second has
# both within a second (within 3 on a loaded machine), and its label says the key is
# Kivo's again, as at a start with the key.
start_copy() {  # start_copy FOLDER [VAR=VALUE...]: Kivo there; sets copy_pid and window (its dialog)
  (cd "$1" && exec env "${@:2}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$kivo") 2>>"$work/kivo.err" &
  copy_pid=$!
  pids+=("$copy_pid")
  wait_until 30 find_window "$copy_pid"
}
elsewhere() { printf 'elsewhere' | xclip -selection clipboard; printf 'elsewhere' | xclip -selection primary; }
key_picks() { elsewhere && xdotool key ctrl+alt+s && wait_until 5 both_hold "$1"; }  # key_picks MAP
next_picks() { elsewhere && test "$(ask_and_close "${@:2}")" = 0 && wait_until 5 both_hold "$1"; }  # next_picks MAP [AS...]
now_ms() { echo $(($(date +%s%N) / 1000000)); }
taken_over() { grep -q 'the hot key Ctrl+Alt+S is Kivo.s now' "$work/kivo.err"; }
for copy in first second; do
  mkdir -p "$work/$copy"
  printf 'maps/%s.bsp\r\n' "$copy" >"$work/$copy/maplistdf.txt"
done
for way in closed killed; do
  : >"$work/kivo.err"
  check "$way: the first copy opens" start_copy "$work/first"
  first_pid=$copy_pid first_window=$window
  check "$way: the second copy opens" start_copy "$work/second"
  second_pid=$copy_pid second_window=$window
  check "$way: the second copy's label says the key is taken" wait_until 20 label_says "CTRL+ALT+S is taken;"
  check "$way: the hot key picks in the first copy" key_picks first
  check "$way: --next picks in the first copy" next_picks first
  if [ "$way" = closed ]; then
    xdotool windowfocus --sync "$first_window" 2>/dev/null
    xdotool key Escape
  else
    kill -KILL "$first_pid"
  fi
  ended=$(now_ms)
  check "$way: the first copy ends" wait_until 10 gone "$first_pid"
  check "$way: the second copy takes the hot key" wait_until 10 taken_over
  took=$(($(now_ms) - ended))
  echo "$way: the second copy had the hot key ${took} ms after the first ended"
  check "$way: ... within a second (${took} ms)" test "$took" -le 3000
  check "$way: the hot key picks in the second copy" key_picks second
  check "$way: --next picks in the second copy" wait_until 5 next_picks second
  check "$way: the second copy's label says to press the key" wait_until 20 label_says "Press CTRL+ALT+S"
  xdotool windowfocus --sync "$second_window" 2>/dev/null
  xdotool key Escape
  check "$way: Escape closes the second copy" wait_until 10 gone "$second_pid"
done

# 7. --next reaches this user's Kivo however DISPLAY spells its display, and a runtime
# folder that another user could write in is refused with the reason at start: Kivo
# makes a folder of its own in the temporary folder instead, which the asking side finds.
: >"$work/kivo.err"
hostile="$work/hostile-runtime"
mkdir -p "$hostile" "$work/tmp"
chmod 0777 "$hostile"
in_hostile=(env XDG_RUNTIME_DIR="$hostile" TMPDIR="$work/tmp")
check "hostile runtime folder: Kivo opens" start_copy "$work/first" "${in_hostile[@]:1}"
copy_window=$window
check "hostile runtime folder: the reason, in one line at start" \
  grep -qxF "kivo: --next does not use \$XDG_RUNTIME_DIR ($hostile): others may use it (mode 0777)" "$work/kivo.err"
check "hostile runtime folder: --next picks" next_picks first "${in_hostile[@]}"
check "hostile runtime folder: nothing of Kivo's in it" test -z "$(ls -A "$hostile")"
own_folder="$work/tmp/kivo-$(id -u)"
socket_in() { local s; for s in "$1"/kivo-next-*; do [ -S "$s" ] && return 0; done; return 1; }  # socket_in FOLDER
check "hostile runtime folder: the socket in a folder of the user's alone" \
  test "$(stat -c %a "$own_folder")" = 700 -a ! -L "$own_folder"
check "hostile runtime folder: ... which holds the socket" socket_in "$own_folder"
case $DISPLAY in
  :*) spellings=("unix$DISPLAY" "$DISPLAY.0" "unix$DISPLAY.0") ;;
  *) spellings=() ;;  # the test's display is a local one as ":N"; another is left as it is
esac
for spelling in "${spellings[@]}"; do
  check "DISPLAY=$spelling: --next picks" next_picks first "${in_hostile[@]}" DISPLAY="$spelling"
done
xdotool windowfocus --sync "$copy_window" 2>/dev/null
xdotool key Escape
check "hostile runtime folder: Escape closes Kivo" wait_until 10 gone "$copy_pid"
rm -rf "$shared"

finish hot_key_e2e
