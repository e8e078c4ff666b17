#!/usr/bin/env bash
# Builds and runs every benchmark in bench/. Each prints its figures as ratios to a
# baseline measured in the same run, so numbers compare across machines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" >/dev/null

found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
