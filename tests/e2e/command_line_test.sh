#!/usr/bin/env bash
# Kivo's command line as a user types it: what each form prints, its exit status,
# and the folder Kivo works in (its maplist.bat makes the list there), with no
# file written anywhere else.
# Usage: command_line_test.sh BUILD_DIR; the Windows build runs under Wine.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
if [ -f "$build/Kivo.exe" ]; then
  kivo=("$source_dir/scripts/wine-run" "$build/Kivo.exe")
  name=Kivo.exe
  no_display=()  # Wine needs the display in any case; the test command gives it one.
  no_screen=()
  no_player_folder="cannot enter the game folder '.*AppData.Roaming.Quake3'"  # Windows' own folder, not HOME's
  help_terms='default: %KIVO_GAME%,'  # the help in Windows' own terms
  home_q3a=
  home_xdg=
else
  kivo=("$build/kivo")
  name=kivo
  no_display=(-u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY)
  no_screen=(-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen)
  no_player_folder="cannot enter the game folder '.*home/\\.q3a'"
  # shellcheck disable=SC2016  # a pattern, not an expansion
  help_terms='default: [$]KIVO_GAME,'
  home_q3a='--player-folder||home/.q3a'
  home_xdg='--player-folder||home/.local/share/Quake3'
fi

# A game folder whose maplist.bat (for sh and for cmd.exe) writes a list of one map.
game_folder() {
  mkdir -p "$1"
  printf '%s\r\n' ":; printf 'maps/here.bsp\\r\\n' > maplistdf.txt; exit 0" '@echo maps/here.bsp> maplistdf.txt' \
    > "$1/maplist.bat"
}
listing() { (cd "$work" && find . -name maplistdf.txt | sort | tr '\n' ' '); }

# Forms that end at once: ARGS | status | standard output | standard error (extended
# regular expressions; "-" for empty). Nothing may be written, and on Linux no display is needed.
usage="Usage: $name \\[--game PROGRAM\\] \\[--new-maps-only\\] \\[--player NAME\\]"
# shellcheck disable=SC2034  # out and err are read as ${!stream}
while IFS='|' read -r args status out err; do
  read -r -a argv <<<"$args"
  game_folder "$work/cwd"
  (cd "$work/cwd" && env "${no_display[@]}" HOME="$work/home" \
    "${kivo[@]}" "${argv[@]}" >"$work/out" 2>"$work/err")
  got=$?
  check "$args: exit status $status (got $got)" test "$got" -eq "$status"
  for stream in out err; do
    want=${!stream}
    if [ "$want" = - ]; then
      check "$args: nothing on standard $stream" test ! -s "$work/$stream"
    else
      check "$args: standard $stream says '$want'" grep -Eq "$want" "$work/$stream"
    fi
  done
  check "$args: no file written" test -z "$(listing)"
  rm -rf "$work/cwd"
done <<EOF
--help|0|^$usage\$|-
--version|0|^$name [0-9]+\\.[0-9]+\\.[0-9]+\$|-
--help --bogus|0|^$usage\$|-
--bogus|2|-|^$name: unknown option '--bogus'\$
-h|2|-|^$usage\$
--version=2|2|-|unknown option '--version=2'
/nonexistent-game-folder|2|-|^$name: cannot enter the game folder '/nonexistent-game-folder': .+
two folders|2|-|^$name: give one game folder, or --player-folder\$
. --player-folder|2|-|give one game folder, or --player-folder
--player-folder|2|-|$no_player_folder
--game nogame|2|-|^$name: cannot find the game 'nogame' \\(--game or KIVO_GAME\\): no such program in the game folder or along the search path \\(PATH\\)\$
--game ./nogame|2|-|^$name: cannot find the game '.*nogame' \\(--game or KIVO_GAME\\): no such program\$
--game|2|-|^$name: --game needs the game's PROGRAM\$
--player|2|-|^$name: --player needs the player's NAME\$
--help --new-maps-only|0|^  --new-maps-only  start with "New maps only" on|-
--help|0|^ +\\[--player-folder . GAME_FOLDER\\]\$|-
--help|0|^  --player NAME    whose demos count|-
--help|0|$help_terms|-
EOF

