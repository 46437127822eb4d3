#!/usr/bin/env bash
# "New maps only" on build/linux/kivo as a player meets it on X11: turned on by a
# real click in the dialog's context menu (the window menu), then the hot key,
# pressed while another window has the focus, never gives a map the player
# finished in VQ3 nor the same map twice within a round; the choice stays for the
# next start, in the settings file.
# Usage: new_maps_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
show_on_failure "kivo's standard error" "$work/kivo.err"

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1; }
in_list() { case " $2 " in *" $1 "*) return 0 ;; esac; return 1; }

# Twelve maps; the player "me" (named in the per-user folder's configuration) finished
# four in VQ3, one only in CPM; another player's record does not count.
game="$work/game"
mkdir -p "$game/defrag/demos" "$work/home/.q3a/baseq3"
for m in m00 m01 m02 m03 m04 m05 m06 m07 m08 m09 m10 m11; do printf 'maps/%s.bsp\r\n' "$m"; done >"$game/maplistdf.txt"
for d in 'm00[df.vq3]00.10.000(me)' 'm01[mdf.vq3]00.10.000(me.de)' 'm02_df.vq3_00.10.000_me_' \
  'm03[df.cpm]00.10.000(me)' 'm04[df.vq3]00.10.000(someone)'; do
  : >"$game/defrag/demos/$d.dm_68"
done
mkdir -p "$work/home/.q3a/defrag/demos"
: >"$work/home/.q3a/defrag/demos/m05[df.vq3]00.10.000(me).dm_68"
printf 'seta name "^1m^7e"\n' >"$work/home/.q3a/baseq3/q3config.cfg"
finished="m00 m01 m02 m05"
unfinished="m03 m04 m06 m07 m08 m09 m10 m11"

settings=$XDG_CONFIG_HOME/kivo/settings
# open_kivo WHAT [OPTION]: Kivo started in the game folder, its first pick on the clipboard.
open_kivo() {
  set_clipboard sentinel
  (cd "$game" && HOME="$work/home" XDG_DATA_HOME="" exec "$build/kivo" "${@:2}") 2>>"$work/kivo.err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  check "$1: the dialog opens" wait_until 30 find_window "$kivo_pid"
  dialog=$window
  wait_until 10 test "$(clipboard)" != sentinel
}
end_kivo() {
  kill "$kivo_pid"
  wait_until 10 gone "$kivo_pid"
}
open_kivo "nothing chosen"
check "nothing chosen: no settings are written" test ! -e "$XDG_CONFIG_HOME"


# Picks that are all unfinished maps and all different.
new_and_once() {
  local picks=$1 seen=" " p
  for p in $picks; do
    in_list "$p" "$unfinished" || { echo "picked $p, finished or not listed" >&2; return 1; }
    case "$seen" in *" $p "*) echo "picked $p twice in a round" >&2; return 1 ;; esac
    seen="$seen$p "
  done
  [ "$(echo "$picks" | wc -w)" -eq 8 ]
}

# The context menu's last entry, "New maps only", clicked with the mouse: the menu is
# the window of Kivo's that shows up beside the dialog.
menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$kivo_pid" 2>/dev/null); do
    [ "$id" != "$dialog" ] && { menu=$id; return 0; }
  done
  return 1
}
click_new_maps_only() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 12)) click 3
  check "the context menu opens" wait_until 10 menu_window
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 14)) click 1
  check "the context menu closes on the click" wait_until 10 sh -c "! xdotool search --onlyvisible --pid $kivo_pid 2>/dev/null | grep -qv '^$dialog\$'"
}

start_other
wait_until 10 focus_other

# On by a click: eight picks all unfinished and different would be a chance of less
# than one in a thousand without the mode.
click_new_maps_only
wait_until 10 focus_other
picks=$(press_hot_key 8)
check "New maps only on: eight hot-key picks are the eight unfinished maps, each once (${picks//$'\n'/ })" new_and_once "$picks"
picks=$(press_hot_key 8)
check "then a new round: again each once (${picks//$'\n'/ })" new_and_once "$picks"

check "the choice is in the settings file" grep -qx NewMapsOnly=1 "$settings"

# Started again without the option: on as the menu left it, the pick at start-up the
# first of the round.
end_kivo
open_kivo "remembered"
first=$(clipboard)
wait_until 10 focus_other
picks="$first $(press_hot_key 7)"
check "remembered: the start-up pick and seven hot-key picks are the eight unfinished maps (${picks//$'\n'/ })" \
  new_and_once "$picks"

# A second click turns it off again: the finished maps come back.
click_new_maps_only
wait_until 10 focus_other
picks=$(press_hot_key 24)
any_finished() { local p; for p in $1; do in_list "$p" "$finished" && return 0; done; return 1; }
check "New maps only off: the finished maps are picked again (${picks//$'\n'/ })" any_finished "$picks"
check "turned off, it is remembered off" grep -qx NewMapsOnly=0 "$settings"

# --new-maps-only: on from the start whatever was remembered (the demos read while the
# window is being made), the pick at start-up the first of the round.
end_kivo
open_kivo "--new-maps-only" --new-maps-only
first=$(clipboard)
wait_until 10 focus_other
picks="$first $(press_hot_key 7)"
check "--new-maps-only: the start-up pick and seven hot-key picks are the eight unfinished maps (${picks//$'\n'/ })" \
  new_and_once "$picks"
check "--new-maps-only changes no choice" grep -qx NewMapsOnly=0 "$settings"

finish new_maps_e2e
