#!/bin/sh
# Runs a command where rlottie cannot be loaded, as on a system without it: every rlottie library
# hidden (scripts/without_libraries.sh). The command's own status is the script's.
#   sh scripts/without_rlottie.sh COMMAND [ARGUMENTS...]
exec sh "$(dirname "$0")/without_libraries.sh" 'librlottie.so*' --name librlottie.so.0-1 --name librlottie.so.0 -- "$@"
