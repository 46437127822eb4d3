#!/usr/bin/env bash
# The pick filters on build/linux/kivo as a player meets them on X11: archives made
# with zip (a .defi deflated, one stored, a deathmatch map without one), listed and
# described by kivo-maplist; each option on the command line, then the hot key
# pressed while another window has the focus gives only maps that pass, each checked
# against the archives' own .defi records.
# Usage: filters_e2e.sh BUILD_DIR; needs DISPLAY.
set -u
source "$(dirname "$0")/../check.sh"
begin_test "$1"
show_on_failure "kivo's standard error" "$work/kivo.err"
show_on_failure "kivo-maplist's standard error" "$work/maplist.err"

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1; }

# Two archives of six maps: their .defi records say what each map is made for.
game="$work/game"
mkdir -p "$game/defrag" "$work/pack/maps" "$work/pack/scripts" "$work/more/maps" "$work/more/scripts"
for m in run1 run2 acc1; do : >"$work/pack/maps/$m.bsp"; done
printf '{ map "run1" style "run" vq3 "1" cpm "1" }\n{ MAP run2 Style run CPM 1 }\n{ map acc1 type accuracy }\n' \
  >"$work/pack/scripts/pack.defi"
for m in lvl1 trn1 dm1; do : >"$work/more/maps/$m.bsp"; done
printf '{ map lvl1 style level cpm 1 author "^1me" }\n{ map trn1 style training vq3 1 }\n' >"$work/more/scripts/more.defi"
(cd "$work/pack" && zip -q -r "$game/defrag/pack.pk3" maps scripts)
(cd "$work/more" && zip -q -0 -r "$game/defrag/more.pk3" maps scripts)
check "kivo-maplist lists and describes the maps" sh -c "cd '$game' && '$build/kivo-maplist' >/dev/null 2>'$work/maplist.err'"
check "the maps file is there, beside the list" test -s "$game/maplistdf.txt.maps"

# The maps that pass FILTER (defrag, vq3, cpm or a style) for the physics, from the
# archives' own records, not from Kivo's file.
passing() {
  case $1 in
  defrag) echo "run1 run2 acc1 lvl1 trn1" ;;
  vq3) echo "run1 acc1 trn1" ;;
  run) echo "run1 run2" ;;
  run-vq3) echo "run1" ;;
  level) echo "lvl1" ;;
  esac
}
in_list() { case " $2 " in *" $1 "*) return 0 ;; esac; return 1; }

start_other

# Picks all among the maps that pass, and every one of them drawn (61 fair picks among
# five miss one less than once in 10^5 runs).
all_pass() {
  local picks=${1//$'\n'/ } allowed=$2 p
  for p in $picks; do
    in_list "$p" "$allowed" || { echo "picked $p, which does not pass" >&2; return 1; }
  done
  for p in $allowed; do
    in_list "$p" "$picks" || { echo "never picked $p" >&2; return 1; }
  done
}

while IFS='|' read -r what options filter; do
  read -r -a argv <<<"$options"
  set_clipboard sentinel
  (cd "$game" && HOME="$work/home" XDG_DATA_HOME="" exec "$kivo" "${argv[@]}") 2>>"$work/kivo.err" &
  kivo_pid=$!
  pids+=("$kivo_pid")
  check "$what: the dialog opens" wait_until 30 find_window "$kivo_pid"
  wait_until 10 test "$(clipboard)" != sentinel
  first=$(clipboard)
  wait_until 10 focus_other
  picks="$first $(press_hot_key 60)"
  check "$what: every pick passes, and each map that passes comes up (${picks//$'\n'/ })" \
    all_pass "$picks" "$(passing "$filter")"
  kill "$kivo_pid"
  wait_until 10 gone "$kivo_pid"
done <<EOF2
--defrag-only|--defrag-only|defrag
--for-physics (VQ3)|--for-physics|vq3
--style run|--style run|run
--style run --for-physics|--for-physics --style run|run-vq3
--style level --defrag-only|--style level --defrag-only|level
EOF2
check "the options change no choice" test ! -e "$XDG_CONFIG_HOME/kivo/settings"

finish filters_e2e