# A start that cannot open the display says so, exit status 1. Without DISPLAY it says
# just that, whatever the fonts: none is looked at. A display that does not answer is
# found while the fonts load, which may add fontconfig's own lines about them.
# DISPLAY ("-" unset) | "only" or "among" other lines | Kivo's line.
if [ "$name" = kivo ]; then
  while IFS='|' read -r display how err; do
    if [ "$display" = - ]; then shown=(-u DISPLAY); else shown=(DISPLAY="$display"); fi
    game_folder "$work/cwd"
    (cd "$work/cwd" && env "${no_display[@]}" "${shown[@]}" HOME="$work/home" \
      FONTCONFIG_FILE="$work/no-such-fonts.conf" "${kivo[@]}" >"$work/out" 2>"$work/err")
    got=$?
    check "no display ($display): exit status 1 (got $got)" test "$got" -eq 1
    if [ "$how" = only ]; then
      check "no display ($display): standard error says only '$err' (got '$(cat "$work/err")')" \
        test "$(cat "$work/err")" = "$err"
    else
      check "no display ($display): standard error says '$err' (got '$(cat "$work/err")')" \
        grep -Fqx "$err" "$work/err"
    fi
    rm -rf "$work/cwd" "${work:?}/home"
  done <<EOF
-|only|kivo: cannot open the display: DISPLAY is not set
:9999|among|kivo: cannot open the display :9999
EOF
fi

# With no thread to be had (the user's limit of processes reached), Qt could not start
# its own and would wait for ever: Kivo says so and ends. Root starts threads past any
# limit, so as root the start is that of the user "nobody", from a folder it may read.
if [ "$name" = kivo ]; then
  limited=$(mktemp -d)
  chmod 755 "$limited"
  cp "$build/kivo" "$limited/"
  mkdir "$limited/game"
  printf 'maps/here.bsp\r\n' >"$limited/game/maplistdf.txt"
  as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  (cd "$limited/game" && env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR "${no_screen[@]}" HOME="$limited/home" \
    timeout 60 "${as_user[@]}" prlimit --nproc=1 "$limited/kivo" >"$work/out" 2>"$work/err")
  got=$?
  check "no thread to be had: exit status 1 (got $got)" test "$got" -eq 1
  check "no thread to be had: standard error says why (got '$(cat "$work/err")')" \
    grep -Eq '^kivo: cannot go on without a thread of its own \(.+\)$' "$work/err"
  rm -rf "$limited"
fi

