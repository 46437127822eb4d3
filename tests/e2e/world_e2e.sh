#!/usr/bin/env bash
# build/linux/kivo started as launchers, pipes, terminals and desktops without a
# session bus start it, and ended by each signal: the game and the map-list batch
# get descriptors 0 to 2, all valid, and Kivo's variables as Kivo got them; the
# batch has no terminal; the game outlives a reader that ends; no session bus is
# started; a second copy opens; whoever ends first leaves no batch process and no
# progress file.
# Usage: world_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
# Job control: each program started in the background leads a process group of its
# own and keeps Ctrl+C's action, as in a player's terminal.
set -m
source "$(dirname "$0")/../check.sh"
begin_test "$1"
# Every process this test starts, and all they start, carries this variable: the
# test finds (and at its end, ends) exactly those.
marker="KIVO_WORLD_TEST=$$"
export TMPDIR="$work/tmp"  # where Kivo makes its progress files
# As from a launcher that leaks one: a descriptor Kivo is given but passes on to no one.
exec 9</dev/null
mkdir -p "$TMPDIR"

# Kivo gets no variable of Qt's or Kivo's but those the test gives it.
for v in $(compgen -e | grep -E '^(QT_|KIVO_)'); do unset "$v"; done
export "${marker?}"

marked() {  # the ids of the processes that carry the marker, but this shell and the one that asks
  local files f p
  # Listed before the loop, once grep has ended: grep carries the marker too.
  files=$(grep -lxzF "$marker" /proc/[0-9]*/environ 2>/dev/null)
  while read -r f; do
    p=${f#/proc/}
    p=${p%/environ}
    [ -z "$p" ] || [ "$p" = $$ ] || [ "$p" = "$BASHPID" ] || echo "$p"
  done <<<"$files"
}
cleanup() {
  exec 3>&- 4>&-
  local p
  for p in $(marked); do kill -KILL "$p" 2>/dev/null; done
}

kivo_in() {  # kivo_in FOLDER [NOT_PID]: sets kivo_pid to a Kivo working in FOLDER
  local p
  for p in $(marked); do
    [ "$(ps -o comm= -p "$p" 2>/dev/null)" = kivo ] && [ "$(readlink "/proc/$p/cwd")" = "$1" ] &&
      [ "$p" != "${2:-}" ] && { kivo_pid=$p; return 0; }
  done
  return 1
}
game_of_kivo() { game_pid=$(pgrep -P "$kivo_pid" -x quake3); [ -n "$game_pid" ]; }
vars_of() { grep '^env ' "$1" | grep -v "^env $marker\$" | sort | tr '\n' ' '; }

# A game folder without a list: its maplist.bat records how the batch was started
# (through the stand-in, as a program the batch runs), writes to Kivo's output and
# tries the terminal, then makes the list. The stand-in plays four seconds.
game_folder() {
  local dir="$work/$1"
  mkdir -p "$dir/batch"
  cp "$build/quake3" "$dir/quake3"
  cat >"$dir/maplist.bat" <<'EOF'
ps -o tty= -p $$ | tr -d ' ' > batch/tty
(cd batch && exec env -u KIVO_STANDIN_SECONDS ../quake3)
if (read -r line </dev/tty) 2>/dev/null; then echo read; else echo none; fi > batch/devtty
echo "the batch writes to Kivo's output"
printf 'maps/run01.bsp\r\n' > maplistdf.txt
EOF
  echo "$dir"
}

# start NAME FOLDER COPY: Kivo in FOLDER under the start condition NAME; sets kivo_pid.
# The second copy has a terminal of its own, whose keyboard is descriptor 4.
start() {
  local name=$1 folder=$2 copy=$3 first=${kivo_pid:-}
  case $name in
    plain) (cd "$folder" && exec "$kivo" </dev/null >>"$work/$name.out" 2>&1) & ;;
    closed-outputs) (cd "$folder" && exec "$kivo" >&- 2>&-) & ;;
    dying-reader)
      rm -f "$work/reader.pid"
      (cd "$folder" && exec "$kivo" 2>&1) | (echo $BASHPID >"$work/reader.pid"; exec cat >>"$work/$name.out") & ;;
    tostop-terminal)
      rm -f "$work/keyboard$copy"
      mkfifo "$work/keyboard$copy"
      (cd "$folder" && exec script -qfec "stty tostop; exec '$kivo'" /dev/null <"$work/keyboard$copy" \
        >>"$work/$name.out" 2>&1) &
      if [ "$copy" = 1 ]; then exec 3>"$work/keyboard1"; else exec 4>"$work/keyboard2"; fi ;;
    wayland-named)  # the player's choice for Qt programs: Kivo's window is still an X11 one
      (cd "$folder" && exec env QT_QPA_PLATFORM='wayland;xcb' "$kivo" >>"$work/$name.out" 2>&1) & ;;
    no-session-bus)
      mkdir -p "$work/runtime"
      (cd "$folder" && exec env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime" "$kivo" \
        >>"$work/$name.out" 2>&1) & ;;
  esac
  disown
  kivo_pid=""
  wait_until 30 kivo_in "$folder" "$first"
}

