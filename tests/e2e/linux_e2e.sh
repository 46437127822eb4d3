#!/usr/bin/env bash
# build/linux/kivo as a user meets it on X11: real windows, real keys (xdotool),
# the real clipboard (xclip), another window holding the focus. Each scene starts
# its own Kivo in a game folder of its own, and ends what it started.
# Usage: linux_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"  # pids: what the scene running started
kivos=()  # the Kivos among them
# The keyboard map as it was: a scene changes it, and it comes back however the test ends.
xkbcomp -w0 "$DISPLAY" "$work/keymap.xkb" 2>/dev/null
cleanup() {
  end_started
  [ -s "$work/keymap.xkb" ] && xkbcomp -w0 "$work/keymap.xkb" "$DISPLAY" 2>/dev/null
}

# The state of the display at the first failure tells a slow or refusing server from a fault of Kivo.
on_first_failure() {
  echo "--- the X server $(xdpyinfo >/dev/null 2>&1 && echo answers || echo does not answer)," \
    "$(xlsclients 2>/dev/null | wc -l) clients: $(xlsclients 2>/dev/null | awk '{print $2}' | sort | uniq -c | tr '\n' ' ')" >&2
}

wait_gone() { wait_until 10 gone "$1"; }  # wait_gone PID: true when the process ended within 10 s
end_started() {  # ends what the scene started, and waits until it has gone
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait_gone "$p"; done
  pids=() kivos=()
}

scene() {  # scene NAME: runs scene_NAME with a folder ($dir) and a standard error for Kivo ($err) of its own
  dir="$work/$1"
  err="$work/$1.err"
  mkdir -p "$dir"
  : >"$err"
  # shellcheck disable=SC2154 # check.sh counts the failures
  local failed_before=$failed p
  set_clipboard sentinel  # nothing an earlier scene copied
  "scene_$1"
  # What Kivo said on standard error, and how it ended, explain a failed check.
  if [ "$failed" -gt "$failed_before" ]; then
    echo "--- $1: kivo's standard error:" >&2
    cat "$err" >&2
    for p in "${kivos[@]}"; do
      alive "$p" || { wait "$p"; echo "--- kivo $p ended with status $?" >&2; }
    done
  fi
  end_started
}

has_window() { [ -n "$(xdotool search --name "^$1\$" 2>/dev/null)" ]; }
wait_window() {  # wait_window NAME [SECONDS]: waits (10 s by default) for a window of this name; prints its id
  wait_until "${2:-10}" has_window "$1" && xdotool search --name "^$1\$" 2>/dev/null | tail -n 1
}
no_window() { ! has_window "$1"; }
wait_window_gone() { wait_until 10 no_window "$1"; }  # wait_window_gone NAME
shows() { wait_window "$@" >/dev/null; }  # shows NAME [SECONDS]: true once a window of this name shows
dialog_of() {  # dialog_of PID: waits (30 s: a start on a busy machine may be slow) for its dialog; prints its id
  # shellcheck disable=SC2154 # find_window (check.sh) sets it
  wait_until 30 find_window "$1" && echo "$window"
}
opens() { dialog_of "$1" >/dev/null; }  # opens PID: true once its dialog shows

clipboard() { xclip -o -selection "$1" 2>/dev/null; }
# xclip stays behind to serve the text: it must not hold the test's output open.
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1; }
clipboard_changed() { [ "$(clipboard clipboard)" != sentinel ]; }
hot_key_pick() {  # hot_key_pick: the hot key on an emptied clipboard; prints what it then holds
  set_clipboard sentinel
  xdotool key --clearmodifiers ctrl+alt+s
  wait_until 5 clipboard_changed
  clipboard clipboard
}

list_of() {  # list_of FOLDER MAP...: the folder's list of these maps
  local m
  mkdir -p "$1"
  for m in "${@:2}"; do printf 'maps/%s.bsp\r\n' "$m"; done >"$1/maplistdf.txt"
}
pk3_game() {  # pk3_game FOLDER MAP...: a game folder whose defrag/maps.pk3 holds these maps, with maplist.bat
  local m archive="$1.archive"
  mkdir -p "$1/defrag" "$archive/maps"
  for m in "${@:2}"; do printf 'x' >"$archive/maps/$m.bsp"; done
  (cd "$archive" && zip -q -r "$1/defrag/maps.pk3" maps)
  rm -rf "$archive"
  cp "$build/maplist.bat" "$build/kivo-maplist" "$1/"
}

