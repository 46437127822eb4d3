#!/usr/bin/env bash
# Fuzzes the archive directory reader with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded number of runs (default 200000).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200000}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus=build/fuzz/corpus
mkdir -p "$corpus"
build/fuzz/make_fuzz_corpus "$corpus"
build/fuzz/zip_directory_fuzz -runs="$runs" -max_len=4096 -print_final_stats=0 -artifact_prefix=build/fuzz/ "$corpus" 2>&1 | tail -n 3
