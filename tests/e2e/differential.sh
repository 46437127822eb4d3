#!/usr/bin/env bash
# The same real key and mouse sequences on both programs, from the same start:
# build/linux/kivo (controls found through the accessibility tree) and
# build/windows/Kivo.exe under Wine (controls found by their window rectangles).
# For each sequence both must give what the table says: what the stand-in game
# recorded, which of Kivo's windows are open, whether Kivo still runs, and
# whether the clipboard holds the map the game got.
# Usage: differential.sh LINUX_BUILD WINDOWS_BUILD; needs DISPLAY. Exit 77 (skipped)
# without the Windows build or Wine.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
linux=$build
windows=$(cd "$2" 2>/dev/null && pwd) || exit 77
[ -x /usr/lib/wine/wine64 ] && [ -f "$windows/Kivo.exe" ] && [ -f "$windows/win_controls.exe" ] || exit 77
export WINEPREFIX="${WINEPREFIX:-$windows/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

game="$work/game"
mkdir -p "$game"
for i in $(seq -w 1 40); do printf 'maps/map%s.bsp\r\n' "$i"; done >"$game/maplistdf.txt"
cp "$linux/quake3" "$windows/quake3.exe" "$game/"

# A private session bus with the accessibility bus on it, for this test alone.
start_session_bus
start_accessibility_bus
kivo_pid=""
cleanup() { [ -z "$kivo_pid" ] || kill "$kivo_pid" 2>/dev/null; }
/usr/lib/wine/wineserver -p 2>/dev/null

# The table: name | steps (";" between them) | expected outcome.
# Steps: "key KEYS..." (xdotool key into the focused window), "click TEXT" (the
# control showing TEXT), "hotkey", "wait TITLE" (a window of that title is open),
# "game none" (no game in the folder, none along the search path) and "game text"
# (a quake3 of binary data of no system's: no program the system runs; a text without
# "#!" would run on Linux as a script of /bin/sh).
# The outcome: the game's arguments (the map as CLIP when it is the one on the
# clipboard), Kivo's open windows, and whether Kivo runs.
cases=$(cat <<'EOF'
Enter right after start clicks Start Map | key Return | +set fs_game defrag +map CLIP ; Kivo 1.0 ; running
Clicks on CPM, FreeStyle, Start Map | click CPM; click FreeStyle; click Start Map | +set fs_game defrag +set df_promode 1 +devmap CLIP +set df_gametype 2 ; Kivo 1.0 ; running
A click on a group box title does nothing | click Physic; key Return | +set fs_game defrag +map CLIP ; Kivo 1.0 ; running
Tab reaches each group, arrows check | key Tab Tab; key Down; key Tab; key Down; key shift+Tab shift+Tab shift+Tab; key space | +set fs_game defrag +set df_promode 1 +devmap CLIP +set df_gametype 2 ; Kivo 1.0 ; running
Arrows wrap within a group, Space presses | key Tab Tab; key Up; key Up; key Tab; key Right; key Left; key shift+Tab shift+Tab shift+Tab; key space | +set fs_game defrag +map CLIP ; Kivo 1.0 ; running
The clicked radio takes the focus | click CPM; key Tab; key Down; key shift+Tab shift+Tab shift+Tab; key Return | +set fs_game defrag +set df_promode 1 +devmap CLIP +set df_gametype 2 ; Kivo 1.0 ; running
The chooser pages as its list shows | key Tab Tab Tab Tab Tab; key Home; key Next Next; key Prior; key Down; key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab; key space | +set fs_game defrag +map map13 ; Kivo 1.0 ; running
End, Up, Left and a letter in the chooser | key Tab Tab Tab Tab Tab; key End; key Up; key Left; key m; key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab; key space | +set fs_game defrag +map map39 ; Kivo 1.0 ; running
F4 and Alt+Down open the list, Escape closes only it | key Tab Tab Tab Tab Tab; key F4; key Escape; key alt+Down; key Escape; key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab; key Return | +set fs_game defrag +map CLIP ; Kivo 1.0 ; running
Enter on the chooser gives OK | key Tab Tab Tab Tab Tab; key Return | ; ; ended
Enter on a radio gives OK | key Tab Tab; key Return | ; ; ended
Escape gives Cancel | key Escape | ; ; ended
Help opens the help box, the dialog under it takes no click | key Tab Tab Tab Tab Tab Tab; key Return; wait Kivo 1.0 Help; click Start Map | ; Kivo 1.0,Kivo 1.0 Help ; running
Closing the help box gives the focus back | key Tab Tab Tab Tab Tab Tab; key Return; wait Kivo 1.0 Help; key Return; key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab; key Return | +set fs_game defrag +map CLIP ; Kivo 1.0 ; running
The hot key picks again onto the clipboard | hotkey; key Return | +set fs_game defrag +map CLIP ; Kivo 1.0 ; running
Start Map without a game says why in a box | game none; click Start Map | ; Kivo,Kivo 1.0 ; running
Start Map with a quake3 that cannot run says why in a box | game text; click Start Map | ; Kivo,Kivo 1.0 ; running
EOF
)

