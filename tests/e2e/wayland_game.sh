# Sourced by the Wayland tests (after check.sh, with $work set): a game folder of
# 26 maps (a pick equals the map shown one time in 26), and the clipboards read as
# a player's tools read them.
# shellcheck shell=bash
maps="alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november oscar papa quebec"
maps="$maps romeo sierra tango uniform victor whiskey xray yankee zulu"
game=${work:?}/game
mkdir -p "$game"
for m in $maps; do printf 'maps/%s.bsp\r\n' "$m"; done >"$game/maplistdf.txt"
in_list() { [ -n "$1" ] && [[ " $maps " == *" $1 "* ]]; }
wayland_clipboard() { timeout 5 wl-paste --no-newline 2>/dev/null; }
x11_clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
