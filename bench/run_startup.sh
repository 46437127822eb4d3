#!/usr/bin/env bash
# Measures Kivo's start-up to its mapped window with 20,000 maps (or MAPS) against a
# bare Qt dialog with the same controls, on a private X display.
# Usage: bench/run_startup.sh [RUNS [MAPS]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target kivo startup_bench startup_baseline
unset DISPLAY
source scripts/xvfb-session.sh
kivo_start_display
build/linux/startup_bench "$(pwd)/build/linux/kivo" "$(pwd)/build/linux/startup_baseline" "${1:-21}" "${2:-20000}"
