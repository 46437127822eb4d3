#!/usr/bin/env bash
# Runs the benchmark of "Show the map" and prints how long a selection takes to its
# picture at 20,000 maps, against decoding the levelshot alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target show_map_bench
out=build/linux/show_map_bench.json
build/linux/show_map_bench --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
alone, follow = runs["BM_DecodeAlone/real_time"], runs["BM_FollowSelection/real_time"]
first = runs["BM_FirstSelection/real_time"]
print(f"decoding the levelshot alone: {alone:7.2f} ms")
print(f"a selection to its answer:    {follow:7.2f} ms  = {follow / alone:.2f} x decoding alone (goal: within 50 ms)")
print(f"the first, files read first:  {first:7.2f} ms  = {first / alone:.2f} x decoding alone")
PY
