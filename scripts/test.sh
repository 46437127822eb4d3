#!/usr/bin/env bash
# Builds everything on both systems and runs every test: Linux natively, the
# Windows build under Wine, both on a private X display when none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests

jobs=$(nproc)
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

source scripts/xvfb-session.sh
kivo_start_display
kivo_start_wine

status=0
bash scripts/fuzz.sh 100000 || status=1
# The launch thread and the game process under ThreadSanitizer and AddressSanitizer.
for sanitizer in thread address,undefined; do
  dir=build/linux-${sanitizer%%,*}
  cmake -S . -B "$dir" -G Ninja -DKIVO_SANITIZE="$sanitizer" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$jobs" --target unit_tests
  "$dir/unit_tests" --gtest_filter='*Launch*:*Compose*' --gtest_brief=1 || status=1
done
ctest --preset linux -j "$jobs" || status=1
ctest --preset windows || status=1
exit $status
