#!/usr/bin/env bash
# Configures and builds everything (plug-in, host program, tests, benchmarks) into
# $BUILD_DIR (default: build/). Extra arguments go to cmake's configure step,
# e.g. -DQUOR_SANITIZE=address.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
. "$root/scripts/build_jobs.sh"
jobs="$(quor_build_jobs)"

# Warnings of the project's own code fail the build (-DQUOR_WARNINGS_AS_ERRORS=OFF after it undoes it).
cmake -S "$root" -B "$build" -G Ninja -DQUOR_WARNINGS_AS_ERRORS=ON "$@"
cmake --build "$build" --parallel "$jobs"
