#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project need.
# Run as root on Debian 12. Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root (it calls apt-get install)" >&2
  exit 1
fi

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # the framework, with its own Linux dependencies pulled in by the package
  juce-modules-source juce-modules-source-data
  libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  # libraries the engine links
  libzstd-dev zstd zlib1g-dev libpng-dev libjpeg-dev libfftw3-dev
  # SLEEF: the clipper's vector exp, log1p and atan
  libsleef-dev
  libflac-dev libogg-dev libvorbis-dev
  librlottie-dev nlohmann-json3-dev libconcurrentqueue-dev
  # HTTP and HTTPS of the scripts' server (JUCE's URL classes over libcurl)
  libcurl4-openssl-dev
  # tests
  libgtest-dev libgmock-dev xvfb xauth x11-utils procps
  # the looper's stretch measured against Rubber Band's fine engine (bench/looper_stretch_quality.cpp)
  librubberband-dev
  # instruction counts of the benchmarks (bench/orvo_clip_compare.sh, bench/hosting_class_instructions.sh)
  valgrind
  # tools used by tests to check our output independently
  # (python3-packaging: version comparison reference for the preset handler's isOldVersion)
  python3 python3-numpy python3-scipy python3-packaging sox nodejs node-css-tree node-color-name node-color-string node-acorn jq
  # the lossless format's sizes against FLAC's encoder
  flac
  # sample-file chunks (WAV "smpl", AIFF MARK/INST) read back independently
  sndfile-programs
  # sound selection by file-name pattern: a backtracking regex engine with a step limit
  libpcre2-dev
  # MIDI files written and read independently (the release trigger tests, the script file objects)
  python3-mido
  # the script file objects: enciphered files deciphered by pycryptodome's Blowfish, zip
  # archives unpacked by unzip for comparison
  python3-pycryptodome unzip
  # OSC messages sent and received by an independent implementation (global routing's OSC bridge)
  liblo-tools python3-liblo
  cmark cmark-gfm tidy libxml2-utils
  # the code editor's Faust library vocabulary is generated from the installed libraries
  # (scripts/generate_faust_library_rows.py)
  faust-common
  # flex-box layouts compared with the child boxes a headless browser computes for the same HTML and CSS
  chromium
  # interface tests: real mouse and key input under Xvfb, pixel boxes drawn independently, font names read from files
  xdotool imagemagick fontconfig
  # the script SVG object's raster compared with an independent SVG renderer
  librsvg2-bin
  # the clipboard as another X client sees it (Engine clipboard tests)
  xclip
  # the scripts' server tests: connections traced to show nothing leaves 127.0.0.1
  strace
  # the sample archive packer's peak memory, read by GNU time (quor-vorc tests)
  time
  # the editor's screenshot is checked by an independent PNG reader
  pngcheck
  # a third-party host for the integration test: Ardour's VST3 scanner and headless Lua sessions
  ardour
  # fonts loaded from their files by tests and embedded data (Space Grotesk comes from the npm registry, below)
  fonts-jetbrains-mono fonts-inter fonts-lato
  # font metrics checked against the font files (markdown layout tests)
  python3-fonttools
  # scripted graphics: scenes drawn independently by cairo, path geometry measured by shapely
  python3-cairo python3-shapely
  # neural models: torch.nn.Sequential printouts, state_dicts and forward passes from PyTorch itself
  python3-torch
  # script shaders: the fixed header and sample shaders compiled by the reference GLSL compiler
  glslang-tools
  # the libFuzzer programs (clang with its fuzzer runtime; scripts/test.sh builds them on 8 or more cores)
  clang libclang-rt-14-dev lld
  # the suite run beside a full CPU load (the loaded-machine check of the tests)
  stress-ng
)

export DEBIAN_FRONTEND=noninteractive
stamp=/var/lib/apt/lists/.quor-updated
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +720 2>/dev/null)" ]; then
  apt-get update
  touch "$stamp"
fi

# The web view display's browser (WebKitGTK, embedded through XEmbed, opened with dlopen on first
# use): its headers to build against and the library to run on, 4.1 where the distribution offers
# it (Debian 12 has both), else 4.0.
if apt-cache show libwebkit2gtk-4.1-dev >/dev/null 2>&1; then
  packages+=(libwebkit2gtk-4.1-dev)
else
  packages+=(libwebkit2gtk-4.0-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
fonts=/usr/local/share/quor/npm
# Both font packages go in one call: npm removes from the folder what a call does not name.
if [ ! -f "$fonts/node_modules/@expo-google-fonts/space-grotesk/400Regular/SpaceGrotesk_400Regular.ttf" ] ||
   [ ! -f "$fonts/node_modules/source-code-pro/OTF/SourceCodePro-Bold.otf" ]; then
  mkdir -p "$fonts"
  # Machines whose Node.js comes with its own npm refuse Debian's npm package.
  command -v npm >/dev/null || apt-get install -y --no-install-recommends npm
  npm install --no-save --no-audit --no-fund --prefix "$fonts" @expo-google-fonts/space-grotesk@0.4.1 source-code-pro@2.42.0
fi

# npm packages the style-sheet tests compare against, kept outside the source tree.
npm_dir=/opt/quor-node
# Both in one call (npm removes from the folder what a call does not name); @tonaljs/midi gives
# the note numbers of note names for the SFZ importer's tests.
if [ ! -f "$npm_dir/node_modules/bezier-easing/package.json" ] ||
   [ ! -f "$npm_dir/node_modules/@tonaljs/midi/package.json" ]; then
  command -v npm >/dev/null || apt-get install -y --no-install-recommends npm
  npm install --no-save --no-audit --no-fund --prefix "$npm_dir" bezier-easing@3.2.0 @tonaljs/midi@4.11.2
fi
echo "setup.sh: all build and test packages are installed"
