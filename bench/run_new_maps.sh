#!/usr/bin/env bash
# Runs the "New maps only" benchmark (20,000 maps, 100,000 demos) and prints the
# ratios of start-up and of a Generate pass with the mode against without it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target new_maps_bench
out=$(pwd)/build/linux/new_maps_bench.json
build/linux/new_maps_bench --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
t = {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def row(what, value, base, goal=""):
    print(f"{what:48s} {value:10.2f} ms  {value / base:7.2f} x without the mode {goal}")
row("start-up with New maps only", t["BM_StartUp/1"], t["BM_StartUp/0"], "(goal: at most 1.2)")
row("Generate pass with New maps only", t["BM_GeneratePass/1"], t["BM_GeneratePass/0"], "(goal: at most 1.2)")
row("the pass right after a new demo", t["BM_GeneratePassAfterANewDemo"], t["BM_GeneratePass/0"],
    "(the demos read again)")
PY