start_kivo() {  # start_kivo FOLDER [OPTION...]: runs kivo there; sets kivo_pid
  (cd "$1" && exec "$kivo" "${@:2}") 2>>"$err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  kivos+=("$kivo_pid")
}

in_list() { case " $2 " in *" $1 "*) return 0 ;; esac; return 1; }

# First start: a map of the list is chosen and on both selections.
scene_first_start() {
  list_of "$dir" alpha bravo charlie delta
  start_kivo "$dir"
  check "the dialog opens" opens "$kivo_pid"
  check "Kivo keeps running" alive "$kivo_pid"
  check "CLIPBOARD holds a map of the list" in_list "$(clipboard clipboard)" "alpha bravo charlie delta"
  check "PRIMARY holds the same map" test "$(clipboard primary)" = "$(clipboard clipboard)"
}

# A second copy runs silently, without the hot key; Ctrl+Alt+S while another window has
# the focus reaches the first copy, which stays behind.
scene_two_copies() {
  list_of "$dir/first" alpha bravo charlie delta
  list_of "$dir/second" xray yankee
  start_kivo "$dir/first"
  check "the first copy opens its dialog" opens "$kivo_pid"
  start_kivo "$dir/second"
  local second_pid=$kivo_pid other press
  # Its dialog up: a message about the hot key would be up by then too.
  check "the second copy opens its dialog" opens "$second_pid"
  check "the second copy runs" alive "$second_pid"
  check "the second copy shows no message" test -z "$(xdotool search --onlyvisible --name '^kivo$' 2>/dev/null)"

  xmessage -name other "standing in for the game" &
  pids+=($!)
  other=$(wait_window other)
  [ -z "$other" ] && other=$(wait_window xmessage)
  xdotool windowfocus --sync "$other" 2>/dev/null
  for press in 1 2 3; do
    check "hot key press $press puts a map of the first copy on the clipboard" \
      in_list "$(hot_key_pick)" "alpha bravo charlie delta"
  done
  check "the other window keeps the focus" test "$(xdotool getwindowfocus)" = "$other"
  xdotool key Caps_Lock
  local pick
  pick=$(hot_key_pick)
  xdotool key Caps_Lock
  check "the hot key works with Caps Lock on" in_list "$pick" "alpha bravo charlie delta"
}

# Start Map (the first control, which has the focus at start) starts the game in the game
# folder with the map and the physics and mode chosen by keys, each on a Kivo of its own.
standin_ran() { [ -s "$1/quake3-standin.log" ]; }
arguments_of() {  # arguments_of FOLDER: the argument text the stand-in game recorded there
  sed -n 's/^arg //p' "$1/quake3-standin.log" 2>/dev/null | paste -sd ' '
}
scene_start_map() {
  local keys expected run=0 folder dialog
  # The keys, from Start Map, that choose; Start Map again; the argument text the game gets.
  while IFS='|' read -r -u 3 keys expected; do
    run=$((run + 1))
    folder="$dir/$run"
    list_of "$folder" alpha
    cp "$build/quake3" "$folder/"
    start_kivo "$folder"
    dialog=$(dialog_of "$kivo_pid")
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    # shellcheck disable=SC2086 # the keys are words of their own
    [ -n "$keys" ] && xdotool key --window "$dialog" $keys
    xdotool key --window "$dialog" Return
    check "Start Map after [$keys] starts the game" wait_until 10 standin_ran "$folder"
    check "in the game folder" grep -qxF "cwd $folder" "$folder/quake3-standin.log"
    check "with [$expected] (it got [$(arguments_of "$folder")])" test "$(arguments_of "$folder")" = "$expected"
    kill "$kivo_pid"
  done 3<<'EOF'
|+set fs_game defrag +map alpha
Tab Tab Down shift+Tab shift+Tab|+set fs_game defrag +set df_promode 1 +map alpha
Tab Tab Tab Down shift+Tab shift+Tab shift+Tab|+set fs_game defrag +devmap alpha +set df_gametype 2
Tab Tab Down Tab Down shift+Tab shift+Tab shift+Tab|+set fs_game defrag +set df_promode 1 +devmap alpha +set df_gametype 2
EOF
}

