#!/usr/bin/env bash
# build/linux/kivo as a user meets it on X11: real windows, real keys (xdotool),
# the real clipboard (xclip), another window holding the focus.
# Usage: linux_e2e.sh BUILD_DIR SOURCE_DIR; needs DISPLAY.
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
kivo="$build/kivo"
source "$source_dir/tests/check.sh"
work=$(mktemp -d)
pids=()
kivos=()
cleanup() {
  # What Kivo said on standard error, and how it ended, explain a failed check.
  if [ "$failed" -ne 0 ]; then
    echo "--- kivo's standard error:" >&2
    cat "$work/kivo.err" >&2
    for p in "${kivos[@]}"; do
      kill -0 "$p" 2>/dev/null || { wait "$p"; echo "--- kivo $p ended with status $?" >&2; }
    done
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The state of the display at the first failure tells a slow or refusing server from a fault of Kivo.
on_first_failure() {
  echo "--- the X server $(xdpyinfo >/dev/null 2>&1 && echo answers || echo does not answer)," \
    "$(xlsclients 2>/dev/null | wc -l) clients: $(xlsclients 2>/dev/null | awk '{print $2}' | sort | uniq -c | tr '\n' ' ')" >&2
}

# Waits (up to SECONDS, 10 by default) for a window of this name; prints its id.
wait_window() {
  local id="" tries=$((${2:-10} * 10))
  for _ in $(seq 1 "$tries"); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | tail -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

wait_window_gone() {  # wait_window_gone NAME: true when no window has this name within 10 s
  for _ in $(seq 1 100); do
    [ -z "$(xdotool search --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

wait_gone() { wait_until 10 gone "$1"; }  # wait_gone PID: true when the process ended within 10 s

clipboard() { xclip -o -selection "$1" 2>/dev/null; }
# xclip stays behind to serve the text: it must not hold the test's output open.
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1; }

game_folder() {  # game_folder NAME MAP...: a game folder with a list of these maps
  local dir="$work/$1"
  shift
  mkdir -p "$dir"
  for m in "$@"; do printf 'maps/%s.bsp\r\n' "$m"; done > "$dir/maplistdf.txt"
  echo "$dir"
}

start_kivo() {  # start_kivo FOLDER: runs kivo there; sets kivo_pid
  (cd "$1" && exec "$kivo") 2>>"$work/kivo.err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  kivos+=("$kivo_pid")
}

in_list() { case " $2 " in *" $1 "*) return 0 ;; esac; return 1; }

# 1. First start: a map of the list is chosen and on both selections.
first=$(game_folder first alpha bravo charlie delta)
start_kivo "$first"
first_pid=$kivo_pid
# A first start on a busy machine may be slow.
dialog=$(wait_window "Kivo 1.0" 30)
check "the dialog opens" test -n "$dialog"
check "the first copy keeps running" alive "$first_pid"
check "CLIPBOARD holds a map of the list" in_list "$(clipboard clipboard)" "alpha bravo charlie delta"
check "PRIMARY holds the same map" test "$(clipboard primary)" = "$(clipboard clipboard)"

# 2. A second copy runs silently, without the hot key.
second=$(game_folder second xray yankee)
start_kivo "$second"
second_pid=$kivo_pid
# Its dialog up beside the first one: a message about the hot key would be up by then too.
two_dialogs() { [ "$(xdotool search --onlyvisible --name '^Kivo 1.0$' 2>/dev/null | wc -l)" -ge 2 ]; }
check "the second copy opens its dialog" wait_until 30 two_dialogs
check "the second copy runs" alive "$second_pid"
check "the second copy shows no message" test -z "$(xdotool search --onlyvisible --name '^kivo$' 2>/dev/null)"

# 3. Ctrl+Alt+S while another window has the focus reaches the first copy, which stays behind.
xmessage -name other "standing in for the game" &
pids+=($!)
other=$(wait_window "other")
[ -z "$other" ] && other=$(wait_window "xmessage")
xdotool windowfocus --sync "$other" 2>/dev/null
set_clipboard sentinel
for press in 1 2 3; do
  set_clipboard sentinel
  xdotool key --clearmodifiers ctrl+alt+s
  for _ in $(seq 1 50); do [ "$(clipboard clipboard)" != sentinel ] && break; sleep 0.1; done
  check "hot key press $press puts a map of the first copy on the clipboard" \
    in_list "$(clipboard clipboard)" "alpha bravo charlie delta"
done
check "the other window keeps the focus" test "$(xdotool getwindowfocus)" = "$other"
xdotool key Caps_Lock
set_clipboard sentinel
xdotool key --clearmodifiers ctrl+alt+s
for _ in $(seq 1 50); do [ "$(clipboard clipboard)" != sentinel ] && break; sleep 0.1; done
xdotool key Caps_Lock
check "the hot key works with Caps Lock on" in_list "$(clipboard clipboard)" "alpha bravo charlie delta"


# 4. Start Map (the first control, which has the focus) starts the game in the game folder.
cp "$build/quake3" "$first/quake3"
kill "$second_pid" 2>/dev/null
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key --window "$dialog" Return
for _ in $(seq 1 50); do [ -s "$first/quake3-standin.log" ] && break; sleep 0.1; done
check "Start Map runs quake3 +map on the selected map" \
  grep -qE '^arg \+map$' "$first/quake3-standin.log"

# 5. Keyboard rules with real keys: Tab order, Enter on a push button clicks it.
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
# Start Map, Generate Map, the checked radio of each group (VQ3, DeFRaG), About, chooser, Help
xdotool key --window "$dialog" Tab Tab Tab Tab Tab Tab
xdotool key --window "$dialog" Return
help=$(wait_window "Kivo 1.0 Help")
check "Enter on the focused Help button opens the help box" test -n "$help"
# Keys that close their window go to the focus, not to the window: xdotool gives up on a
# window that is gone before the key is let go, and a key left down repeats into the next program.
xdotool key Escape  # the help box has the focus while it is open
check "Escape closes the help box" wait_window_gone "Kivo 1.0 Help"

# 6. Enter on the closed chooser gives OK: the program ends (the focus went back to Help).
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key shift+Tab Return
check "Enter on the chooser ends Kivo" wait_gone "$first_pid"

# 7. A game folder without a list: Kivo runs maplist.bat, which runs kivo-maplist, and shows the maps.
fresh="$work/fresh"
mkdir -p "$fresh/defrag" "$work/pk3/maps"
printf 'x' > "$work/pk3/maps/cpm22.bsp"
printf 'x' > "$work/pk3/maps/run01.bsp"
(cd "$work/pk3" && zip -q -r "$fresh/defrag/maps.pk3" maps)
cp "$build/maplist.bat" "$build/kivo-maplist" "$fresh/"
HOME="$fresh" XDG_DATA_HOME="" start_kivo "$fresh"
fresh_pid=$kivo_pid
check "Kivo opens on the list that maplist.bat made" test -n "$(wait_window "Kivo 1.0")"
check "the list holds the maps of the archive" test "$(cat "$fresh/maplistdf.txt" 2>/dev/null)" = "$(printf 'maps/cpm22.bsp\nmaps/run01.bsp')"
check "a map of the archive is on the clipboard" in_list "$(clipboard clipboard)" "cpm22 run01"

# 7b. "Update map list", the entry between the last two separators of the window menu (the dialog's context menu), by
# real clicks: a right click on a bare corner of the dialog, a click on the entry. It makes
# the list again, also one written by hand, which it keeps as maplistdf.txt.bak.
printf 'maps/mine.bsp\n' > "$fresh/maplistdf.txt"
(cd "$work/pk3" && rm -f maps/*.bsp && printf 'x' > maps/added.bsp && zip -q -r "$fresh/defrag/added.pk3" maps)
fresh_dialog=$(wait_window "Kivo 1.0")
eval "$(xdotool getwindowgeometry --shell "$fresh_dialog")"
xdotool mousemove --sync $((X + 6)) $((Y + 6)) click 3
menu_window() {  # the one visible window of Kivo's that is not its dialog
  menu=$(xdotool search --onlyvisible --pid "$fresh_pid" 2>/dev/null | grep -vx "$fresh_dialog" | tail -n 1)
  [ -n "$menu" ]
}
check "a right click on the dialog opens its window menu" wait_until 10 menu_window
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + $(menu_group_y "$menu" 2))) click 1
updated() { grep -qx 'maps/added.bsp' "$fresh/maplistdf.txt" 2>/dev/null; }
check "Update map list makes the list again" wait_until 30 updated
check "with the maps of the game folder" test "$(cat "$fresh/maplistdf.txt")" = "$(printf 'maps/added.bsp\nmaps/cpm22.bsp\nmaps/run01.bsp')"
check "the list written by hand is kept as maplistdf.txt.bak" test "$(cat "$fresh/maplistdf.txt.bak" 2>/dev/null)" = "maps/mine.bsp"
kill "$fresh_pid"

# 8. A map name that is not UTF-8: the clipboard holds its Latin-1 reading, which a
# Latin-1 reader (the STRING target) gets as the very bytes the game gets.
latin=$(game_folder latin "$(printf 'caf\351')")
cp "$build/quake3" "$latin/"
start_kivo "$latin"
latin_pid=$kivo_pid
dialog=$(wait_window "Kivo 1.0")
check "a name that is not UTF-8 is on the clipboard as its Latin-1 reading" test "$(clipboard clipboard)" = "café"
check "as the same bytes for a Latin-1 reader" \
  test "$(xclip -o -selection clipboard -target STRING 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "636166e9"
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key --window "$dialog" Return
for _ in $(seq 1 50); do [ -s "$latin/quake3-standin.log" ] && break; sleep 0.1; done
check "the game gets the same bytes" \
  test "$(grep -a '^arg caf' "$latin/quake3-standin.log" | od -An -tx1 | tr -d ' \n')" = "61726720636166e90a"
kill "$latin_pid"
wait_gone "$latin_pid"

# 9. A keyboard map where no key makes "s": Kivo starts without the hot key, says so
# once, and grabs nothing else: Ctrl+Alt+T still reaches another window.
xkbcomp -w0 "$DISPLAY" "$work/keymap.xkb" 2>/dev/null
# The key of s makes ß instead (the X server refuses a key with no symbols at all).
sed 's/\[ *s, *S *\]/[ ssharp, ssharp ]/' "$work/keymap.xkb" >"$work/keymap-without-s.xkb"
xkbcomp -w0 "$work/keymap-without-s.xkb" "$DISPLAY" 2>/dev/null
check "the keyboard map makes no s" test -z "$(xkbcomp -w0 "$DISPLAY" - 2>/dev/null | grep -E '\[ *s, *S *\]')"
: >"$work/kivo.err"
start_kivo "$first"
nos_pid=$kivo_pid
check "Kivo starts without a key for s" test -n "$(wait_window "Kivo 1.0")"
check "it says once that the hot key is missing" test "$(grep -c 'hot key' "$work/kivo.err")" -eq 1
xev -name keyprobe >"$work/xev.out" 2>/dev/null &
pids+=($!)
probe=$(wait_window keyprobe)
xdotool windowfocus --sync "$probe" 2>/dev/null
xdotool key --clearmodifiers ctrl+alt+t
for _ in $(seq 1 50); do grep -q 'keysym 0x74, t)' "$work/xev.out" && break; sleep 0.1; done
check "Ctrl+Alt+T reaches another window" grep -q 'keysym 0x74, t)' "$work/xev.out"
check "Kivo keeps running" alive "$nos_pid"
kill "$nos_pid"
wait_gone "$nos_pid"
xkbcomp -w0 "$work/keymap.xkb" "$DISPLAY" 2>/dev/null

# 10. Under a window manager, its close does nothing to the dialog while the help box
# is open; once the box is closed, it closes Kivo.
if command -v openbox >/dev/null && command -v wmctrl >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  pids+=("$wm_pid")
  for _ in $(seq 1 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
  start_kivo "$first"
  wm_kivo=$kivo_pid
  dialog=$(wait_window "Kivo 1.0")
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  xdotool key Tab Tab Tab Tab Tab Tab Return   # Help
  check "the help box opens under a window manager" test -n "$(wait_window "Kivo 1.0 Help")"
  wmctrl -F -c "Kivo 1.0"
  sleep 1
  check "the window manager's close leaves the dialog under the help box" alive "$wm_kivo"
  check "and the help box open" test -n "$(xdotool search --onlyvisible --name '^Kivo 1.0 Help$' 2>/dev/null)"
  wmctrl -F -c "Kivo 1.0 Help"
  check "the window manager closes the help box" wait_window_gone "Kivo 1.0 Help"
  wmctrl -F -c "Kivo 1.0"
  check "then it closes Kivo" wait_gone "$wm_kivo"
  kill "$wm_pid"
  wait_gone "$wm_pid"
fi

# 11. A maplist.bat that never ends: within seconds a window says that the list is being
# made; Cancel ends the batch with what it started, and Kivo opens without a list.
# Killing Kivo while the batch runs ends the batch too.
all_gone() { local p; for p in "$@"; do wait_gone "$p" || return 1; done; }
all_alive() { local p; for p in "$@"; do alive "$p" || return 1; done; }
endless_batch() {  # endless_batch NAME: a game folder whose batch never ends; prints it
  local dir="$work/$1"
  mkdir -p "$dir"
  printf '%s\n' 'echo $$ >>batch.pids' 'sleep 300 &' 'echo $! >>batch.pids' 'wait' > "$dir/maplist.bat"
  echo "$dir"
}
batch_pids() {  # batch_pids FOLDER: the shell's and its child's ids, once both are written
  for _ in $(seq 1 100); do [ "$(wc -l < "$1/batch.pids" 2>/dev/null)" = 2 ] && break; sleep 0.1; done
  cat "$1/batch.pids" 2>/dev/null
}
endless=$(endless_batch endless)
start_kivo "$endless"
endless_pid=$kivo_pid
progress=$(wait_window "Kivo: making the map list" 5)
check "a window says within seconds that the list is being made" test -n "$progress"
pids_of_batch=$(batch_pids "$endless")
check "the batch and the program it started run" all_alive $pids_of_batch
xdotool windowfocus --sync "$progress" 2>/dev/null
xdotool key Return  # the Cancel button has the focus
check "Cancel closes the window" wait_window_gone "Kivo: making the map list"
check "Kivo opens without a list" test -n "$(wait_window "Kivo 1.0")"
check "nothing of the cancelled batch is left" all_gone $pids_of_batch
check "no list was made" test ! -e "$endless/maplistdf.txt"
kill "$endless_pid"
wait_gone "$endless_pid"

killed=$(endless_batch killed)
start_kivo "$killed"
killed_pid=$kivo_pid
check "the window shows again" test -n "$(wait_window "Kivo: making the map list" 5)"
pids_of_batch=$(batch_pids "$killed")
kill -KILL "$killed_pid"
check "killing Kivo ends the batch and what it started" all_gone $pids_of_batch

# 12. Without a display: one line on standard error and a failing status, not a crash.
err=$(cd "$first" && env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$kivo" 2>&1 >/dev/null)
status=$?
check "no display: a non-zero status" test "$status" -ne 0 -a "$status" -lt 128
check "no display: one line that says so" test "$(printf '%s\n' "$err" | wc -l)" -eq 1 -a -n "$err"

# 13. maplist.bat made no list: a message box says why (the last line the batch wrote on its
# standard error), and Ctrl+C copies the box as on Windows. A game folder the player may not
# write to (root writes everywhere: Kivo then runs as "nobody"), and a batch that fails with a
# reason of its own; the shipped batch saved with CR LF line ends still makes the list.
player=()
[ "$(id -u)" = 0 ] && player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# The message box: the shown window named as the program (Qt names a hidden window so too).
shown_box() { local w; w=$(xdotool search --onlyvisible --name '^kivo$' 2>/dev/null | tail -n 1); [ -n "$w" ] && echo "$w"; }
no_box() { test -z "$(shown_box)"; }
box_text() {  # box_text: Ctrl+C on the message box; prints what it copied
  local box
  wait_until 30 shown_box >/dev/null || return 1
  box=$(shown_box)
  [ -n "$box" ] || return 1
  set_clipboard sentinel
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers ctrl+c
  for _ in $(seq 1 50); do [ "$(clipboard clipboard)" != sentinel ] && break; sleep 0.1; done
  clipboard clipboard
}
says() { case "$1" in *"$2"*) return 0 ;; esac; echo "--- the box said: $1" >&2; return 1; }
chmod 755 "$work"
locked="$work/locked"
mkdir -p "$locked/defrag"
cp "$fresh/defrag/maps.pk3" "$locked/defrag/"
cp "$build/maplist.bat" "$build/kivo-maplist" "$locked/"
chmod -R a+rX "$locked" && chmod 555 "$locked"
: >"$work/kivo.err"
(cd "$locked" && HOME="$locked" XDG_DATA_HOME="" exec "${player[@]}" "$kivo") 2>>"$work/kivo.err" &
locked_pid=$!
pids+=("$locked_pid")
text=$(box_text)
check "a read-only game folder: the box says that maplist.bat made no list" \
  says "$text" "maplist.bat made no map list (maplistdf.txt):"
check "and why, in kivo-maplist's words" says "$text" "cannot make a new map list beside"
check "which end in the system's reason" says "$text" "Permission denied"
check "Kivo's standard error has the batch's line too" grep -q "Permission denied" "$work/kivo.err"
xdotool key Return  # OK has the focus
check "OK closes the box" wait_until 10 no_box
dialog=$(wait_window "Kivo 1.0")
check "then the dialog opens" test -n "$dialog"
kill "$locked_pid"
wait_gone "$locked_pid"
chmod 755 "$locked"

failing="$work/failing"
mkdir -p "$failing"
printf '%s\n' 'echo "checking the game folder..." >&2' 'echo "no baseq3 or defrag folder here" >&2' 'exit 1' \
  >"$failing/maplist.bat"
start_kivo "$failing"
failing_pid=$kivo_pid
text=$(box_text)
check "a failing batch: the box gives its last line" \
  test "$text" = "$(printf -- '---------------------------\nkivo\n---------------------------\nmaplist.bat made no map list (maplistdf.txt):\n\nno baseq3 or defrag folder here\n---------------------------\nOK   \n---------------------------')"
# The mouse as well: a click on OK.
box=$(shown_box)
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1
check "a click on OK closes the box" wait_until 10 no_box
check "the chooser says that there is no list" test -n "$(wait_window "Kivo 1.0")"
kill "$failing_pid"
wait_gone "$failing_pid"

crlf="$work/crlf"
mkdir -p "$crlf/defrag"
cp "$fresh/defrag/maps.pk3" "$crlf/defrag/"
cp "$build/kivo-maplist" "$crlf/"
sed 's/$/\r/' "$build/maplist.bat" >"$crlf/maplist.bat"
HOME="$crlf" XDG_DATA_HOME="" start_kivo "$crlf"
crlf_pid=$kivo_pid
check "maplist.bat saved with CR LF: Kivo opens on the list it made" test -n "$(wait_window "Kivo 1.0")"
check "with the maps of the archive" test "$(cat "$crlf/maplistdf.txt" 2>/dev/null)" = "$(printf 'maps/cpm22.bsp\nmaps/run01.bsp')"
check "and no box" no_box
kill "$crlf_pid"
wait_gone "$crlf_pid"

finish e2e