for name in plain closed-outputs dying-reader tostop-terminal wayland-named no-session-bus; do
  folder=$(game_folder "$name")
  given=""  # the variables of Qt's the test gives Kivo
  [ "$name" = wayland-named ] && given="env QT_QPA_PLATFORM=wayland;xcb "
  kivo_pid=""
  KIVO_STANDIN_SECONDS=4 start "$name" "$folder" 1
  first_pid=$kivo_pid
  window=""
  check "$name: Kivo starts" test -n "$first_pid"
  check "$name: the batch makes the list and the window opens" wait_until 30 find_window "$first_pid"

  batch="$folder/batch/quake3-standin.log"
  check "$name: the batch ran its program" test -s "$batch"
  check "$name: the batch got descriptors 0 to 2" \
    test "$(grep '^fd ' "$batch" | cut -d' ' -f2 | tr '\n' ' ')" = "0 1 2 "
  check "$name: each of them valid" test "$(grep -c '^fd [0-2] .' "$batch")" -eq 3
  check "$name: its input is empty" grep -qx "stdin /dev/null" "$batch"
  check "$name: the batch has no terminal" grep -qx '?' "$folder/batch/tty"
  check "$name: nor can it open one" grep -qx none "$folder/batch/devtty"
  check "$name: the batch is in a session other than Kivo's" \
    test "$(sed -n 's/^sid //p' "$batch")" != "$(ps -o sid= -p "$first_pid" | tr -d ' ')"
  check "$name: the batch gets Kivo's variables and its progress file's" \
    test "$(vars_of "$batch" | sed 's/env KIVO_MAPLIST_PROGRESS=[^ ]* //')" = "$given"

  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --window "$window" Return  # Start Map has the focus
  game_pid=""
  check "$name: Start Map starts the game" wait_until 10 game_of_kivo
  if [ "$name" = dying-reader ]; then
    kill "$(cat "$work/reader.pid")" 2>/dev/null  # the game writes a line a second
  fi

  kivo_pid=$first_pid
  start "$name" "$folder" 2
  second_pid=$kivo_pid
  window=""
  check "$name: a second copy shows its window" wait_until 30 find_window "$second_pid"

  record="$folder/quake3-standin.log"
  check "$name: the game plays to its end" wait_until 20 test -s "$record"
  check "$name: the record is the game's" grep -qx "pid $game_pid" "$record"
  check "$name: the game got descriptors 0 to 2" \
    test "$(grep '^fd ' "$record" | cut -d' ' -f2 | tr '\n' ' ')" = "0 1 2 "
  check "$name: each of them valid" test "$(grep -c '^fd [0-2] .' "$record")" -eq 3
  check "$name: the game gets Kivo's variables as Kivo got them" \
    test "$(vars_of "$record")" = "env KIVO_STANDIN_SECONDS=4 $given"

  if [ "$name" = dying-reader ]; then
    check "$name: the game wrote to its log in the game folder" grep -q playing "$folder/kivo-game.log"
  fi
  exec 3>&- 4>&-
  kill "$first_pid" "$second_pid" 2>/dev/null
  check "$name: both copies end" wait_until 10 eval "! kill -0 $first_pid 2>/dev/null && ! kill -0 $second_pid 2>/dev/null"
  left=$(marked)
  left=$(for p in $left; do ps -o comm= -p "$p"; done | sort -u | tr '\n' ' ')
  check "$name: nothing Kivo started is left (found: $left)" test -z "$left"
