#!/usr/bin/env bash
# Builds everything and runs every test. Interface tests need an X display: the
# tests run under xvfb-run when no display is set, and here a test that needs one
# fails when none can be had instead of skipping. Extra arguments go to ctest
# (e.g. -L tools, -R HostProgram).
#
# With QUOR_FUZZ_BUILD=1 it also builds, before the tests, every libFuzzer program with
# clang and every area with unity batches off, in a second build folder ($FUZZ_BUILD_DIR,
# default build-fuzz/): a missing include that a unity batch hides, or a fuzz program that
# stops compiling or linking, fails the run. Each libFuzzer program then runs its inputs once
# (the fuzz.<name>.libfuzzer tests of that folder). A cold build of it is far longer than the
# main one: at 3 jobs on a 15-core machine under a load of 8 to 47 it got through 570 of its
# 1,813 steps in 47 minutes (the JUCE modules, tools, compression, the codec, streaming, the
# DSP library and 21 of the 66 libFuzzer programs; 8,400 s of compile time summed over the jobs),
# and the instrumented copies of the core, scripting and node libraries are still to come. With
# the cold main build at about 45 of CI's 75 minutes on 2 cores it cannot fit, so the test
# command skips it unless asked and says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"

start=$(date +%s)
"$root/scripts/build.sh"
echo "build took $(( $(date +%s) - start )) s"

fuzz_build="${QUOR_FUZZ_BUILD:-0}"
if [ "$fuzz_build" = 1 ]; then
  start=$(date +%s)
  fuzz_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -G Ninja -DQUOR_BUILD_FUZZERS=ON -DQUOR_UNITY_BUILD=OFF >/dev/null
  cmake --build "$fuzz_dir" --parallel "$jobs" --target quor_fuzzers_and_areas
  echo "libFuzzer programs and non-unity build ($fuzz_dir) took $(( $(date +%s) - start )) s"
else
  echo "skipped: the libFuzzer programs and the non-unity build (clang, $root/build-fuzz);" \
       "QUOR_FUZZ_BUILD=1 builds them (a cold build takes longer than CI's budget)"
fi

cd "$build"
export QUOR_REQUIRE_DISPLAY=1
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$jobs" "$@"
fi
exec ctest --output-on-failure --parallel "$jobs" "$@"
