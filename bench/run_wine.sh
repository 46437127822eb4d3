#!/usr/bin/env bash
# Builds the Windows benchmarks and runs them under Wine on a private display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target bench_generate_pass
source scripts/xvfb-session.sh
kivo_start_display
kivo_start_wine
cd build/windows
/usr/lib/wine/wine64 bench_generate_pass.exe
