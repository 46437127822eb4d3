#!/usr/bin/env bash
# Builds everything on both systems and runs every test: Linux natively, the
# Windows build under Wine, both on a private X display when none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests

# All cores, unless CMAKE_BUILD_PARALLEL_LEVEL says how many.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
status=0
# Every script, and the lines of maplist.bat that sh runs (cmd.exe runs the others).
git ls-files -z '*.sh' | xargs -0 shellcheck scripts/wine-run .ci/run || status=1
grep '^:;' maplist.bat | shellcheck --shell=sh - || status=1

# A folder that scripts/run.sh configured without the tests gets them.
cmake --preset linux -DBUILD_TESTING=ON >/dev/null
cmake --build --preset linux
cmake --preset windows -DBUILD_TESTING=ON >/dev/null
cmake --build --preset windows
# What a packager builds: each system's package, without the tests and without the stand-in game.
for system in linux windows; do
  cmake --workflow --preset "package-$system" >/dev/null || status=1
  if grep -q quake3_standin "build/package-$system/build.ninja"; then
    echo "the package-$system build makes the stand-in game" >&2
    status=1
  fi
done

source scripts/xvfb-session.sh
kivo_start_display
kivo_start_wine

bash scripts/fuzz.sh 100000 || status=1
# The launch thread and the game process under ThreadSanitizer and AddressSanitizer.
for sanitizer in thread address; do
  cmake --preset "linux-$sanitizer" >/dev/null
  cmake --build --preset "linux-$sanitizer"
  for program in launch_tests process_tests; do
    "build/linux-$sanitizer/$program" --gtest_brief=1 || status=1
  done
done
# Both suites as in a player's account, which they must neither see nor touch.
bash tests/player_home.sh ctest --preset linux -j "$jobs" || status=1
bash tests/player_home.sh ctest --preset windows || status=1
exit $status