start_kivo() {  # start_kivo linux|windows: starts Kivo in the game folder, waits for its dialog
  rm -f "$game/quake3-standin.log"
  cp "$linux/quake3" "$windows/quake3.exe" "$game/"
  if [ "$1" = linux ]; then
    (cd "$game" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$linux/kivo" >>"$work/kivo.err" 2>&1) &
  else
    (cd "$game" && exec /usr/lib/wine/wine64 "$windows/Kivo.exe" >>"$work/kivo.err" 2>&1) &
  fi
  kivo_pid=$!
  local dialog=""
  for _ in $(seq 1 300); do
    dialog=$(xdotool search --onlyvisible --name '^Kivo 1\.0$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || return 1
  # The keys go to the focused window: wait until the dialog (or, for Qt, a window of its own) has it.
  # Without a window manager Qt leaves the focus with the pointer (PointerRoot, or the
  # root window after a Wine program): then the keys reach the dialog while the
  # pointer is over it, as a player's mouse is: at its centre, which the boxes it
  # opens cover too.
  local focus pointer_focus WIDTH HEIGHT
  pointer_focus=" 1 $(xwininfo -root -int | sed -n 's/.*Window id: \([0-9]*\).*/\1/p') "
  focus=$(xdotool getwindowfocus -f 2>/dev/null)
  if [[ "$pointer_focus" == *" $focus "* ]]; then
    eval "$(xdotool getwindowgeometry --shell "$dialog" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT / 2))
  fi
  for _ in $(seq 1 100); do
    [ "$1" = linux ] && xdotool getwindowfocus getwindowpid 2>/dev/null | grep -qx "$kivo_pid" && return 0
    focus=$(xdotool getwindowfocus -f 2>/dev/null)
    [ "$focus" = "$dialog" ] && return 0
    [[ "$pointer_focus" == *" $focus "* ]] &&
      [ "$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')" = "$dialog" ] && return 0
    sleep 0.1
  done
  echo "the dialog on $1 never had the keyboard focus" >&2
  return 0
}

# Where the control showing TEXT is: "x y width height".
control_at() {
  if [ "$1" = linux ]; then
    for _ in $(seq 1 50); do
      /usr/bin/python3 "$here/atspi_controls.py" kivo 2>/dev/null | awk -F'|' -v t="$2" '$2 == t {split($1, a, " "); print a[1], a[2], a[3], a[4]; exit}' | grep . && return 0
      sleep 0.2
    done
  else
    /usr/lib/wine/wine64 "$windows/win_controls.exe" "Kivo 1.0" 2>/dev/null | tr -d '\r' |
      awk -v t="$2" '{x=$1; y=$2; w=$3; h=$4; $1=$2=$3=$4=""; sub(/^ +/, ""); if ($0 == t) {print x, y, w, h; exit}}'
  fi
}

wait_title() {
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

step() {  # step linux|windows STEP
  local build=$1 verb=${2%% *} arg=${2#* }
  case $verb in
  key)
    local keys
    read -r -a keys <<<"$arg"
    xdotool key --delay 150 "${keys[@]}"
    ;;
  hotkey) xdotool key --clearmodifiers ctrl+alt+s ;;
  game)
    rm -f "$game/quake3" "$game/quake3.exe"
    if [ "$arg" = text ]; then
      for f in quake3 quake3.exe; do printf '\177ELF\0\0\0 no program\n' >"$game/$f"; chmod +x "$game/$f"; done
    fi
    ;;
  wait) wait_title "$arg" ;;
  click)
    local x y w h
    read -r x y w h <<<"$(control_at "$build" "$arg")"
    [ -n "${h:-}" ] || { echo "no control \"$arg\" on $build" >&2; return 1; }
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
    ;;
  esac
}

outcome() {  # outcome EXPECTED: what the game got ; Kivo's open windows ; whether Kivo runs
  local clip args windows running
  clip=$(xclip -o -selection clipboard 2>/dev/null)
  args=$(grep '^arg ' "$game/quake3-standin.log" 2>/dev/null | cut -c5- | tr '\n' ' ' | sed 's/ $//')
  # Only where the table expects the pick: a named map may be the random pick too.
  if [[ -n "$clip" && "$1" == *CLIP* ]]; then
    args=" $args "
    args=${args/ "$clip" / CLIP }
    args=${args:1:${#args}-2}
  fi
  windows=$(for w in $(xdotool search --onlyvisible --name '^(Kivo|Kivo 1\.0|Kivo 1\.0 Help|About Kivo 1\.0)$' 2>/dev/null); do
    xdotool getwindowname "$w"; done | sort -u | paste -sd,)
  kill -0 "$kivo_pid" 2>/dev/null && running=running || running=ended
  echo "$args ; $windows ; $running"
}

squeezed() {  # squeezed TEXT: its words, one blank between them
  local words
  read -r -a words <<<"$*"
  echo "${words[*]}"
}

while IFS='|' read -r name steps expected; do
  name=$(squeezed "$name")
  expected=$(squeezed "$expected")
  [[ "$name" =~ ${KIVO_CASES:-.} ]] || continue
  for system in linux windows; do
    if ! start_kivo $system; then
      echo "FAILED: $name on $system: no dialog" >&2
      failed=$((failed + 1))
      continue
    fi
    IFS=';' read -ra list <<<"$steps"
    for s in "${list[@]}"; do step $system "$(squeezed "$s")"; done
    # Wait for the outcome the table gives; the other cases settle within a few seconds.
    got=""
    for _ in $(seq 1 30); do
      got=$(squeezed "$(outcome "$expected")")
      [ "$got" = "$expected" ] && break
      sleep 0.2
    done
    if [ "$got" = "$expected" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAILED: $name on $system: got \"$got\", expected \"$expected\"" >&2
    fi
    kill "$kivo_pid" 2>/dev/null
    wait "$kivo_pid" 2>/dev/null
    for _ in $(seq 1 50); do
      xdotool search --name '^Kivo( 1\.0)?$' >/dev/null 2>&1 || break
      sleep 0.1
    done
  done
done <<<"$cases"
finish differential
