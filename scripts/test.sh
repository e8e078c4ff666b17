#!/usr/bin/env bash
# Builds everything and runs every test. Interface tests need an X display: the
# tests run under xvfb-run when no display is set, and here a test that needs one
# fails when none can be had instead of skipping. Extra arguments go to ctest
# (e.g. -L tools, -R HostProgram).
#
# On machines with 8 or more cores (nproc) it also builds, before the tests, every
# libFuzzer program with clang and every area with unity batches off, in a second build
# folder ($FUZZ_BUILD_DIR, default build-fuzz/): a missing include that a unity batch hides,
# or a fuzz program that stops compiling or linking, fails the run. That build costs about
# as much as the main one when cold, too much for a 2-core CI's budget, so fewer cores skip
# it and say so. QUOR_FUZZ_BUILD=0 skips it, =1 forces it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"

start=$(date +%s)
"$root/scripts/build.sh"
echo "build took $(( $(date +%s) - start )) s"

fuzz_build="${QUOR_FUZZ_BUILD:-auto}"
if [ "$fuzz_build" = auto ]; then
  if [ "$(nproc)" -ge 8 ]; then fuzz_build=1; else fuzz_build=0; fi
fi
if [ "$fuzz_build" = 1 ]; then
  start=$(date +%s)
  fuzz_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -G Ninja -DQUOR_BUILD_FUZZERS=ON -DQUOR_UNITY_BUILD=OFF >/dev/null
  cmake --build "$fuzz_dir" --parallel "$jobs" --target quor_fuzzers_and_areas
  echo "libFuzzer programs and non-unity build ($fuzz_dir) took $(( $(date +%s) - start )) s"
else
  echo "skipped: the libFuzzer programs and the non-unity build (clang, $root/build-fuzz) are built only on" \
       "machines with 8 or more cores; this one has $(nproc) (QUOR_FUZZ_BUILD=1 builds them anyway)"
fi

cd "$build"
export QUOR_REQUIRE_DISPLAY=1
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$jobs" "$@"
fi
exec ctest --output-on-failure --parallel "$jobs" "$@"