# Keyboard rules with real keys: Tab order, Enter on a push button clicks it, the focus
# back where it was when a box closes, Enter on the closed chooser gives OK. Which control
# has the focus is read as a screen reader reads it, through a session bus of the scene's own.
focused() {  # focused "ROLE|NAME": true while that control of Kivo's has the focus
  /usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null | grep -qF "$1|focused"
}
screen_reader() {  # a session bus with the accessibility bus, for a scene that made the bus's variables its own
  start_session_bus
  start_accessibility_bus
}
scene_keys() {
  local -x DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
  local dialog
  screen_reader
  list_of "$dir" alpha
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_kivo "$dir"
  dialog=$(dialog_of "$kivo_pid")
  check "Start Map has the focus at start" wait_until 20 focused "push button|Start Map"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  # Start Map, Generate Map, the checked radio of each group (VQ3, DeFRaG), About, chooser, Help
  xdotool key --window "$dialog" Tab Tab Tab Tab Tab Tab
  check "six Tabs reach Help" wait_until 10 focused "push button|Help"
  xdotool key --window "$dialog" Return
  check "Enter on the focused Help button opens the help box" shows "Kivo 1.0 Help"
  # Keys that close their window go to the focus, not to the window: xdotool gives up on a
  # window that is gone before the key is let go, and a key left down repeats into the next program.
  xdotool key Escape  # the help box has the focus while it is open
  check "Escape closes the help box" wait_window_gone "Kivo 1.0 Help"
  check "the focus goes back to Help" wait_until 10 focused "push button|Help"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key shift+Tab
  check "Shift+Tab goes back to the chooser" wait_until 10 focused "combo box|alpha"
  xdotool key Return
  check "Enter on the chooser ends Kivo" wait_gone "$kivo_pid"
}

# A game folder without a list: Kivo runs maplist.bat, which runs kivo-maplist, and shows
# the maps. Then "Update map list", the entry above the pick filters' groups in the window
# menu (the dialog's context menu), by real clicks: a right click on a bare corner of the
# dialog, a click on the entry. It makes the list again, also one written by hand, which
# it keeps as maplistdf.txt.bak.
menu_window() {  # menu_window PID DIALOG: the one visible window of Kivo's that is not its dialog; sets menu
  menu=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2" | tail -n 1)
  [ -n "$menu" ]
}
updated() { grep -qx 'maps/added.bsp' "$dir/maplistdf.txt" 2>/dev/null; }
scene_batch_makes_the_list() {
  pk3_game "$dir" cpm22 run01
  HOME="$dir" XDG_DATA_HOME="" start_kivo "$dir"
  local dialog menu X Y WIDTH HEIGHT
  dialog=$(dialog_of "$kivo_pid")
  check "Kivo opens on the list that maplist.bat made" test -n "$dialog"
  check "the list holds the maps of the archive" test "$(cat "$dir/maplistdf.txt" 2>/dev/null)" = "$(printf 'maps/cpm22.bsp\nmaps/run01.bsp')"
  check "a map of the archive is on the clipboard" in_list "$(clipboard clipboard)" "cpm22 run01"

  printf 'maps/mine.bsp\n' >"$dir/maplistdf.txt"
  local added="$work/added"
  mkdir -p "$added/maps"
  printf 'x' >"$added/maps/added.bsp"
  (cd "$added" && zip -q -r "$dir/defrag/added.pk3" maps)
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --sync $((X + 6)) $((Y + 6)) click 3
  check "a right click on the dialog opens its window menu" wait_until 10 menu_window "$kivo_pid" "$dialog"
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  # Update map list: first of the two entries of the fourth group from the bottom, above the
  # pick filters' two and New maps only.
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + $(menu_group_y "$menu" 4 2 1))) click 1
  check "Update map list makes the list again" wait_until 30 updated
  check "with the maps of the game folder" test "$(cat "$dir/maplistdf.txt")" = "$(printf 'maps/added.bsp\nmaps/cpm22.bsp\nmaps/run01.bsp')"
  check "the list written by hand is kept as maplistdf.txt.bak" test "$(cat "$dir/maplistdf.txt.bak" 2>/dev/null)" = "maps/mine.bsp"
}

