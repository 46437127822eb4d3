#!/usr/bin/env bash
# The hot key through the desktop's portal while KDE's shortcut service hangs: on a
# session bus of the test's own, a stand-in portal (stand_in_portal) gives Kivo its
# shortcut, and a stand-in shortcut service that Kivo then asks which key is its own
# never answers. While Kivo waits for that answer, its window takes a real click
# (Generate Map) and picks at once, before Kivo gives up waiting; then the portal's
# shortcut picks. Kivo takes the desktop for a Wayland one (WAYLAND_DISPLAY) and
# shows its window on X11, as under XWayland.
# Usage: shortcut_service_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
show_on_failure "kivo said" "$work/kivo.err"
show_on_failure "the portal" "$work/portal.out"

game="$work/game"
mkdir -p "$game"
list_of() { printf 'maps/%s.bsp\r\n' "$1" >"$game/list.new" && mv "$game/list.new" "$game/maplistdf.txt"; }
both_hold() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && [ "$(xclip -o -selection primary 2>/dev/null)" = "$1" ]; }

# A bus of its own that starts no service: only the stand-ins answer on it.
{ read -r bus; read -r bus_pid; } < <(dbus-daemon --config-file="$here/private_bus.conf" --fork --print-address=1 --print-pid=1)
pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS=$bus
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
# The accessibility bus, for the places of the dialog's buttons, read as a screen reader would.
start_accessibility_bus

mkfifo "$work/portal.in"
"$build/stand_in_portal" <"$work/portal.in" >"$work/portal.out" 2>&1 &
pids+=($!)
exec 7>"$work/portal.in"
check "the stand-in portal and shortcut service hold their names" wait_until 10 grep -qx ready "$work/portal.out"

list_of map0
(cd "$game" && WAYLAND_DISPLAY=kivo-test-none QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  exec "$build/kivo") 2>"$work/kivo.err" &
kivo=$!
pids+=("$kivo")
check "Kivo's window is mapped" wait_until 30 find_window "$kivo"
check "Kivo asks the portal for its session" wait_until 10 grep -q '^session ' "$work/portal.out"
at=()
generate_at() {  # sets at: the middle of Generate Map on the screen, x and y
  local x y w h
  read -r x y w h < <(/usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null |
    awk -F'|' '$2 == "Generate Map" {split($1, a, " "); print a[1], a[2], a[3], a[4]; exit}')
  [ -n "${h:-}" ] && at=($((x + w / 2)) $((y + h / 2)))
}
check "Generate Map is found on the screen" wait_until 20 generate_at

# The portal answers; Kivo asks the shortcut service which key is its, which never says.
echo answer >&7
check "Kivo asks KDE's shortcut service" wait_until 10 grep -q '^asked kde ' "$work/portal.out"
list_of map1
xdotool mousemove --sync "${at[@]}" click 1
check "the click picks while the service's answer is pending" wait_until 10 both_hold map1
check "... before Kivo gave up waiting for it" sh -c "! grep -q 'the hot key is' '$work/kivo.err'"
check "Kivo then takes the portal's word: Ctrl+Alt+S" \
  wait_until 20 grep -q 'the hot key is Ctrl+Alt+S, a shortcut of the desktop' "$work/kivo.err"

# The player presses the key: the desktop runs the shortcut.
list_of map2
echo activate >&7
check "the portal's shortcut picks" wait_until 10 both_hold map2
check "Kivo runs on" alive "$kivo"
finish shortcut_service_e2e
