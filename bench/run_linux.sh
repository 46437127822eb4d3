#!/usr/bin/env bash
# Runs the Linux benchmarks of the chooser and the Generate pass, and prints their ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target chooser_bench
out=$(pwd)/build/linux/chooser_bench.json
build/linux/chooser_bench --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
t = {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def row(what, value, base, goal=""):
    print(f"{what:44s} {value:10.2f} ms  {value / base:7.2f} x the baseline {goal}")
for n in (20000, 100000):
    row(f"adding {n} names one at a time", t[f"BM_AddStringOneAtATime/{n}"], t[f"BM_SortNamesBaseline/{n}"],
        "(goal at 20000: at most 2)" if n == 20000 else "")
for n in (20000, 100000, 1000000):
    row(f"Generate pass, new list of {n}", t[f"BM_GeneratePassNewList/{n}"], t[f"BM_ReadCleanSortBaseline/{n}"],
        "(goal: at most 1.5)" if n == 20000 else "(goal: at most 2)")
    if n != 1000000:
        row(f"Generate pass, same list of {n}", t[f"BM_GeneratePassSameList/{n}"], t[f"BM_ReadCleanSortBaseline/{n}"])
row("opening the drop-down with 100000", t["BM_OpenDropDown/100000"], t["BM_OpenDropDown/100"], "(against 100 entries)")
row("typing a letter with 100000", t["BM_TypeLetter/100000"], t["BM_TypeLetter/100"], "(against 100 entries)")
PY
