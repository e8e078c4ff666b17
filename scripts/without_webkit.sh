#!/bin/sh
# Runs a command where WebKitGTK cannot be loaded, as on a system without it: in a mount namespace
# of its own (unshare), every WebKitGTK and JavaScriptCore library file has /dev/null mounted over
# it, so the loader finds nothing it can load under any of their names. Before the command runs,
# each name is checked to fail to load there. The command's own status is the script's.
#   sh scripts/without_webkit.sh COMMAND [ARGUMENTS...]
set -eu

if [ "${QUOR_INSIDE_WITHOUT_WEBKIT:-}" != 1 ]; then
    QUOR_INSIDE_WITHOUT_WEBKIT=1 exec unshare --mount --map-root-user sh "$0" "$@"
fi

names=""
for f in /usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.*.so.* /usr/lib/x86_64-linux-gnu/libjavascriptcoregtk-4.*.so.*; do
    [ -e "$f" ] || continue
    names="$names $(basename "$f")"
    target=$(realpath "$f")
    # A file that several names point at is covered once.
    mountpoint -q "$target" 2>/dev/null || mount --bind /dev/null "$target"
done

for name in $names libwebkit2gtk-4.1.so.0 libwebkit2gtk-4.0.so.37; do
    if python3 -c "import ctypes, sys; ctypes.CDLL(sys.argv[1])" "$name" 2>/dev/null; then
        echo "without_webkit.sh: $name still loads" >&2
        exit 1
    fi
done

unset QUOR_INSIDE_WITHOUT_WEBKIT
exec "$@"
