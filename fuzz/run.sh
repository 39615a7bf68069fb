#!/usr/bin/env bash
# Builds the dialogue fuzzer with clang and runs it for a while.
# Usage: fuzz/run.sh [SECONDS] (default 60)
# New interesting inputs go to fuzz-build/corpus, not into the repository's
# seed corpus; a finding is written to fuzz-build/ as crash-*, timeout-* or
# leak-* and the run fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$top/fuzz-build
CXX=clang++ cmake -S "$top" -B "$build" -DSUNPATH_FUZZ=ON -DSUNPATH_TESTS=OFF -DSUNPATH_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j2
mkdir -p "$build/corpus"
# The fuzzer works in a scratch directory of its own, so every path is absolute.
"$build/fuzz/dialogue_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=512 \
  -artifact_prefix="$build/" -print_final_stats=1 "$build/corpus" "$top/fuzz/corpus"
