#!/usr/bin/env bash
# Fuzzes the archive reader (its directory and entries), the .defi reader and the
# levelshot's decoding with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer for a bounded number
# of runs each (default 200000).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200000}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in zip_directory defi levelshot; do
  corpus=build/fuzz/corpus-$target
  mkdir -p "$corpus"
  build/fuzz/make_fuzz_corpus "$target" "$corpus"
  "build/fuzz/${target}_fuzz" -runs="$runs" -max_len=4096 -print_final_stats=0 -artifact_prefix=build/fuzz/ "$corpus" 2>&1 | tail -n 3
done
