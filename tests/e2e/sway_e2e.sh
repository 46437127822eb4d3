#!/usr/bin/env bash
# Kivo on a wlroots desktop, headless: sway with XWayland, which offers the
# clipboard-manager protocol (data control) and no global-shortcuts portal. Each
# pick, by the hot key and by Generate Map, must reach the X11 clipboard and the
# desktop's own once, a native Wayland window must paste it, and sway's open
# descriptors must not grow (Kivo and XWayland both offering the same text made
# sway open pipes by the thousand). sway refuses to run as root: it runs as a
# user of this test's own, in a process namespace of its own.
#   sway_e2e.sh BUILD_DIR
set -uo pipefail
user="kivo-sway"

if [ -z "${KIVO_SWAY_INSIDE:-}" ]; then
  source "$(dirname "$0")/../check.sh"
  if [ "$(id -u)" -ne 0 ]; then
    echo "sway_e2e: needs root, to run sway as a user of its own; skipped"
    exit 77
  fi
  id "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" || exit 1
  begin_test "${1:-$KIVO_BUILD}"
  chmod 755 "$work"
  # The user may not reach the build folder: the programs and the test go to a folder of its own.
  cp "$build/kivo" "$build/focus_window" "$build/wl_keyboard" "$build/grab_game" "$here/sway_e2e.sh" \
    "$here/wayland_game.sh" "$here/../check.sh" "$work/"
  mkdir -m 700 "$work/runtime" "$work/home"
  cat >"$work/config" <<EOF
xwayland enable
output HEADLESS-1 resolution 1280x800
exec env KIVO_SWAY_INSIDE=1 KIVO_WORK=$work bash $work/sway_e2e.sh
EOF
  chown -R "$user" "$work"
  # --kill-child: the namespace ends with the test, and with it everything sway started.
  timeout 300 unshare --pid --fork --kill-child --mount-proc \
    setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    dbus-run-session -- sway -c "$work/config" >"$work/desktop.log" 2>&1
  status=$?
  cat "$work/test.log" 2>/dev/null
  if ! grep -q '^sway_e2e: ' "$work/test.log" 2>/dev/null; then
    echo "sway_e2e: the desktop did not run the test (status $status); its log:" >&2
    tail -40 "$work/desktop.log" >&2
    exit 1
  fi
  grep -q '^sway_e2e: .* 0 failed' "$work/test.log"
  exit
fi

# ---- Inside sway (it runs this with WAYLAND_DISPLAY and DISPLAY set) ----
work=$KIVO_WORK
exec >"$work/test.log" 2>&1
# shellcheck source-path=SCRIPTDIR source=../check.sh disable=SC1091 # followed with shellcheck -x
source "$work/check.sh"
trap 'swaymsg exit >/dev/null 2>&1' EXIT

# shellcheck source=wayland_game.sh disable=SC1091 # followed with shellcheck -x
source "$work/wayland_game.sh"
wayland_primary() { timeout 5 wl-paste --primary --no-newline 2>/dev/null; }
x11_primary() { timeout 5 xclip -o 2>/dev/null; }
sway_fds() { find "/proc/$(pgrep -x sway | head -1)/fd" -mindepth 1 -maxdepth 1 | wc -l; }
typed=$work/typed
changes=$work/changes
# The desktop's keyboard, a US one, there from the start to the end as a player's is.
printf 'xkb_keymap { xkb_keycodes { include "evdev+aliases(qwerty)" }; xkb_types { include "complete" };
  xkb_compat { include "complete" }; xkb_symbols { include "pc+us+inet(evdev)" }; };' |
  xkbcomp -w 0 -xkb - "$work/us.xkb"
mkfifo "$work/keys"
"$work/wl_keyboard" "$work/us.xkb" <"$work/keys" &
exec 7>"$work/keys"
trap '' PIPE  # a keyboard that has gone fails the checks, not this script
press() { echo "$1" >&7; }  # press CHORD: to the window with the desktop's focus
has_keyboard() { swaymsg -t get_inputs | grep -q '"type": "keyboard"'; }
check "the desktop has the test's keyboard" wait_until 10 has_keyboard

