#!/usr/bin/env bash
# The clipper's cost before and after: builds an earlier commit's clipper (default: the
# merge base with main) with this tree's benchmark sources, checks that both compute the
# same output, and prints the instruction count of each setting, idle in host blocks of
# 512, 64 and 32 samples and driven in blocks of 512 and 64, as a ratio to the same baseline
# (JUCE's oversampling around std::tanh on the same signal), counted by callgrind, so a
# loaded machine does not skew it.
#
# Usage: bench/orvo_clip_compare.sh [commit] [seconds of audio, default 0.5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-3}"
rev="${1:-$(git -C "$root" merge-base HEAD main)}"
seconds="${2:-0.5}"
# A folder of this run's own (two runs at once never share one), removed when it ends.
work="$(mktemp -d "${TMPDIR:-/tmp}/orvo_clip_compare_$(git -C "$root" rev-parse --short "$rev").XXXXXX")"
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "valgrind is needed for the instruction counts"; exit 1; }

mkdir -p "$work/src"
git -C "$root" archive "$rev" | tar -x -C "$work/src"
cp "$root"/bench/orvo_clip*.cpp "$root"/bench/BenchArguments.h "$work/src/bench/"
cp "$root"/project/tests/ClipperScenarios.h "$work/src/project/tests/"
cmake -S "$work/src" -B "$work/build" -G Ninja >/dev/null
cmake --build "$work/build" --parallel "$jobs" --target bench_orvo_clip bench_orvo_clip_equivalence >/dev/null
cmake --build "$build" --parallel "$jobs" --target bench_orvo_clip bench_orvo_clip_equivalence >/dev/null

before="$work/build/bench"
after="$build/bench"

"$before/bench_orvo_clip_equivalence" --render "$work/before.f32"
"$after/bench_orvo_clip_equivalence" --render "$work/after.f32"
"$after/bench_orvo_clip_equivalence" --compare "$work/before.f32" "$work/after.f32" || true

count() {
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*secondsFor*' --callgrind-out-file=/dev/null \
    "$@" 2>&1 >/dev/null | awk '/I +refs:/ { gsub(",", "", $4); total = $4 } END { print total }'
}

names=("1x" "2x IIR" "2x FIR" "4x IIR" "4x FIR" "8x IIR" "8x FIR" "16x IIR" "16x FIR")
echo "instructions per setting as a ratio to the baseline, $seconds s of stereo noise, commit $rev before"
for workload in idle driven; do
  blocks="512 64 32"
  [ "$workload" = driven ] && blocks="512 64"
  for block in $blocks; do
    echo "$workload, host blocks of $block samples"
    printf "%-8s %8s %8s %8s\n" setting before after speedup
    for i in "${!names[@]}"; do
      base=$(count "$after/bench_orvo_clip" --run baseline "$i" "$seconds" "$block" "$workload")
      b=$(count "$before/bench_orvo_clip" --run clipper "$i" "$seconds" "$block" "$workload")
      a=$(count "$after/bench_orvo_clip" --run clipper "$i" "$seconds" "$block" "$workload")
      awk -v n="${names[$i]}" -v base="$base" -v b="$b" -v a="$a" \
        'BEGIN { printf "%-8s %8.2f %8.2f %8.2f\n", n, b / base, a / base, b / a }'
    done
  done
done
