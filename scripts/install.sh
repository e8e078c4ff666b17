#!/usr/bin/env bash
# Builds the VST3 and installs the bundle into ~/.vst3, where Linux hosts (Ardour, Bitwig,
# REAPER, Carla, ...) look for the user's VST3 plug-ins.
#
#   scripts/install.sh              # build, then copy the bundle to ~/.vst3
#   VST3_DIR=/some/dir scripts/install.sh
#
# An installed bundle of the same name is replaced only once the new copy is complete.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
. "$root/scripts/build_jobs.sh"
jobs="$(quor_build_jobs)"
dest="${VST3_DIR:-$HOME/.vst3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target KlvOrvoViva_VST3 --parallel "$jobs"

bundle="$build/plugin/KlvOrvoViva_artefacts/Release/VST3/KLV ORVO VIVA.vst3"
if [ ! -f "$bundle/Contents/x86_64-linux/KLV ORVO VIVA.so" ]; then
  echo "install.sh: the build made no bundle at $bundle" >&2
  exit 1
fi

mkdir -p "$dest"
target="$dest/$(basename "$bundle")"
staging="$(mktemp -d "$dest/.install.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
cp -R "$bundle" "$staging/"
rm -rf "$target"
mv "$staging/$(basename "$bundle")" "$target"
echo "installed: $target"
