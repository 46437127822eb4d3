#!/usr/bin/env bash
# Builds Kivo and starts it in the given game folder (default: the current one).
# Without a display it runs on a private X display and saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game_folder=$(cd "${1:-.}" && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target Kivo

source scripts/xvfb-session.sh
headless=0
if [ -z "${DISPLAY:-}" ]; then headless=1; fi
kivo_start_display
kivo_start_wine

cd "$game_folder"
if [ $headless -eq 1 ]; then
  /usr/lib/wine/wine64 "$root/build/windows/Kivo.exe" &
  kivo_pid=$!
  sleep 3
  shot="$root/build/kivo-screenshot.png"
  import -window root "$shot"
  echo "No display: Kivo ran on a private one; screenshot saved to $shot"
  kill "$kivo_pid" 2>/dev/null || true
else
  /usr/lib/wine/wine64 "$root/build/windows/Kivo.exe"
fi