# Forms that open the window: ARGS | KIVO_GAME_FOLDER | the folder (under the work
# folder) where the list is made. On Linux Kivo runs without a screen (Qt's offscreen platform).
while IFS='|' read -r args env_folder where; do
  [ -n "$where" ] || continue
  read -r -a argv <<<"$args"
  game_folder "$work/cwd"
  game_folder "$work/game"
  game_folder "$work/-dash"
  # Without ~/.q3a, --player-folder takes the newer engines' ~/.local/share/Quake3.
  game_folder "$work/$where"
  [ "$where" = home/.local/share/Quake3 ] || game_folder "$work/home/.q3a"
  (cd "$work/cwd" && exec env "${no_screen[@]}" HOME="$work/home" \
    KIVO_GAME_FOLDER="${env_folder:+$work/$env_folder}" "${kivo[@]}" "${argv[@]}" >/dev/null 2>&1) &
  pid=$!
  for _ in $(seq 1 300); do
    [ -n "$(listing)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  check "'$args': Kivo makes its list in $where and nowhere else (found: $(listing))" test "$(listing)" = "./$where/maplistdf.txt "
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$work/cwd" "$work/game" "$work/-dash" "${work:?}/home"
done <<EOF
||cwd
../game||game
-- ../-dash||-dash
--player-folder|game|game
$home_q3a
$home_xdg
EOF

# Started without a folder in one that is no game folder (a terminal in the home folder),
# kivo works in the player's folder and says so: no list is left in the home folder.
if [ "$name" = kivo ]; then
  game_folder "$work/home/.q3a"
  (cd "$work/home" && exec env "${no_screen[@]}" HOME="$work/home" KIVO_GAME_FOLDER= "${kivo[@]}" \
    >/dev/null 2>"$work/err") &
  pid=$!
  for _ in $(seq 1 300); do
    [ -n "$(listing)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  check "kivo in the home folder makes its list in ~/.q3a and nowhere else (found: $(listing))" \
    test "$(listing)" = "./home/.q3a/maplistdf.txt "
  check "and says so on standard error" grep -q "working in the player's folder .*home/.q3a (as --player-folder)" "$work/err"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "${work:?}/home"
fi

# Started from the desktop entry (no terminal, a display), Kivo also shows what went
# wrong in a message box, since nobody reads its standard error there.
if [ "$name" = kivo ] && [ -n "${DISPLAY:-}" ]; then
  (cd "$work" && exec env -u QT_QPA_PLATFORM HOME="$work/home" KIVO_GAME_FOLDER= "${kivo[@]}" --player-folder \
    >/dev/null 2>"$work/err") &
  pid=$!
  box=""
  for _ in $(seq 1 100); do
    box=$(xdotool search --name '^Kivo$' 2>/dev/null | tail -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  check "without a terminal the error shows in a message box" test -n "$box"
  check "and on standard error" grep -q "cannot enter the game folder" "$work/err"
  check "which says what a menu user can do" grep -q "change its Exec line" "$work/err"
  # The box in the player's words: Ctrl+C copies its text, as on Windows.
  printf sentinel | xclip -selection clipboard >/dev/null 2>&1
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers ctrl+c
  copied() { [ "$(xclip -o -selection clipboard 2>/dev/null)" != sentinel ]; }
  wait_until 5 copied
  xclip -o -selection clipboard >"$work/box" 2>/dev/null
  show_on_failure "the box" "$work/box"
  check "the box's lines start without the program's name" test -z "$(grep '^kivo:' "$work/box")"
  check "and hold no backtick" test -z "$(grep '`' "$work/box")"
  check "and say first to make the folder" test "$(grep -n 'Make this folder' "$work/box" | cut -d: -f1)" \
    -lt "$(grep -n 'kivo GAME_FOLDER' "$work/box" | cut -d: -f1)"
  check "while standard error keeps the program's name" grep -q "^kivo: cannot enter the game folder" "$work/err"
  xdotool key Return  # the box has the focus
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  check "closing the box ends Kivo with status 2 (got $status)" test "$status" -eq 2
fi

# The program in a folder deeper than 260 characters (Wine starts Kivo.exe there by its
# Unix path): a box's caption is still the program's name, not a piece of the folder's.
if [ -n "${DISPLAY:-}" ]; then
  deep=$work/deep
  while [ ${#deep} -le 170 ]; do deep="$deep/A folder of the long path"; done
  # One folder's name across character 260, where a fixed buffer would cut it.
  deep="$deep/$(printf 'The game folder of a long name%.0s' 1 2 3 4)"
  mkdir -p "$deep" "$work/box-game"
  cp "$build/$name" "$deep/"
  printf '%s\r\n' ':; echo no maps here >&2; exit 1' '@echo no maps here 1>&2' '@exit /b 1' >"$work/box-game/maplist.bat"
  if [ "$name" = Kivo.exe ]; then
    deep_kivo=("${kivo[0]}" "$deep/Kivo.exe")
    captioned() { "${kivo[0]}" "$build/win_controls.exe" "$1" >/dev/null 2>&1; }
  else
    deep_kivo=(env -u QT_QPA_PLATFORM "$deep/kivo")
    captioned() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
  fi
  (cd "$work/box-game" && exec env HOME="$work/home" "${deep_kivo[@]}" >/dev/null 2>&1) &
  pid=$!
  pids+=("$pid")
  check "from a folder of ${#deep} characters, the box's caption is the program's name" \
    wait_until 60 captioned "${name%.exe}"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi

finish "command line"
