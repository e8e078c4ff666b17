#!/usr/bin/env bash
# Builds the plug-in and the host program (nothing else), then runs the product's main job:
# clips an audio file through the VST3 exactly as a DAW's offline bounce would.
#
#   scripts/run.sh [input.wav [output.wav]] [quor-host render options...]
#
# Without an input file a one-second 1 kHz sine at 0 dBFS is rendered. Options such
# as --set "Name=0.5" are passed on to `quor-host render`; without any, the first
# clipper's drive is set to 6 dB. The levels in and out and the parameters used are printed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

. "$root/scripts/build_jobs.sh"
jobs="$(quor_build_jobs)"

# Only what this script runs: the plug-in and the host program (scripts/test.sh builds the rest).
# The build's output is shown only when it fails.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -G Ninja && cmake --build "$build" --parallel "$jobs" --target KlvOrvoViva_VST3 quor-host; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "the build failed" >&2
  exit 1
fi

host="$build/host/quor-host"
# The product's bundle by its name: a test build also makes the position probe's bundle there.
bundle="$(find "$build/plugin" -maxdepth 4 -type d -name 'KLV ORVO VIVA.vst3' | head -n 1)"

source_args=(--sine 1000 --gain-db 0)
output="$root/orvo-output.wav"
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then source_args=(--input "$1"); shift; fi
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then output="$1"; shift; fi

info="$("$host" info "$bundle")"
echo "$info"

# Without settings of the user's own, drive the first clipper by 6 dB so the clipping
# is audible and shows in the levels printed below.
if [[ " $* " != *" --set"* ]] && grep -q 'name="Clipper 1 Drive"' <<<"$info"; then
  set -- "$@" --set-text "Clipper 1 Drive=6"
fi

printf 'quor-host render'; printf ' %q' "$bundle" "${source_args[@]}" --output "$output" "$@"; echo
"$host" render "$bundle" "${source_args[@]}" --output "$output" "$@"
echo "output: $output"
