# Sourced by the shell tests: the opening they share, named checks counted into one
# closing line, and waiting for a condition instead of for a fixed time.
# shellcheck shell=bash
passed=0
failed=0
# The checkout's tests, the end-to-end tests' helpers beside them, and the checkout.
# shellcheck disable=SC2034 # here, source_dir and kivo are the sourcing test's
{
  tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  here=$tests_dir/e2e
  source_dir=${tests_dir%/*}
}

# begin_test BUILD_DIR: sets build (that folder, absolute) and kivo (its Linux program),
# a new folder $work (XDG_CONFIG_HOME in it) and the list $pids of what the test
# starts. However the test ends, end_test shows the files given to show_on_failure if a check failed, runs the test's
# own `cleanup` when it has one, ends every process in $pids and removes $work.
begin_test() {
  build=$(cd "$1" && pwd) || exit 1
  # shellcheck disable=SC2034
  kivo=$build/kivo
  work=$(mktemp -d)
  # The choices Kivo remembers go into the test's own folder: a player's own never
  # change what a test sees, and a test never writes into the real home.
  export XDG_CONFIG_HOME=$work/config
  pids=()
  shown_on_failure=()
  trap end_test EXIT
}
show_on_failure() { shown_on_failure+=("$1" "$2"); }  # show_on_failure WHAT FILE
end_test() {
  local i p
  if [ "$failed" -ne 0 ]; then
    for ((i = 0; i < ${#shown_on_failure[@]}; i += 2)); do
      echo "--- ${shown_on_failure[i]}:" >&2
      cat "${shown_on_failure[i + 1]}" >&2
    done
  fi
  ! declare -F cleanup >/dev/null || cleanup
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}

# A session bus of the test's own, and the accessibility bus on the session bus, for
# the dialog's controls read as a screen reader reads them.
start_session_bus() {
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
}
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
}

check() {  # check "what" command...: counts the command's outcome; says what failed
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
    # A test may say more about the state of things at its first failure.
    [ "$failed" -eq 1 ] && declare -F on_first_failure >/dev/null && on_first_failure
  fi
  return 0
}

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }

wait_until() {  # wait_until SECONDS command...: true once the command is, within SECONDS
  # A deadline, not a count of tries: a command that itself takes time counts against it.
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

find_window() {  # find_window PID: true once a "Kivo 1.0" window of that process shows; sets window
  local id
  for id in $(xdotool search --name '^Kivo 1\.0$' 2>/dev/null); do
    # shellcheck disable=SC2034  # window is the caller's
    [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$1" ] && { window=$id; return 0; }
  done
  return 1
}

# What `grab_game watch GAME` saw in the game folder $game, in $work/watch.out: the
# names it opened, and how often the list was read once the watch has caught up.
# shellcheck disable=SC2154 # work and game are the sourcing test's
opened() { grep -c "^open $1\$" "$work/watch.out"; }
more_opened() { [ "$(opened "$1")" -gt "$2" ]; }
# shellcheck disable=SC2154 # game is the sourcing test's
reads() {
  local syncs
  syncs=$(opened sync)
  : >"$game/sync"  # opened after every read before: the watch says it after them
  wait_until 10 more_opened sync "$syncs" && opened maplistdf.txt
}

# start_other: a window of another program, standing in for the game; focus_other gives it the focus.
start_other() {
  xmessage -name other "standing in for the game" &
  pids+=($!)
}
focus_other() {
  local other
  other=$(xdotool search --name '^other$' 2>/dev/null | tail -n 1)
  [ -n "$other" ] && xdotool windowfocus --sync "$other" 2>/dev/null
}

# press_hot_key COUNT: presses Ctrl+Alt+S COUNT times (another window has the focus)
# and prints each pick the clipboard gets, one a line.
press_hot_key() {
  for _ in $(seq 1 "$1"); do
    printf sentinel | xclip -selection clipboard >/dev/null 2>&1
    xdotool key --clearmodifiers ctrl+alt+s
    wait_until 10 test "$(xclip -o -selection clipboard 2>/dev/null)" != sentinel
    xclip -o -selection clipboard 2>/dev/null
    echo
  done
}

finish() {  # finish NAME: the closing line; the status says whether every check passed
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

menu_group_y() {  # menu_group_y MENU K: prints the middle, from the top of the menu window MENU,
  # of its K-th group of entries from the bottom; groups are parted by separator lines,
  # found in a screenshot as short runs of rows that are not the menu's white (a
  # highlighted entry is a long run; the first and last rows are its border).
  local height
  height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
  import -window "$1" -colorspace gray -crop "1x$height+$(($(xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p') - 8))+0" txt:- |
    awk -F'[,:]' -v h="$height" -v k="$2" '
      NR > 1 && $2 > 0 && $2 < h - 1 { dark[$2] = ($0 !~ /gray\(255\)/) }
      END {
        n = 0
        for (y = 1; y < h - 1; y++) {
          if (dark[y] && !dark[y - 1]) start = y
          if (dark[y] && !dark[y + 1] && y - start < 4) cut[++n] = y
        }
        cut[0] = 0; cut[n + 1] = h - 1
        if (k > n + 1) exit 1
        print int((cut[n + 1 - k] + cut[n + 2 - k]) / 2)
      }'
}
