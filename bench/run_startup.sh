#!/usr/bin/env bash
# Measures Kivo's start-up to its mapped window with 20,000 maps (or each MAPS in
# turn, so that the growth shows) against a bare Qt dialog with the same controls,
# on a private X display.
# Usage: bench/run_startup.sh [RUNS [MAPS...]], e.g. bench/run_startup.sh 5 10000 100000 200000 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target kivo startup_bench startup_baseline
unset DISPLAY
source scripts/xvfb-session.sh
kivo_start_display
runs=${1:-21}
[ $# -gt 0 ] && shift
for maps in "${@:-20000}"; do
  build/linux/startup_bench "$(pwd)/build/linux/kivo" "$(pwd)/build/linux/startup_baseline" "$runs" "$maps"
done