on_first_failure() {
  echo "--- Kivo said:"; cat "$work/kivo.err"
  echo "--- sway's open descriptors: $(sway_fds); its log:"; tail -5 "$work/desktop.log" 2>/dev/null
  echo "--- the native window got: $(tail -c 300 "$typed" 2>/dev/null)"
  echo "--- the desktop's clipboard: [$(wayland_clipboard)], X11's: [$(x11_clipboard)]"
  echo "--- focused: $(swaymsg -t get_tree 2>/dev/null | jq -c '.. | objects | select(.focused? == true) | {name, app_id, shell}')"
  echo "--- seat: $(swaymsg -t get_inputs 2>/dev/null | jq -c '[.[] | {identifier, type}]')"
  echo "--- X11 focus: $(xdotool getwindowfocus getwindowname 2>/dev/null); Kivo's windows:" \
    "$(xdotool search --onlyvisible --pid "$kivo" 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | tr '\n' '|')"
}

# Every opening of a file of the game folder: each pick reads the list once or more, as
# often as the pick at start did, so that two picks of one press count although they
# copy the same name.
# shellcheck disable=SC2154 # the game folder of wayland_game.sh
"$work/grab_game" watch "$game" >"$work/watch.out" 2>&1 &
watch=$!
check "the game folder is watched" wait_until 10 grep -q '^ready$' "$work/watch.out"

(cd "$game" && exec "$work/kivo") 2>"$work/kivo.err" &
kivo=$!
check "Kivo, without a portal, says the hot key works in X11 windows" \
  wait_until 30 grep -q 'works only while an X11 window has the focus' "$work/kivo.err"
kivo_focused() { xdotool getwindowfocus getwindowname 2>/dev/null | grep -q 'Kivo 1.0'; }
check "Kivo's dialog (an X11 window) has the focus" wait_until 20 kivo_focused
# Every change of the desktop's clipboard, one line each with the text it then held:
# a change comes some time after it happened, and only the pick's own are the pick's.
wl-paste --watch sh -c "{ cat; echo; } >>'$changes'" &
watcher=$!
wait_until 10 test -s "$changes"

# A native Wayland window, which pastes (Ctrl+V) what the desktop's clipboard holds.
QT_QPA_PLATFORM=wayland "$work/focus_window" "$typed" &
native=$!
typed_count() { tr -cd a 2>/dev/null <"$typed" | wc -c; }
more_typed() { [ "$(typed_count)" -gt "$1" ]; }
# The native window has the keyboard once an "a" typed now reaches it.
native_focused() {
  local before
  before=$(typed_count)
  press a && wait_until 2 more_typed "$before"
}
check "a native Wayland window has the keyboard" wait_until 40 native_focused
swaymsg '[class=".*"] focus' >/dev/null  # back to Kivo's dialog, sway's only X11 window
check "Kivo's dialog has the focus again" wait_until 20 kivo_focused
before=$(sway_fds)
per_pick=$(reads)
check "the pick at start read the list" test "${per_pick:-0}" -gt 0

