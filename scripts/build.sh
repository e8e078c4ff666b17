#!/usr/bin/env bash
# Configures and builds everything (plug-in, host program, tests, benchmarks) into
# $BUILD_DIR (default: build/). Extra arguments go to cmake's configure step,
# e.g. -DQUOR_SANITIZE=address.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"

cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$jobs"
