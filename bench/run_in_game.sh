#!/usr/bin/env bash
# Runs the "Load picks in the game" benchmark and prints the median time from a pick
# handed to the game link to the game having its map command, against the median bare
# UDP round trip on loopback of the same run (goal: at most 50 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target in_game_bench
out=$(pwd)/build/linux/in_game_bench.json
build/linux/in_game_bench --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
m = {b["name"].split("/")[0]: b["median_us"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
pick, bare = m["BM_PickToEngine"], m["BM_BareRoundTrip"]
print(f"pick to the game's map command  {pick / 1000:8.3f} ms (median)  {pick / bare:6.1f} x a bare round trip"
      f" ({bare:.0f} us); goal: at most 50 ms")
PY
