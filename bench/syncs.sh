#!/usr/bin/env bash
# What forcing the files to the disk costs a run: the time the program
# spends in its barriers (fdatasync of the two copies and of the commit;
# fsync of the private directory after the copies, after the commit and
# after the renames, and of the current directory after the renames), as
# strace times each call, over RUNS runs of the benchmark's session. Run
# bench/run.sh first: it builds the program and the session.
# Needs: strace. Usage: bench/syncs.sh [RUNS] (default 100)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100}
out=$top/bench/out
program=$out/build/src/app/sunpath
if [ ! -x "$program" ] || [ ! -f "$out/answers" ]; then
  echo "run bench/run.sh first" >&2
  exit 1
fi
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
for _ in $(seq "$runs"); do
  (cd "$out/run" && strace -qq -T -e trace=fsync,fdatasync -o "$trace" "$program" \
    < "$out/answers" > /dev/null)
  # Each line ends with the call's time, <0.000613>.
  sed -n 's/.*<\([0-9.]*\)>$/\1/p' "$trace" | awk '{ s += $1; n += 1 } END { printf "%.6f %d\n", s, n }'
done | sort -n | awk -v runs="$runs" '
  { seconds[NR] = $1; calls = $2 }
  END {
    printf "syncs per run: %d; time in them per run (ms): median %.2f, min %.2f, max %.2f (%d runs)\n",
      calls, seconds[int((NR + 1) / 2)] * 1000, seconds[1] * 1000, seconds[NR] * 1000, runs
  }'
