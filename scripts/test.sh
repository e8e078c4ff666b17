#!/usr/bin/env bash
# Builds everything and runs every test. Interface tests need an X display: the
# tests run under xvfb-run when no display is set, and here a test that needs one
# fails when none can be had instead of skipping. Extra arguments go to ctest
# (e.g. -L tools, -R HostProgram).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"

start=$(date +%s)
"$root/scripts/build.sh"
echo "build took $(( $(date +%s) - start )) s"

cd "$build"
export QUOR_REQUIRE_DISPLAY=1
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$jobs" "$@"
fi
exec ctest --output-on-failure --parallel "$jobs" "$@"