# The table: each way to pick, then the native window pastes it. sway gives Kivo no
# hot key while a native window has the focus (no portal, and X11 sees no key then).
# Before each press the list names one new map: a lost press leaves the map before it
# on the clipboard, a press that picks twice shows in the reads of the list.
maps_drawn=0
on_x11_clipboard() { test "$(x11_clipboard)" = "$1"; }
pick_and_check() {  # pick_and_check WHAT COMMAND...: one pick by the keys the command presses
  local what=$1 old pick seen reads_before
  shift
  old=$(x11_clipboard)
  maps_drawn=$((maps_drawn + 1))
  pick=pick$maps_drawn
  printf 'maps/%s.bsp\r\n' "$pick" >"$game/list.new" && mv "$game/list.new" "$game/maplistdf.txt"
  : >"$changes"
  reads_before=$(reads)
  "$@"
  check "$what: one press puts the new map on the X11 clipboard ($old before, [$(x11_clipboard)] now)" \
    wait_until 10 on_x11_clipboard "$pick"
  check "$what: the desktop's clipboard holds it" wait_until 10 sh -c "test \"\$(timeout 5 wl-paste -n)\" = '$pick'"
  check "$what: both primary selections hold it" \
    sh -c "test \"\$(timeout 5 wl-paste -p -n)\" = '$pick' && test \"\$(timeout 5 xclip -o)\" = '$pick'"
  # XWayland's offer of an X11 owner's text reads it anew: a new pick by the same owner
  # may show as no change at all, but never as more than one.
  seen=$(grep -cxF "$pick" "$changes")
  check "$what: the desktop's clipboard changed at most once for the pick ($seen)" test "$seen" -le 1
  swaymsg '[app_id=".*"] focus' >/dev/null  # the native window: only those have an app id
  wait_until 10 native_focused
  pasted() { grep -qF "[$pick]" "$typed" || { press ctrl+v && wait_until 3 grep -qF "[$pick]" "$typed"; }; }
  check "$what: the native window pastes it" wait_until 15 pasted
  swaymsg '[class=".*"] focus' >/dev/null
  wait_until 20 kivo_focused
  local read_now
  read_now=$(reads)
  check "$what: one pick, as many reads of the list as the pick at start ($per_pick): $((read_now - reads_before))" \
    test "$((read_now - reads_before))" -eq "$per_pick"
}
# Each round sets XWayland's keyboard map anew, the second one Dvorak, where S is
# another key: Kivo must follow the new map. Before it, a Russian map, where no key
# makes S: the hot key is lost, and must come back with the next map that has S.
layouts=("" us "us -variant dvorak" us)
lost_count() { grep -c 'is lost with the new keyboard map' "$work/kivo.err"; }
lost_more() { test "$(lost_count)" -gt "$1"; }  # run anew at each try of a wait
hot_key() {  # hot_key ROUND
  if [ "$1" = 2 ]; then
    local lost
    lost=$(lost_count)
    setxkbmap ru >/dev/null  # not its warning that XWayland may change the map again
    check "with a map without S, Kivo says the hot key is lost" wait_until 10 lost_more "$lost"
  fi
  local layout
  read -ra layout <<<"${layouts[$1]}"
  setxkbmap "${layout[@]}" >/dev/null
  pick_and_check "round $1 (${layouts[$1]}), the hot key" to_kivo ctrl+alt+s
}
to_kivo() { xdotool key --clearmodifiers "$@"; }  # to_kivo KEYS: to Kivo's dialog, which has the focus
hot_key 1
# Enter, not Space, presses the focused button: this XWayland sends each key's press
# after a release of the same key at the same time, which Qt reads as a key held
# down and repeating when both are waiting, and a button takes no repeated Space.
# Start Map has the focus at first; Tab reaches Generate Map, once: a press again must
# not take the focus on past it.
xdotool key --clearmodifiers Tab
pick_and_check "round 1, Generate Map" to_kivo Return
for round in 2 3; do
  hot_key $round
  pick_and_check "round $round, Generate Map" to_kivo Return  # Generate Map keeps the focus
done
# The player's own binding in sway runs kivo --next, with the runtime folder and the
# display Kivo has, while the native window has the focus, which keeps it.
cat >"$work/next.sh" <<EOF
#!/bin/sh
XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' DISPLAY='$DISPLAY' '$work/kivo' --next 2>>'$work/next.err'
echo \$? >>'$work/next.status'
EOF
chmod +x "$work/next.sh"
swaymsg "bindsym Ctrl+Mod1+n exec $work/next.sh" >/dev/null
from_native() {  # from_native CHORD: pressed while the native window has the focus
  swaymsg '[app_id=".*"] focus' >/dev/null
  wait_until 10 native_focused && press "$1"
}
pick_and_check "kivo --next, bound in sway" from_native ctrl+alt+n
check "kivo --next exited 0 each time, silent ($(tr '\n' ' ' <"$work/next.status" 2>/dev/null))" \
  sh -c "test -s '$work/next.status' && ! grep -qv '^0\$' '$work/next.status' && ! test -s '$work/next.err'"
after=$(sway_fds)
check "sway's open descriptors did not grow ($before, then $after)" test "$after" -le $((before + 2))
check "Kivo runs on" alive "$kivo"
# shellcheck disable=SC2016 # the text of the command that sh runs
check "new Wayland programs still start" sh -c 'wl-copy done && test "$(timeout 5 wl-paste -n)" = done'

kill "$kivo" "$native" "$watcher" "$watch" 2>/dev/null
finish sway_e2e
