#!/bin/sh
# Checks scripts/with_x_display.sh: the command's own status comes back whether or not the X
# server is still there when it ends and whether or not xvfb-run's clean-up succeeds, the command
# sees the display, and a server that ended first or a clean-up that failed is said.
set -u
wrapper="$(dirname "$0")/with_x_display.sh"
failures=0

# Ends this display's server and waits until no client can reach it.
end_server='pkill -f "^Xvfb $DISPLAY " || exit 90; while xdpyinfo >/dev/null 2>&1; do sleep 0.05; done'

# Leaves a lock on the display's authority file, as a writer that died would: xvfb-run's clean-up
# then fails to remove the display's entry (after xauth's own wait for the lock, about 20 s).
lock_authority='touch "$XAUTHORITY-c"'

check() { # expected status, what is said (server, clean-up or nothing), the command
    expected="$1" said="$2" command="$3"
    errors="$(sh "$wrapper" sh -c "$command" 2>&1 >/dev/null)"
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: '$command' gave $status, not $expected ($errors)"
        failures=$((failures + 1))
    fi
    case "$errors" in
        *"had ended when the command did"*) found=server ;;
        *"its clean-up failed"*) found=clean-up ;;
        *) found=nothing ;;
    esac
    if [ "$found" != "$said" ]; then
        echo "FAIL: '$command': said $found, expected $said ($errors)"
        failures=$((failures + 1))
    fi
}

check 0 nothing 'xdpyinfo >/dev/null'
check 8 nothing 'xdpyinfo >/dev/null && exit 8'
check 0 server "$end_server; exit 0"
check 3 server "$end_server; exit 3"
check 0 clean-up "$lock_authority; exit 0"
check 2 nothing 'exit 2'

sh "$wrapper" 2>/dev/null
[ $? -eq 2 ] || { echo "FAIL: no command should be a usage error (2)"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "with_x_display.sh: all cases passed"
exit "$failures"
