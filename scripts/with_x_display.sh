#!/bin/sh
# Runs a command on an X server of its own (Xvfb, one screen, 1280x1024 at 24 bits unless
# --screen says otherwise), exits with the command's own status and ends the server after it.
#
#   with_x_display.sh [--screen WIDTHxHEIGHTxDEPTH] [--without EXTENSION] command [arguments...]
#
# --without leaves an extension of the server off (a display as some users' servers are: without
# Composite, say).
#
# Not xvfb-run: its clean-up (removing the display's entry from its authority file, then ending
# the server) runs under `set -e`, so a step of it that fails (the authority file locked or not
# writable) makes it exit 1 whatever the command gave, a suite that passed reading as failed,
# and leaves its server running. Here the server picks a free display itself and says which
# (-displayfd), so two of these starting at once cannot take the same number, and a server that
# had ended before the command did is said on the standard error (a command that needed it says
# the rest in its own failures).
#
# The server runs with -noreset: by default Xvfb starts over whenever its last client goes, which
# in a test run (programs connecting and leaving all the time) makes the next client wait in
# XOpenDisplay for the new start and is a start-up the server has to survive each time. It
# accepts clients of this machine only (no TCP; no authority file, as no other user's program
# runs on a test machine's displays).
set -u
name=with_x_display.sh
screen=1280x1024x24
if [ "${1:-}" = "--screen" ]; then
    case "${2:-}" in
        [1-9]*x[1-9]*x[1-9]*) screen="$2"; shift 2 ;;
        *) echo "$name: --screen needs WIDTHxHEIGHTxDEPTH, not '${2:-}'" >&2; exit 2 ;;
    esac
fi
without=
if [ "${1:-}" = "--without" ]; then
    case "${2:-}" in
        [A-Za-z]*) without="$2"; shift 2 ;;
        *) echo "$name: --without needs an extension's name, not '${2:-}'" >&2; exit 2 ;;
    esac
fi
if [ "$#" -eq 0 ]; then
    echo "usage: $name [--screen WIDTHxHEIGHTxDEPTH] [--without EXTENSION] command [arguments...]" >&2
    exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "$name: Xvfb is not installed (scripts/setup.sh installs it)" >&2
    exit 2
fi

folder="$(mktemp -d)" || exit 2
server=
end_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        server=
    fi
}
trap 'end_server; rm -rf "$folder"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp ${without:+-extension "$without"} 3>"$folder/display" 2>"$folder/server.log" &
server=$!

# The server writes its display number and a new line once it accepts clients; one that has
# not within a minute (1,200 looks) is taken for one that will not.
looks=0
until grep -q '^[0-9][0-9]*$' "$folder/display" 2>/dev/null; do
    looks=$((looks + 1))
    if ! kill -0 "$server" 2>/dev/null || [ "$looks" -gt 1200 ]; then
        echo "$name: Xvfb did not start:" >&2
        cat "$folder/server.log" >&2
        exit 2
    fi
    sleep 0.05
done
display=":$(cat "$folder/display")"

DISPLAY="$display" "$@"
status=$?

if ! DISPLAY="$display" xdpyinfo >/dev/null 2>&1; then
    echo "$name: the X server of display $display had ended when the command did (status $status):" >&2
    tail -n 20 "$folder/server.log" >&2
fi
exit "$status"