done

# Every way of having no display: Kivo's own one line, and status 1.
while IFS='|' read -r what display platform; do
  world=(-u WAYLAND_DISPLAY -u DISPLAY -u QT_QPA_PLATFORM)
  [ -n "$display" ] && world+=(DISPLAY="$display")
  [ -n "$platform" ] && world+=(QT_QPA_PLATFORM="$platform")
  err=$(cd "$work" && env "${world[@]}" "$kivo" 2>&1 >/dev/null)
  status=$?
  check "no display, $what: status 1 (got $status)" test "$status" -eq 1
  check "no display, $what: one line of Kivo's own (got: $err)" \
    test "$(printf '%s\n' "$err" | wc -l)" -eq 1 -a "${err#kivo: }" != "$err"
done <<EOF
DISPLAY unset||
DISPLAY unset, QT_QPA_PLATFORM=xcb||xcb
DISPLAY unset, QT_QPA_PLATFORM=wayland||wayland
a display that does not answer|:9999|
EOF

# Endings: Kivo killed while its batch runs a program that leads a process group of
# its own (timeout), by each signal, alone or with its process group.
endless=$work/endless
mkdir -p "$endless"
cat >"$endless/maplist.bat" <<'EOF'
echo $$ > batch.pids
timeout 600 sleep 600 &
echo $! >> batch.pids
wait
EOF
batch_running() {  # sets batch_pids once the batch's shell, timeout and sleep run
  [ -f "$endless/batch.pids" ] && [ "$(wc -l <"$endless/batch.pids")" = 2 ] || return 1
  local sleeper
  sleeper=$(pgrep -P "$(tail -n 1 "$endless/batch.pids")" -x sleep) || return 1
  batch_pids="$(tr '\n' ' ' <"$endless/batch.pids")$sleeper"
}
all_gone() { local p; for p in "$@"; do alive "$p" && return 1; done; return 0; }
has_progress_file() { compgen -G "$TMPDIR/kivo-progress-*" >/dev/null; }
no_progress_file() { ! has_progress_file; }

for signal in TERM INT HUP KILL; do
  for whom in alone group; do
    rm -f "$endless/batch.pids"
    (cd "$endless" && exec "$kivo" >/dev/null 2>&1) &
    kivo_pid=$!
    disown  # its end by a signal is no news for the test's output
    batch_pids=""
    check "$signal to Kivo $whom: the batch runs" wait_until 30 batch_running
    check "$signal to Kivo $whom: it has a progress file" has_progress_file
    if [ "$whom" = alone ]; then kill -"$signal" "$kivo_pid"; else kill -"$signal" -- -"$kivo_pid"; fi
    check "$signal to Kivo $whom: Kivo ends" wait_until 10 gone "$kivo_pid"
    # shellcheck disable=SC2086
    check "$signal to Kivo $whom: no batch process is left" wait_until 10 all_gone $batch_pids
    check "$signal to Kivo $whom: no progress file is left" wait_until 10 no_progress_file
    for p in $(marked); do kill -KILL "$p" 2>/dev/null; done
    rm -f "$TMPDIR"/kivo-progress-*
  done
done

finish "world e2e"
