#!/usr/bin/env bash
# JUCE's hosting class's share of the plug-in's work in instructions, counted by callgrind, so
# that a loaded machine or where the two instances happen to lie in the caches does not move it:
# the plug-in through the hosting class against the plug-in's own layers alone (the same
# signal and settings, the same number of blocks), idle and driven, at 1x, where the node is
# cheapest and a fixed cost per block weighs most, and at 4x. Its line is 2 % at 1x, as in
# bench_plugin_in_host, whose CPU-time figure for it scatters by a point or more.
#
# Usage: bench/hosting_class_instructions.sh [blocks, default 190]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${BUILD_DIR:-$root/build}/bench/bench_plugin_in_host"
blocks="${1:-190}"

command -v valgrind >/dev/null || { echo "valgrind is needed for the instruction counts"; exit 1; }
[ -x "$bench" ] || { echo "build bench_plugin_in_host first ($bench)"; exit 1; }

count() {
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*runSignal*' --callgrind-out-file=/dev/null \
    "$bench" --run "$@" "$blocks" 2>&1 >/dev/null | awk '/I +refs:/ { gsub(",", "", $4); total = $4 } END { print total }'
}

echo "JUCE's hosting class in instructions, $blocks blocks of 512 samples; load average $(cut -d' ' -f1 /proc/loadavg)"
printf "%-10s %-7s %14s %14s %8s %s\n" setting signal "through it" "layers alone" share line
for setting in "1x 0" "4x 2"; do
  set -- $setting
  for workload in idle driven; do
    hosted=$(count plugin "$workload" "$2")
    layers=$(count layers "$workload" "$2")
    awk -v s="$1" -v w="$workload" -v h="$hosted" -v l="$layers" -v at1x="$([ "$1" = 1x ] && echo 1 || echo 0)" 'BEGIN {
      share = (h / l - 1) * 100
      verdict = at1x ? (share <= 2 ? "within 2 %" : "over 2 %") : "-"
      printf "%-10s %-7s %14d %14d %+7.2f%% %s\n", s, w, h, l, share, verdict
    }'
  done
done
