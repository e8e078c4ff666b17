#!/bin/sh
# Runs a command where some shared libraries cannot be loaded, as on a system without them: in a
# mount namespace of its own (unshare), every library file that matches one of the patterns (in
# /usr/lib/x86_64-linux-gnu) has /dev/null mounted over it, so the loader finds nothing it can load
# under any of their names. Before the command runs, each name found (and each extra name given
# with --name) is checked to fail to load there. The command's own status is the script's.
#   sh scripts/without_libraries.sh PATTERN... [--name NAME]... -- COMMAND [ARGUMENTS...]
set -eu

if [ "${QUOR_INSIDE_WITHOUT_LIBRARIES:-}" != 1 ]; then
    QUOR_INSIDE_WITHOUT_LIBRARIES=1 exec unshare --mount --map-root-user sh "$0" "$@"
fi

names=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    if [ "$1" = "--name" ]; then
        names="$names $2"
        shift 2
        continue
    fi
    for f in /usr/lib/x86_64-linux-gnu/$1; do
        [ -e "$f" ] || continue
        names="$names $(basename "$f")"
        target=$(realpath "$f")
        # A file that several names point at is covered once.
        mountpoint -q "$target" 2>/dev/null || mount --bind /dev/null "$target"
    done
    shift
done
[ $# -gt 0 ] && shift

for name in $names; do
    if python3 -c "import ctypes, sys; ctypes.CDLL(sys.argv[1])" "$name" 2>/dev/null; then
        echo "without_libraries.sh: $name still loads" >&2
        exit 1
    fi
done

unset QUOR_INSIDE_WITHOUT_LIBRARIES
exec "$@"
