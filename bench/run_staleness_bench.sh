#!/usr/bin/env bash
# Measures what the look at the installed maps adds to Kivo's start-up: 20,000 maps in
# 5,000 archives against the same list without archives, on a private X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target kivo kivo-maplist staleness_bench
unset DISPLAY
source scripts/xvfb-session.sh
kivo_start_display
build/linux/staleness_bench "$(pwd)/build/linux/kivo" "$(pwd)/build/linux/kivo-maplist" "${1:-21}"
