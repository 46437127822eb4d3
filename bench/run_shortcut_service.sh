#!/usr/bin/env bash
# Measures Kivo's start-up to its mapped window on a Wayland desktop whose KDE
# shortcut service never answers, against one with no such service: both on session
# buses of their own with the stand-in portal (tests/e2e/stand_in_portal.cpp), started
# in turns on the same private X display. Asking the service must not hold up the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target kivo startup_bench stand_in_portal
unset DISPLAY
source scripts/xvfb-session.sh
kivo_start_display
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
desktop() {  # desktop NAME [--no-kde]: a bus with the stand-in portal, and NAME, Kivo on it
  local bus bus_pid
  { read -r bus; read -r bus_pid; } < <(dbus-daemon --config-file=tests/e2e/private_bus.conf --fork --print-address=1 --print-pid=1)
  pids+=("$bus_pid")
  DBUS_SESSION_BUS_ADDRESS=$bus build/linux/stand_in_portal --at-once "${@:2}" </dev/null >"$work/$1.out" 2>&1 &
  pids+=($!)
  until grep -qx ready "$work/$1.out"; do kill -0 "${pids[-1]}" || exit 1; sleep 0.1; done
  printf '#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS=%s XDG_RUNTIME_DIR=%s WAYLAND_DISPLAY=kivo-bench-none QT_QPA_PLATFORM=xcb exec %s\n' \
    "$bus" "$work/runtime" "$(pwd)/build/linux/kivo" >"$work/$1"
  chmod +x "$work/$1"
}
desktop hanging
desktop none --no-kde
build/linux/startup_bench "$work/hanging" "$work/none" "${1:-21}" 20000 \
  "a shortcut service that never answers" "no shortcut service"
echo "  the never-answering service was asked $(grep -c '^asked kde' "$work/hanging.out") times"
