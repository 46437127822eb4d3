# Sourced by the shell tests: named checks counted into one closing line, and
# waiting for a condition instead of for a fixed time.
# shellcheck shell=bash
passed=0
failed=0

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