# The hint where the window menu is: resting the pointer on the logo or on the label under
# it shows a tooltip, and a right click on either opens the window menu, as the hint says.
# Their places, from the dialog template (a dialog 320 units wide and 126 high): the logo's
# middle at 262,50, the label's at 171,96.
other_window() {  # other_window PID DIALOG: a visible window of Kivo's that is not its dialog
  xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -qvx "$2"
}
no_other_window() { ! other_window "$@"; }
scene_menu_hint() {
  list_of "$dir" cpm22 run01
  start_kivo "$dir"
  local dialog menu X Y WIDTH HEIGHT at
  dialog=$(dialog_of "$kivo_pid")
  check "Kivo opens" test -n "$dialog"
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --sync $((X + 6)) $((Y + 6))
  check "the pointer on a bare corner shows no tooltip" no_other_window "$kivo_pid" "$dialog"
  for at in "logo $((X + WIDTH * 262 / 320)) $((Y + HEIGHT * 50 / 126))" \
    "label $((X + WIDTH * 171 / 320)) $((Y + HEIGHT * 96 / 126))"; do
    read -r what x y <<<"$at"
    xdotool mousemove --sync $((X + 6)) $((Y + 6))
    wait_until 10 no_other_window "$kivo_pid" "$dialog"
    xdotool mousemove --sync "$x" "$y"
    check "the pointer resting on the $what shows the tooltip" wait_until 10 other_window "$kivo_pid" "$dialog"
    xdotool click 3
    check "a right click on the $what opens the window menu" wait_until 10 menu_window "$kivo_pid" "$dialog"
    xdotool key Escape
    check "Escape closes it" wait_until 10 no_other_window "$kivo_pid" "$dialog"
  done
}

# A map name that is not UTF-8: the clipboard holds its Latin-1 reading, which a Latin-1
# reader (the STRING target) gets as the very bytes the game gets.
scene_latin1() {
  list_of "$dir" "$(printf 'caf\351')"
  cp "$build/quake3" "$dir/"
  start_kivo "$dir"
  local dialog
  dialog=$(dialog_of "$kivo_pid")
  check "a name that is not UTF-8 is on the clipboard as its Latin-1 reading" test "$(clipboard clipboard)" = "café"
  check "as the same bytes for a Latin-1 reader" \
    test "$(xclip -o -selection clipboard -target STRING 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "636166e9"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key --window "$dialog" Return
  check "Start Map starts the game" wait_until 10 standin_ran "$dir"
  check "the game gets the same bytes" \
    test "$(grep -a '^arg caf' "$dir/quake3-standin.log" | od -An -tx1 | tr -d ' \n')" = "61726720636166e90a"
}

# A keyboard map where no key makes "s": Kivo starts without the hot key, says so once,
# and grabs nothing else: Ctrl+Alt+T still reaches another window.
scene_no_key_for_s() {
  # The key of s makes ß instead (the X server refuses a key with no symbols at all).
  sed 's/\[ *s, *S *\]/[ ssharp, ssharp ]/' "$work/keymap.xkb" >"$dir/keymap-without-s.xkb"
  xkbcomp -w0 "$dir/keymap-without-s.xkb" "$DISPLAY" 2>/dev/null
  check "the keyboard map makes no s" test -z "$(xkbcomp -w0 "$DISPLAY" - 2>/dev/null | grep -E '\[ *s, *S *\]')"
  list_of "$dir" alpha bravo
  start_kivo "$dir"
  check "Kivo starts without a key for s" opens "$kivo_pid"
  check "it says once that the hot key is missing" test "$(grep -c 'hot key' "$err")" -eq 1
  xev -name keyprobe >"$dir/xev.out" 2>/dev/null &
  pids+=($!)
  local probe
  probe=$(wait_window keyprobe)
  xdotool windowfocus --sync "$probe" 2>/dev/null
  xdotool key --clearmodifiers ctrl+alt+t
  check "Ctrl+Alt+T reaches another window" wait_until 5 grep -q 'keysym 0x74, t)' "$dir/xev.out"
  check "Kivo keeps running" alive "$kivo_pid"
  xkbcomp -w0 "$work/keymap.xkb" "$DISPLAY" 2>/dev/null
}

