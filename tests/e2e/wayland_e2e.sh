#!/usr/bin/env bash
# Kivo on a Wayland desktop, headless: KDE's compositor on a virtual screen with
# XWayland, the desktop portal and KDE's global shortcuts on a D-Bus of their own.
# Kivo starts before the portal can (it falls back to the X11 grab), the portal
# starts, and Kivo asks it; KDE's shortcut file gives Ctrl+Alt+S to another action
# at first, so Kivo has no key yet until the player frees it. Then a native
# Wayland window has the focus; the key goes into the compositor as a keyboard's
# would, and the native window pastes the new pick. Then, on a bus without the
# portal, Kivo falls back to the X11 grab. Everything runs in a process namespace
# of its own, so nothing the desktop started outlives the test.
#   wayland_e2e.sh BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/../check.sh"

if [ -z "${KIVO_WAYLAND_INSIDE:-}" ]; then
  begin_test "${1:-$KIVO_BUILD}"
  # Debian gives kwin_wayland a file capability (for more open files) that this
  # machine's bounding set lacks, so exec of it fails; a copy carries none.
  cp /usr/bin/kwin_wayland "$work/kwin_wayland"
  mkdir -m 700 "$work/runtime"
  mkdir -p "$work/home/.config" "$work/services"
  # KWin's "Kill Window" holds Ctrl+Alt+S, as a player may have set it.
  printf '[kwin]\nKill Window=Ctrl+Alt+S,Meta+Ctrl+Esc,Kill Window\n' >"$work/home/.config/kglobalshortcutsrc"
  # The bus starts every service of the system but the portal, until the test lets it.
  for f in /usr/share/dbus-1/services/*.service; do
    [ "$(basename "$f")" = org.freedesktop.portal.Desktop.service ] || ln -s "$f" "$work/services/"
  done
  cat >"$work/session.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
  # --kill-child: the namespace ends with the test, and with it every process the desktop started.
  KIVO_WAYLAND_INSIDE=1 KIVO_WORK=$work KIVO_BUILD=$build HOME=$work/home XDG_RUNTIME_DIR=$work/runtime \
      XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KDE_FULL_SESSION=true \
    XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    timeout 300 unshare --pid --fork --kill-child --mount-proc \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM dbus-run-session --config-file="$work/session.conf" -- \
    "$work/kwin_wayland" --virtual --xwayland --no-lockscreen --socket kivo-wayland \
    --exit-with-session "$here/wayland_e2e.sh" >"$work/desktop.log" 2>&1
  status=$?
  cat "$work/test.log" 2>/dev/null
  if ! grep -q '^wayland_e2e: ' "$work/test.log" 2>/dev/null; then
    echo "wayland_e2e: the desktop did not run the test (status $status); its log:" >&2
    tail -40 "$work/desktop.log" >&2
    exit 1
  fi
  exit "$status"
fi

# ---- Inside the desktop (kwin_wayland runs this with WAYLAND_DISPLAY and DISPLAY set) ----
build=$KIVO_BUILD
work=$KIVO_WORK
exec >"$work/test.log" 2>&1  # the desktop keeps its session's output to itself
# Services that D-Bus starts (the portals) need the desktop's displays too.
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_RUNTIME_DIR

source "$here/wayland_game.sh"
map_on_wayland_clipboard() { in_list "$(wayland_clipboard)"; }
map_on_x11_clipboard() { in_list "$(x11_clipboard)"; }
# The native window pastes (Ctrl+V) what the desktop's clipboard holds.
window_pastes_pick() {
  local pick
  pick=$(wayland_clipboard)
  in_list "$pick" && "$build/wl_keys" ctrl+v && wait_until 2 grep -qF "[$pick]" "$typed"
}
typed=$work/typed
pids=()
start_kivo() {  # start_kivo NAME [VAR=VALUE...]: Kivo in the game folder, its standard error in NAME.err
  local name=$1
  shift
  (cd "$game" && exec env "$@" "$build/kivo") 2>"$work/$name.err" &
  kivo=$!
  pids+=("$kivo")
}
on_first_failure() {
  echo "--- Kivo said:"; cat "$work"/kivo*.err 2>/dev/null
  echo "--- the native window got: $(cat "$typed" 2>/dev/null)"
}

# 1. Kivo starts before the portal: it says the hot key works in X11 windows.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
start_kivo kivo QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
first=$kivo
check "without a portal yet, Kivo says the hot key works only in X11 windows" \
  wait_until 30 grep -q 'works only while an X11 window has the focus' "$work/kivo.err"
# The label, read through the accessibility tree as a screen reader would.
label_says() { /usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null | grep -qF "|$1"; }

# The desktop's portal starts (the desktop may start it after Kivo): Kivo asks it. KDE
# gives Kivo no key, Kill Window holding Ctrl+Alt+S; the portal says Ctrl+Alt+S all the same.
ln -s /usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service "$work/services/"
gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.ReloadConfig >/dev/null
gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.StartServiceByName org.freedesktop.portal.Desktop 0 >/dev/null
check "Kivo asks the portal that came later, and says the desktop has no key for it yet" \
  wait_until 30 grep -q 'the desktop has no key for "Pick a random map" yet; set one in its shortcut settings' "$work/kivo.err"
check "Kivo's label says there is no key yet and where to set one" \
  wait_until 20 label_says "No hot key yet: set"

# The player frees Ctrl+Alt+S and gives it to Kivo (as in the desktop's shortcut settings).
accel() { gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel -m "org.kde.KGlobalAccel.$1" "${@:2}" >/dev/null; }
accel setForeignShortcut '["kwin","Kill Window","KWin","Kill Window"]' '[335544347]'  # Meta+Ctrl+Esc
accel setForeignShortcut '["kivo","pick-random-map","kivo","Pick a random map"]' '[201326675]'  # Ctrl+Alt+S
check "Kivo says the desktop gave it Ctrl+Alt+S" \
  wait_until 30 grep -q 'the hot key is Ctrl+Alt+S, a shortcut of the desktop ("Pick a random map")' "$work/kivo.err"
check "Kivo's label promises Ctrl+Alt+S" wait_until 20 label_says "Press CTRL+ALT+S"
check "the desktop's global shortcuts hold Kivo's shortcut" wait_until 10 sh -c \
  "gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel -m org.kde.KGlobalAccel.allComponents | grep -q /component/kivo"
check "Kivo's first pick is on the desktop's clipboard" wait_until 10 map_on_wayland_clipboard

# A second copy runs without the hot key, as under X11, and says so.
start_kivo kivo-second
check "a second copy says another copy holds the hot key" \
  wait_until 30 grep -q 'not available (another copy of Kivo holds it)' "$work/kivo-second.err"

# 2. A native Wayland window takes the focus; keys typed reach it.
QT_QPA_PLATFORM=wayland "$build/focus_window" "$typed" &
pids+=($!)
focused() { "$build/wl_keys" a && grep -q a "$typed" 2>/dev/null; }
check "a native Wayland window has the keyboard" wait_until 20 focused

# 3. Ctrl+Alt+S, pressed in the compositor, is the desktop's: the native window never
# gets it, and each press puts a new pick on both clipboards, which the window pastes;
# the desktop's open descriptors stay as they were.
kwin_fds() { local fds=("/proc/$(pgrep -x kwin_wayland | head -1)/fd"/*); echo "${#fds[@]}"; }
not_a_map_on() { test "$("$1_clipboard")" = "not a map"; }  # not_a_map_on wayland|x11
same_on_both() { local pick; pick=$(wayland_clipboard); in_list "$pick" && test "$(x11_clipboard)" = "$pick"; }
before=$(kwin_fds)
for press in 1 2 3; do
  printf 'not a map' | wl-copy
  wait_until 5 not_a_map_on wayland
  "$build/wl_keys" ctrl+alt+s
  check "press $press: a map is on the desktop's clipboard" wait_until 10 map_on_wayland_clipboard
  check "press $press: the X11 clipboard holds the same map" wait_until 10 same_on_both
  check "press $press: the native window pastes it" wait_until 10 window_pastes_pick
done
after=$(kwin_fds)
check "the desktop's open descriptors did not grow ($before, then $after)" test "$after" -le $((before + 2))
check "the native window never got Ctrl+Alt+S" sh -c "! grep -q 'Ctrl+Alt+S' '$typed'"
check "Kivo runs on" alive "$first"

# 4. The same shortcut triggered through KDE's global-shortcuts service.
printf 'not a map' | wl-copy
wait_until 5 not_a_map_on wayland
gdbus call --session -d org.kde.kglobalaccel -o /component/kivo -m org.kde.kglobalaccel.Component.invokeShortcut \
  pick-random-map >/dev/null
check "the shortcut service's trigger puts a map on the clipboard" wait_until 10 map_on_wayland_clipboard
check "Kivo said each answer of the desktop once" test "$(grep -c 'hot key\|no key' "$work/kivo.err")" -eq 3

# The portal stops (both of its processes, as when the desktop restarts it): Kivo asks
# the next one, which the bus starts, and the key works again.
pkill -f '^/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde'
pkill -f '^/usr/libexec/xdg-desktop-portal$'
bound_twice() { test "$(grep -c 'the hot key is Ctrl+Alt+S, a shortcut of the desktop' "$work/kivo.err")" -eq 2; }
check "Kivo gets the hot key again from the restarted portal" wait_until 30 bound_twice
printf 'not a map' | wl-copy
wait_until 5 not_a_map_on wayland
"$build/wl_keys" ctrl+alt+s
check "after the restart a press puts a map on the clipboard" wait_until 10 map_on_wayland_clipboard

# The first copy ends: the second asks the desktop for the hot key, gets it, and picks.
kill "$first"
wait "$first" 2>/dev/null
check "the second copy asks for the hot key once the first has gone" \
  wait_until 10 grep -q 'the other copy of Kivo has gone: the hot key Ctrl+Alt+S is asked of the desktop' \
  "$work/kivo-second.err"
check "the desktop gives the second copy Ctrl+Alt+S" \
  wait_until 30 grep -q 'the hot key is Ctrl+Alt+S, a shortcut of the desktop' "$work/kivo-second.err"
printf 'not a map' | wl-copy
wait_until 5 not_a_map_on wayland
"$build/wl_keys" ctrl+alt+s
check "a press puts the second copy's pick on the clipboard" wait_until 10 map_on_wayland_clipboard
kill "$kivo"
wait "$kivo" 2>/dev/null

# A map name whose bytes are not UTF-8 reaches a native window as text, and a reader of
# X11's old Latin-1 type as the bytes themselves, as through the X11 selections.
latin=$work/latin
mkdir -p "$latin"
printf 'maps/caf\xe9.bsp\r\n' >"$latin/maplistdf.txt"
(cd "$latin" && exec "$build/kivo") 2>"$work/kivo-latin.err" &
pids+=($!)
latin_pick() { test "$(timeout 2 wl-paste -n -t text/plain\;charset=utf-8 | od -An -tx1 | tr -d ' ')" = 636166c3a9; }
check "the name goes to the desktop's clipboard as UTF-8 text" wait_until 20 latin_pick
check "the Latin-1 type gives the name's own bytes" \
  test "$(timeout 2 wl-paste -n -t STRING | od -An -tx1 | tr -d ' ')" = 636166e9
kill "${pids[-1]}"

# 5. Without the portal (a bus with no services): Kivo says so once and grabs the key
# on X11, where it works while an X11 window has the focus.
cat >"$work/bare-bus.conf" <<'EOF'
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
bare=$(dbus-daemon --config-file="$work/bare-bus.conf" --print-address --fork --print-pid | head -1)
start_kivo kivo-bare DBUS_SESSION_BUS_ADDRESS="$bare"
check "without a portal Kivo says the hot key works only in X11 windows" \
  wait_until 30 grep -q 'works only while an X11 window has the focus' "$work/kivo-bare.err"
check "Kivo's dialog (an X11 window) has the focus" wait_until 10 sh -c \
  'xdotool getactivewindow getwindowname 2>/dev/null | grep -q Kivo'
printf 'not a map' | xclip -selection clipboard
wait_until 5 not_a_map_on x11
xdotool key --clearmodifiers ctrl+alt+s
check "the X11 grab puts a map on the clipboard" wait_until 10 map_on_x11_clipboard
check "Kivo said it once" test "$(grep -c 'hot key' "$work/kivo-bare.err")" -eq 1

kill "${pids[@]}" 2>/dev/null
finish wayland_e2e
