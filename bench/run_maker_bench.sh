#!/usr/bin/env bash
# Runs kivo-maplist's benchmark and prints its ratios against the two baselines.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target maplist_maker_bench
out=build/linux/maplist_maker_bench.json
build/linux/maplist_maker_bench --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
bare, ours, unzip = runs["BM_BareDirectoryRead"], runs["BM_KivoMaplist"], runs["BM_UnzipLoop/iterations:1"]
alone = runs["BM_KivoMaplistListOnly"]
print(f"bare directory read: {bare:9.1f} ms")
print(f"the list alone:      {alone:9.1f} ms  = {alone / bare:.2f} x the bare read (goal: at most 1.3)")
print(f"kivo-maplist:        {ours:9.1f} ms  = {ours / alone:.2f} x the list alone, with the maps file (goal: at most 1.3)")
print(f"unzip -Z1 loop:      {unzip:9.1f} ms  = kivo-maplist is {unzip / ours:.0f} x faster (goal: at least 50)")
PY
