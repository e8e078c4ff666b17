#!/bin/sh
# Runs a command where WebKitGTK cannot be loaded, as on a system without it: every WebKitGTK and
# JavaScriptCore library hidden (scripts/without_libraries.sh). The command's own status is the
# script's.
#   sh scripts/without_webkit.sh COMMAND [ARGUMENTS...]
exec sh "$(dirname "$0")/without_libraries.sh" 'libwebkit2gtk-4.*.so.*' 'libjavascriptcoregtk-4.*.so.*' \
    --name libwebkit2gtk-4.1.so.0 --name libwebkit2gtk-4.0.so.37 -- "$@"
