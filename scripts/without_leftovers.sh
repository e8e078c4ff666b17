#!/bin/sh
# Runs a command with a temporary folder of its own (TMPDIR, which JUCE's temporary folder
# follows) and exits with the command's status, or with 3 where the command passed but left
# anything in that folder: what a program makes there for itself it removes before it ends.
# What a command that failed left is kept for a look (a test keeps its files when it fails),
# and the folder named.
#
#   without_leftovers.sh command [arguments...]
set -u
if [ "$#" -eq 0 ]; then
    echo "usage: without_leftovers.sh command [arguments...]" >&2
    exit 2
fi
folder="$(mktemp -d)" || exit 2
TMPDIR="$folder" "$@"
status=$?
own_status=$status
left="$(ls -A "$folder")"
if [ -n "$left" ]; then
    echo "without_leftovers.sh: $1 left in its temporary folder: $(echo "$left" | tr '\n' ' ')" >&2
    [ "$status" -eq 0 ] && status=3
fi
if [ "$own_status" -ne 0 ] && [ -n "$left" ]; then
    echo "without_leftovers.sh: $1 failed (status $own_status): what it left is kept in $folder" >&2
else
    rm -rf "$folder"
fi
exit "$status"
