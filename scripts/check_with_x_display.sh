#!/bin/sh
# Checks scripts/with_x_display.sh: the command runs on a display of its own and its own status
# comes back, whether or not the X server is still there when it ends; a server that ended first
# is said; no server is left behind; the screen is the one asked for, and an extension left off
# when asked; a missing Xvfb, a server
# that does not start or a bad screen size is a clear error.
wrapper_name=with_x_display.sh
. "$(dirname "$0")/wrapper_check.sh"

# Ends this display's server (the wrapper's child, as the command is) and waits until no client
# can reach it.
end_server='pkill -P $PPID -x Xvfb || exit 90; while xdpyinfo >/dev/null 2>&1; do sleep 0.05; done'

check() { # expected status, whether the server's end is said (yes/no), the command
    expected="$1" said="$2" command="$3"
    rm -f "$scratch/display" "$scratch/server"
    errors="$(sh "$wrapper" sh -c "echo \"\$DISPLAY\" > '$scratch/display'; pgrep -P \$PPID -x Xvfb > '$scratch/server'; $command" 2>&1 >/dev/null)"
    status=$?
    [ "$status" -eq "$expected" ] || fail "'$command' gave $status, not $expected ($errors)"
    case "$errors" in
        *"had ended when the command did"*) found=yes ;;
        *) found=no ;;
    esac
    [ "$found" = "$said" ] || fail "'$command': the server's end said: $found, expected $said ($errors)"
    display="$(cat "$scratch/display" 2>/dev/null)"
    case "$display" in
        :[0-9]*) ;;
        *) fail "'$command' ran without a display of its own ('$display')"; return ;;
    esac
    [ "$display" != "${DISPLAY:-}" ] || fail "'$command' ran on the caller's display $display"
    # The server's process, not its display number: another wrapper beside this one (tests run
    # in parallel) may have taken the number as soon as this server gave it up.
    server="$(cat "$scratch/server" 2>/dev/null)"
    [ -n "$server" ] || { fail "'$command': no server of the wrapper's found"; return; }
    if kill -0 "$server" 2>/dev/null; then
        fail "'$command': the server of $display (process $server) is still there after the wrapper ended"
    fi
}

check 0 no 'xdpyinfo >/dev/null'
check 8 no 'xdpyinfo >/dev/null && exit 8'
check 0 yes "$end_server; exit 0"
check 3 yes "$end_server; exit 3"
check 2 no 'exit 2'
check 0 no 'xdpyinfo | grep -q "dimensions: *1280x1024 pixels"'
check 0 no 'xdpyinfo | grep -q "depth of root window: *24 planes"'

# Another screen size.
sh "$wrapper" --screen 640x480x24 sh -c 'xdpyinfo | grep -q "dimensions: *640x480 pixels"' || fail "--screen 640x480x24 was not the screen"
for bad in 640x480 x480x24 ""; do
    sh "$wrapper" --screen "$bad" true 2>/dev/null
    [ $? -eq 2 ] || fail "--screen '$bad' should be a usage error (2)"
done

# An extension left off, and only that one; with the screen too.
sh "$wrapper" --without Composite sh -c '! xdpyinfo -queryExtensions | grep -q Composite && xdpyinfo -queryExtensions | grep -q RANDR' \
    || fail "--without Composite left Composite on, or another extension off"
sh "$wrapper" --screen 640x480x24 --without Composite sh -c '! xdpyinfo -queryExtensions | grep -q Composite && xdpyinfo | grep -q "dimensions: *640x480 pixels"' \
    || fail "--screen with --without did not give both"
sh "$wrapper" --without true 2>/dev/null
[ $? -eq 2 ] || fail "--without with no extension's name should be a usage error (2)"

# Two at once get two displays: each keeps its display until the other has said its own (or
# a minute has gone, 1,200 looks), however late a busy machine starts the second.
both_up() { # this one's file, the other's file
    echo "echo \"\$DISPLAY\" > '$scratch/$1'; n=0; until [ -s '$scratch/$2' ] || [ \$n -gt 1200 ]; do n=\$((n + 1)); sleep 0.05; done"
}
sh "$wrapper" sh -c "$(both_up first second)" &
sh "$wrapper" sh -c "$(both_up second first)"
wait
[ "$(cat "$scratch/first")" != "$(cat "$scratch/second")" ] || fail "two wrappers at once shared display $(cat "$scratch/first")"

sh "$wrapper" 2>/dev/null
[ $? -eq 2 ] || fail "no command should be a usage error (2)"
errors="$(PATH=/nonexistent /bin/sh "$wrapper" true 2>&1)"
[ $? -eq 2 ] || fail "a missing Xvfb should be an error (2)"
case "$errors" in *"Xvfb is not installed"*) ;; *) fail "a missing Xvfb is not said ($errors)" ;; esac

# A server that fails to start is said, with what it printed.
mkdir "$scratch/failing"
printf '#!/bin/sh\necho "the server cannot start here" >&2\nexit 1\n' > "$scratch/failing/Xvfb"
chmod +x "$scratch/failing/Xvfb"
errors="$(PATH="$scratch/failing:$PATH" sh "$wrapper" true 2>&1)"
[ $? -eq 2 ] || fail "a server that does not start should be an error (2)"
case "$errors" in *"Xvfb did not start"*"the server cannot start here"*) ;; *) fail "a server that does not start is not said with its output ($errors)" ;; esac

finish_checks
