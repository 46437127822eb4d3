#!/usr/bin/env bash
# "Choose the game..." on build/linux/kivo as a player meets it on X11, with Qt's own file
# chooser typed into: Start Map with no game Kivo finds offers to choose it, a file that
# is no program is refused and the chooser opens again, the game chosen starts on the
# selected map and is in the settings file; the next start runs it at once, and the
# window menu's entry chooses another.
# Usage: choose_game_e2e.sh BUILD_DIR; needs DISPLAY. 77: an engine is installed where
# Kivo finds one by itself, so no start can go without a game.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
show_on_failure "kivo's standard error" "$work/kivo.err"

for installed in /usr/lib/ioquake3/ioquake3 /var/lib/flatpak/exports/bin/org.ioquake3.ioquake3; do
  [ -e "$installed" ] && { echo "choose_game_e2e: skipped, $installed is installed"; exit 77; }
done

game="$work/game"
engines="$work/my games/oDFe"  # a blank in the path, typed as it is
mkdir -p "$game" "$engines" "$work/home"
printf 'maps/run01.bsp\r\n' >"$game/maplistdf.txt"
cp "$build/quake3" "$engines/oDFe.x64"
cp "$build/quake3" "$engines/other.x64"
printf 'not a program\n' >"$engines/readme.txt"
settings=$XDG_CONFIG_HOME/kivo/settings
log=$game/quake3-standin.log

open_kivo() {  # Kivo in the game folder, with no game along its search path; sets kivo_pid and dialog
  (cd "$game" && HOME="$work/home" PATH=/nowhere exec "$kivo") 2>>"$work/kivo.err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  dialog=""
  check "the dialog opens" wait_until 30 find_window "$kivo_pid"
  dialog=$window
}
end_kivo() {
  kill "$kivo_pid"
  wait_until 10 gone "$kivo_pid"
}
# The window of Kivo's named NAME, other than the dialog; sets shown.
kivo_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$kivo_pid" --name "^$1\$" 2>/dev/null); do
    [ "$id" != "$dialog" ] && { shown=$id; return 0; }
  done
  return 1
}
press_on() {  # press_on NAME KEY...: the keys on Kivo's window of that name, once it shows
  local shown=""
  check "the window \"$1\" shows" wait_until 10 kivo_window "$1"
  [ -n "$shown" ] || return
  xdotool windowfocus --sync "$shown" 2>/dev/null
  xdotool key "${@:2}"
}
chooser_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! xdotool search --onlyvisible --pid "$kivo_pid" 2>/dev/null | grep -qx "$1"; }
choose() {  # choose PATH: typed into the file chooser, with Enter
  local shown=""
  check "the file chooser shows" wait_until 10 kivo_window "Choose the game's program"
  [ -n "$shown" ] || return
  xdotool windowfocus --sync "$shown" 2>/dev/null
  xdotool type --delay 10 "$1"
  # Enter once the chooser has taken in every key: its name field, copied, is the path
  # (on a busy machine an Enter in the middle of its completing meets a half-read folder).
  check "the path is in the chooser's name field" wait_until 10 typed "$1"
  xdotool key Return
  check "the file chooser closes" wait_until 10 chooser_gone "$shown"
}
typed() {  # typed PATH: the focused field's text, selected and copied, is PATH
  xdotool key ctrl+a ctrl+c
  [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]
}
start_map() {  # Start Map, the control that has the focus at the start, with a real key
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Return
}
runs() { grep -c '^end' "$log" 2>/dev/null; }
ran() { [ "$(runs)" = "$1" ]; }
last_program() { grep '^argv0 ' "$log" | tail -n 1 | cut -d' ' -f2-; }
no_box() { ! kivo_window kivo && ! kivo_window Kivo; }

open_kivo
check "nothing chosen: no settings are written" test ! -e "$XDG_CONFIG_HOME"
start_map
# The box says why no game started and asks to choose it: Yes is its first button.
press_on Kivo Return
choose "$engines/readme.txt"
press_on kivo Return  # the file is refused, said in a box
check "nothing starts from a file that is no program" test ! -e "$log"
check "nothing is remembered meanwhile" test ! -e "$XDG_CONFIG_HOME/kivo"
choose "$engines/oDFe.x64"
check "the game chosen starts" wait_until 20 ran 1
check "it is the program chosen" test "$(last_program)" = "$engines/oDFe.x64"
check "on the selected map" grep -qx 'arg run01' "$log"
check "the choice is in the settings file" grep -qxF "Game=$engines/oDFe.x64" "$settings"

end_kivo
open_kivo
start_map
check "the next start: Start Map runs the game chosen" wait_until 20 ran 2
check "it is the program chosen before" test "$(last_program)" = "$engines/oDFe.x64"
check "no box asks for a game" no_box

# The window menu's "Choose the game...", the second entry of the group above the last.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --sync $((X + 6)) $((Y + 6)) click 3
shown=""
check "a right click on the dialog opens its window menu" wait_until 10 sh -c \
  "xdotool search --onlyvisible --pid $kivo_pid 2>/dev/null | grep -qvx $dialog"
menu=$(xdotool search --onlyvisible --pid "$kivo_pid" 2>/dev/null | grep -vx "$dialog" | tail -n 1)
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + $(menu_group_y "$menu" 4 2 2))) click 1
choose "$engines/other.x64"
check "the other choice is remembered" wait_until 10 grep -qxF "Game=$engines/other.x64" "$settings"
start_map
check "Start Map runs the other game" wait_until 20 ran 3
check "it is the other program" test "$(last_program)" = "$engines/other.x64"

finish choose_game_e2e
