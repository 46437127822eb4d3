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
# a new folder $work (a home of the test's own in it) and the list $pids of what the test
# starts. However the test ends, end_test shows the files given to show_on_failure if a check failed, runs the test's
# own `cleanup` when it has one, ends every process in $pids and removes $work.
begin_test() {
  build=$(cd "$1" && pwd) || exit 1
  # shellcheck disable=SC2034
  kivo=$build/kivo
  work=$(mktemp -d)
  # The home and the user's folders are the test's own, as tests/own_home.h gives the
  # test programs: what the machine's user has there (a game folder, an engine, the
  # choices Kivo remembers) never changes what a test sees, and no test writes there.
  # Only the home and the runtime folder are made; Kivo makes the others it needs. The
  # search path leaves out the folders in the user's home (~/.local/bin, ~/bin): their
  # programs are the user's own, and an engine there would be the game Kivo starts.
  local entry entries kept=
  if [ -n "${HOME:-}" ] && [ "$HOME" != / ]; then
    IFS=: read -r -a entries <<<"$PATH"
    for entry in "${entries[@]}"; do
      case $entry in "$HOME" | "$HOME"/*) ;; *) kept+=${kept:+:}$entry ;; esac
    done
    PATH=$kept
  fi
  export HOME=$work/user
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$work/user-runtime
  mkdir "$HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # No session bus but one the test starts: the user's desktop would see the test's Kivos.
  unset DBUS_SESSION_BUS_ADDRESS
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
# the dialog's controls read as a screen reader reads them; a listener stays on it
# from the start, as a screen reader does (e2e/atspi_controls.py --listen says why).
start_session_bus() {
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
}
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  local listening
  listening=$(mktemp -p "$work")
  /usr/bin/python3 "$tests_dir/e2e/atspi_controls.py" --listen >"$listening" 2>/dev/null &
  pids+=($!)
  wait_until 30 grep -q listening "$listening" || echo "the screen reader's listener did not start" >&2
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

menu_group_y() {  # menu_group_y MENU K [N I]: prints the middle, from the top of the menu window MENU,
  # of its K-th group of entries from the bottom (of the I-th of the group's N entries, each
  # as high as the others); groups are parted by separator lines,
  # found in a screenshot as short runs of rows that are not the menu's white (a
  # highlighted entry is a long run; the first and last rows are its border).
  local height
  height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
  import -window "$1" -colorspace gray -crop "1x$height+$(($(xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p') - 8))+0" txt:- |
    awk -F'[,:]' -v h="$height" -v k="$2" -v n_entries="${3:-1}" -v entry="${4:-1}" '
      NR > 1 && $2 > 0 && $2 < h - 1 { dark[$2] = ($0 !~ /gray\(255\)/) }
      END {
        n = 0
        for (y = 1; y < h - 1; y++) {
          if (dark[y] && !dark[y - 1]) start = y
          if (dark[y] && !dark[y + 1] && y - start < 4) cut[++n] = y
        }
        cut[0] = 0; cut[n + 1] = h - 1
        if (k > n + 1) exit 1
        top = cut[n + 1 - k]
        print int(top + (entry - 0.5) * (cut[n + 2 - k] - top) / n_entries)
      }'
}
