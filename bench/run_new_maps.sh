#!/usr/bin/env bash
# Runs the "New maps only" benchmarks (20,000 maps, 100,000 demos) and prints the
# ratios of start-up and of a Generate pass with the mode against without it: the
# dialog in one process, then the program's start to its mapped window on a private
# X display (startup_bench, the demos in the per-user folder ~/.q3a), with 20,000
# maps or each MAPS in turn.
# Usage: [RUNS=N] bench/run_new_maps.sh [MAPS...], e.g. bench/run_new_maps.sh 20000 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target new_maps_bench kivo startup_bench
out=$(pwd)/build/linux/new_maps_bench.json
build/linux/new_maps_bench --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
t = {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def row(what, value, base, goal=""):
    print(f"{what:48s} {value:10.2f} ms  {value / base:7.2f} x without the mode {goal}")
row("the dialog alone with New maps only", t["BM_StartUp/1"], t["BM_StartUp/0"],
    "(in one process: the demos are read with no program start to overlap; the goal is the start below)")
row("Generate pass with New maps only", t["BM_GeneratePass/1"], t["BM_GeneratePass/0"], "(goal: at most 1.2)")
row("the pass right after a new demo", t["BM_GeneratePassAfterANewDemo"], t["BM_GeneratePass/0"],
    "(the demos read again)")
PY

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without the option the mode is off, whatever the window menu left it at here.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/home/.q3a/defrag/demos" "$work/home/.q3a/baseq3"
printf 'seta name "me"\n' >"$work/home/.q3a/baseq3/q3config.cfg"
(cd "$work/home/.q3a/defrag/demos" && python3 -c "
for i in range(100000):
    open('map%05d[%s.%s]00.%02d.%03d(%s).dm_68' % (i % 6666, 'df' if i % 2 else 'mdf', 'vq3' if i % 5 else 'cpm',
         i % 60, i % 1000, 'me' if i % 4 else 'other'), 'w').close()")
# Both started the same way, through sh, so that only the option differs.
printf '#!/bin/sh\nexec "%s" --new-maps-only\n' "$(pwd)/build/linux/kivo" >"$work/with-mode"
printf '#!/bin/sh\nexec "%s"\n' "$(pwd)/build/linux/kivo" >"$work/without-mode"
chmod +x "$work/with-mode" "$work/without-mode"
unset DISPLAY
source scripts/xvfb-session.sh
kivo_start_display
echo "start-up to the mapped window: \"Kivo\" is with New maps only, \"bare\" the same Kivo without it (goal: at most 1.2)"
for maps in "${@:-20000}"; do
  HOME="$work/home" XDG_DATA_HOME='' build/linux/startup_bench "$work/with-mode" "$work/without-mode" "${RUNS:-15}" "$maps" |
    sed "s/ *(goal.*//"
done
