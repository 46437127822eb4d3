#!/usr/bin/env bash
# Builds Kivo and starts it in the given game folder: natively on Linux, or with
# --windows the Windows build under Wine. Without a folder it starts in a small
# demo game folder made by the build, without a map list, so that the whole path
# shows: maplist.bat makes the list, a map is picked, Start Map runs the game (in a
# build with the tests, a stand-in that records how it was started; otherwise the
# game Kivo finds, as in a player's folder without one).
# Without a display it runs on a private X display and saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
system=linux
if [ "${1:-}" = "--windows" ]; then
  system=windows
  shift
fi
given=${1:-}
[ -z "$given" ] || given=$(cd "$given" && pwd)
cd "$root"
bash scripts/setup.sh
# A new build folder is made without the tests, which need packages of their own
# (setup.sh --tests); one that has them keeps them.
testing=$(sed -n 's/^BUILD_TESTING:BOOL=//p' "build/$system/CMakeCache.txt" 2>/dev/null || true)
cmake --preset "$system" -DBUILD_TESTING="${testing:-OFF}" >/dev/null
cmake --build --preset "$system" -j "$(nproc)"
if [ -n "$given" ]; then
  game_folder=$given
else
  game_folder="$root/build/$system/demo"
  # Made again, without a map list.
  cmake --build --preset "$system" --target demo >/dev/null
  echo "Starting Kivo in the demo game folder $game_folder"
fi

source scripts/xvfb-session.sh
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
kivo_start_display
if [ "$system" = windows ]; then
  kivo_start_wine
  program=(/usr/lib/wine/wine64 "$root/build/windows/Kivo.exe")
else
  program=("$root/build/linux/kivo")
fi

cd "$game_folder"
if [ $headless -eq 1 ]; then
  "${program[@]}" &
  kivo_pid=$!
  # The screenshot once Kivo's dialog shows and the map list being made (a window
  # of its own) is done, or after 30 seconds.
  shown() {
    xwininfo -name "Kivo 1.0" 2>/dev/null | grep -q IsViewable &&
      ! xwininfo -name "Kivo: making the map list" 2>/dev/null | grep -q IsViewable
  }
  for _ in $(seq 1 300); do
    shown && break
    kill -0 "$kivo_pid" 2>/dev/null || break
    sleep 0.1
  done
  shot="$root/build/kivo-screenshot.png"
  import -window root "$shot"
  echo "No display: Kivo ran on a private one; screenshot saved to $shot"
  kill "$kivo_pid" 2>/dev/null || true
else
  exec "${program[@]}"
fi
