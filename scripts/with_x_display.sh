#!/bin/sh
# Runs a command on an X display of its own (xvfb-run -a, a 1280x1024 screen at 24 bits) and
# exits with the command's own status.
#
# xvfb-run's status is not always the command's: its clean-up (removing the display's entry from
# its authority file, ending the server) runs under `set -e`, so a step of it that fails (the
# authority file locked or not writable, the server already gone) makes it exit 1 whatever the
# command gave, and a suite that passed reads as failed. So the command's status is written to a
# file of its own and is the one given, and a clean-up that failed is said on the standard error;
# so is a server that had ended before the command did (a command that needed it says the rest
# in its own failures).
#
# The server runs with -noreset: by default Xvfb starts over whenever its last client goes, which
# in a test run (programs connecting and leaving all the time) makes the next client wait in
# XOpenDisplay for the new start and is a start-up the server has to survive each time.
set -u
if [ "$#" -eq 0 ]; then
    echo "usage: with_x_display.sh command [arguments...]" >&2
    exit 2
fi
status_file="$(mktemp)" || exit 2
trap 'rm -f "$status_file"' EXIT

xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" sh -c '
    status_file="$1"
    shift
    "$@"
    status=$?
    echo "$status" > "$status_file"
    if ! xdpyinfo >/dev/null 2>&1; then
        echo "with_x_display.sh: the X server of display $DISPLAY had ended when the command did (status $status)" >&2
    fi
    exit "$status"' with_x_display.sh "$status_file" "$@"
xvfb_status=$?

if [ -s "$status_file" ]; then
    status="$(cat "$status_file")"
    if [ "$xvfb_status" -ne "$status" ]; then
        echo "with_x_display.sh: xvfb-run exited with $xvfb_status after the command gave $status (its clean-up failed); the command's status is given" >&2
    fi
    exit "$status"
fi
echo "with_x_display.sh: the command did not run on a display (xvfb-run exited with $xvfb_status)" >&2
[ "$xvfb_status" -ne 0 ] && exit "$xvfb_status"
exit 1
