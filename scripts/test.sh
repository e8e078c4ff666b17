#!/usr/bin/env bash
# Builds everything and runs every test. Interface tests need an X display: the
# tests run on an Xvfb server of their own (scripts/with_x_display.sh) when no display is set, and here a test that needs one
# fails when none can be had instead of skipping. Extra arguments go to ctest
# (e.g. -L tools, -R HostProgram). The fuzz folder below and the main suite both run whatever
# the other gives; the last lines say which part failed, and the status fails if either did (the
# main suite's ctest status when it failed).
#
# On a machine of 8 or more cores (nproc) it also builds, before the tests, every libFuzzer
# program with clang and every area with unity batches off, in a second build folder
# ($FUZZ_BUILD_DIR, default build-fuzz/): a missing include that a unity batch hides, or a fuzz
# program that stops compiling or linking, fails the run. Each libFuzzer program then runs its
# inputs once, and each replay program too (that folder's fuzz tests). QUOR_FUZZ_BUILD=1 builds
# it on any machine, QUOR_FUZZ_BUILD=0 skips it. Measured on a 15-core machine shared with other
# builds, at 5 jobs: a cold build (an empty folder, none of its objects in ccache) took 1,813 s
# for the libFuzzer programs and areas (1,837 steps) and 77 s more for the replay programs (137)
# under a load average of 1 at the start and 10 to 17 during; a rebuild of an emptied folder
# from a warm ccache took 75 s for all 1,974 steps (load 8 to 10), and its 137 fuzz tests 3 s. With the cold main build at about 45 of CI's 75 minutes
# on 2 cores it cannot fit there, so a machine of fewer cores skips it and says why.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"

# The second build folder: by default only on a machine with at least 8 cores (nproc);
# QUOR_FUZZ_BUILD=1 builds it and QUOR_FUZZ_BUILD=0 skips it on any machine.
cores="$(nproc)"
fuzz_cores=8
fuzz_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
case "${QUOR_FUZZ_BUILD:-}" in
  1) fuzz_build=1; fuzz_why="QUOR_FUZZ_BUILD=1" ;;
  0) fuzz_build=0; fuzz_why="QUOR_FUZZ_BUILD=0" ;;
  "")
    if [ "$cores" -ge "$fuzz_cores" ]; then
      fuzz_build=1; fuzz_why="$cores cores, at least $fuzz_cores"
    else
      fuzz_build=0
      fuzz_why="this machine has $cores cores, fewer than $fuzz_cores (a cold build of it on 2 cores would not fit in CI's time)"
    fi ;;
  *) echo "QUOR_FUZZ_BUILD must be 1 (build the fuzz folder) or 0 (skip it), not '$QUOR_FUZZ_BUILD'" >&2
     exit 2 ;;
esac

# Free space on the disk of the build folders, in MB: the two folders take about 10 GB
# together (the fuzz folder's 70 statically linked programs 3.3 GB of it), and a full disk
# fails a link with "No space left on device", so each step says what it left.
free_mb() { df -Pm "$root" | awk 'NR == 2 { print $4 }'; }
echo "disk: $(free_mb) MB free before the build"

start=$(date +%s)
"$root/scripts/build.sh"
echo "build took $(( $(date +%s) - start )) s; disk: $(free_mb) MB free"

# The fuzz folder and the main suite both run whatever the other gives; the end says which part
# failed and the status is the main suite's ctest status, or the fuzz folder's when only it failed.
# Each part's tests run with a home folder of their own, emptied first: a test that writes into
# the user's own settings (~/.config, where the engine and the plug-in keep theirs) fails its
# part, naming what it wrote (settings_written_in lists it).
fresh_home() {
  rm -rf "$1" && mkdir -p "$1"
}
settings_written_in() {
  if [ -d "$1/.config" ]; then
    (cd "$1" && find .config -type f | sort | tr '\n' ' ')
  fi
}

fuzz_failed=""
fuzz_status=0
if [ "$fuzz_build" = 1 ]; then
  echo "building the libFuzzer programs and the non-unity build (clang, $fuzz_dir): $fuzz_why"
  start=$(date +%s)
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -G Ninja -DQUOR_BUILD_FUZZERS=ON -DQUOR_UNITY_BUILD=OFF -DQUOR_WARNINGS_AS_ERRORS=ON >/dev/null \
    || { fuzz_status=$?; fuzz_failed="its configure step"; }
  if [ -z "$fuzz_failed" ]; then
    cmake --build "$fuzz_dir" --parallel "$jobs" --target quor_fuzzers_and_areas \
      || { fuzz_status=$?; fuzz_failed="its build"; }
  fi
  if [ -z "$fuzz_failed" ]; then
    echo "libFuzzer programs and non-unity build ($fuzz_dir) took $(( $(date +%s) - start )) s; disk: $(free_mb) MB free"
    # The fuzz programs that make components open the display JUCE finds, ":0.0" when DISPLAY
    # is unset: beside another copy of this command, whose private display can be :0, they
    # connected to it and ended when it closed. They get a display of their own, as the suite does.
    fuzz_home="$fuzz_dir/test-home"
    fresh_home "$fuzz_home"
    if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
      (cd "$fuzz_dir" && HOME="$fuzz_home" sh "$root/scripts/with_x_display.sh" ctest -L fuzz --output-on-failure --parallel "$jobs") \
        || { fuzz_status=$?; fuzz_failed="its fuzz tests"; }
    else
      (cd "$fuzz_dir" && HOME="$fuzz_home" ctest -L fuzz --output-on-failure --parallel "$jobs") \
        || { fuzz_status=$?; fuzz_failed="its fuzz tests"; }
    fi
    written="$(settings_written_in "$fuzz_home")"
    if [ -z "$fuzz_failed" ] && [ -n "$written" ]; then
      fuzz_status=9
      fuzz_failed="its fuzz tests wrote into the user's settings folder (their home is $fuzz_home): $written"
    fi
  fi
else
  echo "skipped: the libFuzzer programs and the non-unity build (clang, $fuzz_dir):" \
       "$fuzz_why;" \
       "QUOR_FUZZ_BUILD=1 builds it anyway"
fi

cd "$build"
export QUOR_REQUIRE_DISPLAY=1
main_status=0
# The suite's own home folder (see fresh_home above).
test_home="$build/test-home"
fresh_home "$test_home"
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  # On a display of its own, with ctest's own status (with_x_display.sh says why not xvfb-run).
  HOME="$test_home" sh "$root/scripts/with_x_display.sh" ctest --output-on-failure --parallel "$jobs" "$@" || main_status=$?
else
  HOME="$test_home" ctest --output-on-failure --parallel "$jobs" "$@" || main_status=$?
fi
written="$(settings_written_in "$test_home")"
if [ -n "$written" ]; then
  echo "test.sh: the suite wrote into the user's settings folder (its home is $test_home): $written" >&2
  [ "$main_status" -eq 0 ] && main_status=9
fi

if [ -n "$fuzz_failed" ]; then
  echo "test.sh: FAILED: the fuzz folder ($fuzz_dir): $fuzz_failed (status $fuzz_status; disk: $(free_mb) MB free)" >&2
fi
if [ "$main_status" -ne 0 ]; then
  echo "test.sh: FAILED: the main suite ($build): ctest status $main_status (disk: $(free_mb) MB free)" >&2
  exit "$main_status"
fi
if [ -n "$fuzz_failed" ]; then
  exit "$fuzz_status"
fi
echo "test.sh: passed: the main suite and the fuzz folder ($( [ "$fuzz_build" = 1 ] && echo run || echo skipped))"