# Under a window manager, its close does nothing to the dialog while the help box is
# open; once the box is closed, it closes Kivo.
wm_answers() { wmctrl -m >/dev/null 2>&1; }
scene_window_manager() {
  command -v openbox >/dev/null && command -v wmctrl >/dev/null || return 0
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wait_until 10 wm_answers
  list_of "$dir" alpha bravo
  start_kivo "$dir"
  xdotool windowactivate --sync "$(dialog_of "$kivo_pid")" 2>/dev/null
  xdotool key Tab Tab Tab Tab Tab Tab Return   # Help
  check "the help box opens under a window manager" shows "Kivo 1.0 Help"
  wmctrl -F -c "Kivo 1.0"
  sleep 1  # for what must not happen: the dialog closed by then, had the close reached it
  check "the window manager's close leaves the dialog under the help box" alive "$kivo_pid"
  check "and the help box open" test -n "$(xdotool search --onlyvisible --name '^Kivo 1.0 Help$' 2>/dev/null)"
  wmctrl -F -c "Kivo 1.0 Help"
  check "the window manager closes the help box" wait_window_gone "Kivo 1.0 Help"
  wmctrl -F -c "Kivo 1.0"
  check "then it closes Kivo" wait_gone "$kivo_pid"
}

# A maplist.bat that never ends: within seconds a window says that the list is being
# made; Cancel ends the batch with what it started, and Kivo opens without a list.
# Killing Kivo while the batch runs ends the batch too.
all_gone() { local p; [ $# -gt 0 ] || return 1; for p in "$@"; do wait_gone "$p" || return 1; done; }
all_alive() { local p; [ $# -gt 0 ] || return 1; for p in "$@"; do alive "$p" || return 1; done; }
endless_batch() {  # endless_batch FOLDER: a game folder whose batch never ends
  mkdir -p "$1"
  # shellcheck disable=SC2016 # the batch's own text, for its shell to expand
  printf '%s\n' 'echo $$ >>batch.pids' 'sleep 300 &' 'echo $! >>batch.pids' 'wait' >"$1/maplist.bat"
}
both_written() { [ "$(wc -l <"$1/batch.pids" 2>/dev/null)" = 2 ]; }
batch_pids() {  # batch_pids FOLDER: the shell's and its child's ids, once both are written
  wait_until 10 both_written "$1"
  cat "$1/batch.pids" 2>/dev/null
}
scene_endless_batch() {
  endless_batch "$dir"
  start_kivo "$dir"
  local progress batch
  progress=$(wait_window "Kivo: making the map list" 5)
  check "a window says within seconds that the list is being made" test -n "$progress"
  mapfile -t batch < <(batch_pids "$dir")
  check "the batch and the program it started run" all_alive "${batch[@]}"
  xdotool windowfocus --sync "$progress" 2>/dev/null
  xdotool key Return  # the Cancel button has the focus
  check "Cancel closes the window" wait_window_gone "Kivo: making the map list"
  check "Kivo opens without a list" opens "$kivo_pid"
  check "nothing of the cancelled batch is left" all_gone "${batch[@]}"
  check "no list was made" test ! -e "$dir/maplistdf.txt"
}
scene_killed_during_the_batch() {
  endless_batch "$dir"
  start_kivo "$dir"
  check "the window shows again" shows "Kivo: making the map list" 5
  local batch
  mapfile -t batch < <(batch_pids "$dir")
  kill -KILL "$kivo_pid"
  check "killing Kivo ends the batch and what it started" all_gone "${batch[@]}"
}

# Without a display: one line on standard error and a failing status, not a crash.
scene_no_display() {
  list_of "$dir" alpha
  local said status
  said=$(cd "$dir" && env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$kivo" 2>&1 >/dev/null)
  status=$?
  check "no display: a non-zero status" test "$status" -ne 0 -a "$status" -lt 128
  check "no display: one line that says so" test "$(printf '%s\n' "$said" | wc -l)" -eq 1 -a -n "$said"
}

# maplist.bat made no list: a message box says why (the last line the batch wrote on its
# standard error), and Ctrl+C copies the box as on Windows. A game folder the player may not
# write to (root writes everywhere: Kivo then runs as "nobody"), and a batch that fails with a
# reason of its own; the shipped batch saved with CR LF line ends still makes the list.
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
  wait_until 5 clipboard_changed
  clipboard clipboard
}
says() { case "$1" in *"$2"*) return 0 ;; esac; echo "--- the box said: $1" >&2; return 1; }
scene_read_only_folder() {
  local player=() text
  [ "$(id -u)" = 0 ] && player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
  pk3_game "$dir" cpm22 run01
  chmod -R a+rX "$dir" && chmod 555 "$dir"
  (cd "$dir" && HOME="$dir" XDG_DATA_HOME="" exec "${player[@]}" "$kivo") 2>>"$err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  kivos+=("$kivo_pid")
  text=$(box_text)
  check "a read-only game folder: the box says that maplist.bat made no list" \
    says "$text" "maplist.bat made no map list (maplistdf.txt):"
  check "and why, in kivo-maplist's words" says "$text" "cannot make a new map list beside"
  check "which end in the system's reason" says "$text" "Permission denied"
  check "Kivo's standard error has the batch's line too" grep -q "Permission denied" "$err"
  xdotool key Return  # OK has the focus
  check "OK closes the box" wait_until 10 no_box
  check "then the dialog opens" opens "$kivo_pid"
  chmod 755 "$dir"
}
scene_failing_batch() {
  printf '%s\n' 'echo "checking the game folder..." >&2' 'echo "no baseq3 or defrag folder here" >&2' 'exit 1' \
    >"$dir/maplist.bat"
  start_kivo "$dir"
  local text box X Y WIDTH HEIGHT
  text=$(box_text)
  check "a failing batch: the box gives its last line" \
    test "$text" = "$(printf -- '---------------------------\nKivo\n---------------------------\nmaplist.bat made no map list (maplistdf.txt):\n\nno baseq3 or defrag folder here\n---------------------------\nOK   \n---------------------------')"
  # The mouse as well: a click on OK.
  box=$(shown_box)
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1
  check "a click on OK closes the box" wait_until 10 no_box
  check "the chooser says that there is no list" opens "$kivo_pid"
}
scene_crlf_batch() {
  pk3_game "$dir" cpm22 run01
  sed 's/$/\r/' "$build/maplist.bat" >"$dir/maplist.bat"
  HOME="$dir" XDG_DATA_HOME="" start_kivo "$dir"
  check "maplist.bat saved with CR LF: Kivo opens on the list it made" opens "$kivo_pid"
  check "with the maps of the archive" test "$(cat "$dir/maplistdf.txt" 2>/dev/null)" = "$(printf 'maps/cpm22.bsp\nmaps/run01.bsp')"
  check "and no box" no_box
}

# Show the map: the map's texts, as a screen reader reads them, and the best time of the
# physics clicked with the mouse; its levelshot is in the archive kivo-maplist read.
reads() {  # reads "ROLE|TEXT": true while a control of Kivo's shows that text
  /usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null | grep -qF "$1|"
}
not_said() { ! grep -q "$1" "$err"; }  # not_said WORD: Kivo's standard error holds no such word
click_control() {  # click_control "ROLE|TEXT": a real click in its middle
  local x y width height rest
  read -r x y width height rest < <(/usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null | grep -F "$1|" | head -n 1)
  xdotool mousemove --sync $((x + width / 2)) $((y + height / 2)) click 1
}
scene_show_map() {
  local -x DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
  local archive="$dir.archive"
  screen_reader
  mkdir -p "$dir/defrag/demos" "$archive/maps" "$archive/scripts" "$archive/levelshots"
  printf 'x' >"$archive/maps/alpha.bsp"
  printf '{ map "alpha" longname "^1Alpha ^7Run" author "^2me" style "run" vq3 "1" cpm "1" }\n' >"$archive/scripts/alpha.defi"
  convert -size 64x32 xc:red "$archive/levelshots/alpha.jpg"
  (cd "$archive" && zip -q -r "$dir/defrag/maps.pk3" maps scripts levelshots)
  rm -rf "$archive"
  : >"$dir/defrag/demos/alpha[df.cpm]00.12.345(me).dm_68"
  "$build/kivo-maplist" "$dir" >/dev/null 2>>"$err"
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_kivo "$dir" --show-map --player me
  check "Show the map: a screen reader reads the map's long name and author" wait_until 20 reads "label|Alpha Run, by me"
  check "its style and physics" reads "label|Style: run, physics: VQ3 and CPM"
  check "and the best time in the physics selected" reads "label|Your best time in VQ3: not finished"
  click_control "radio button|CPM"
  check "a click on CPM: the best time in CPM" wait_until 10 reads "label|Your best time in CPM: 0:12.345"
  check "the levelshot read: nothing said of it on standard error" not_said levelshot
}

# KIVO_E2E_SCENES names the scenes to run, all by default.
for name in ${KIVO_E2E_SCENES:-first_start two_copies start_map keys batch_makes_the_list menu_hint latin1 no_key_for_s \
  window_manager endless_batch killed_during_the_batch no_display read_only_folder failing_batch crlf_batch show_map}; do
  scene "$name"
done
finish e2e
