#!/bin/sh
# Checks scripts/without_leftovers.sh: the command runs with a temporary folder of its own, its
# status comes back, a command that passed but left anything there fails (3) naming it, the
# folder goes unless the command failed with something in it, which is kept and named.
wrapper_name=without_leftovers.sh
. "$(dirname "$0")/wrapper_check.sh"

check() { # expected status, what the message says ("" for none), whether the folder stays (yes/no), the command
    expected="$1" said="$2" kept="$3" command="$4"
    rm -f "$scratch/folder"
    errors="$(sh "$wrapper" sh -c "echo \"\$TMPDIR\" > '$scratch/folder'; $command" 2>&1 >/dev/null)"
    status=$?
    folder="$(cat "$scratch/folder" 2>/dev/null)"
    [ "$status" -eq "$expected" ] || fail "'$command' gave $status, not $expected ($errors)"
    if [ -z "$folder" ] || [ "$folder" = "${TMPDIR:-}" ]; then
        fail "'$command' ran without a temporary folder of its own ('$folder')"
    fi
    if [ -n "$said" ]; then
        case "$errors" in *"$said"*) ;; *) fail "'$command' did not say '$said' ($errors)" ;; esac
    elif [ -n "$errors" ]; then
        fail "'$command' said '$errors'"
    fi
    if [ -d "$folder" ]; then
        [ "$kept" = yes ] || fail "'$command' left its folder $folder"
        rm -rf "$folder"
    else
        [ "$kept" = no ] || fail "'$command' removed the folder it should keep"
    fi
}

check 0 "" no 'true'
check 5 "" no 'exit 5'
check 3 "left in its temporary folder: a.txt" no 'touch "$TMPDIR/a.txt"'
check 3 "left in its temporary folder: sub" no 'mkdir "$TMPDIR/sub"'
check 0 "" no 'touch "$TMPDIR/a.txt"; rm "$TMPDIR/a.txt"'
check 7 "kept in" yes 'touch "$TMPDIR/a.txt"; exit 7'

sh "$wrapper" 2>/dev/null
[ $? -eq 2 ] || fail "no command should be a usage error (2)"

finish_checks
