# The start of a check of one of this folder's command wrappers, read (with ".") by its
# check_<wrapper>.sh after it sets wrapper_name: the wrapper's path, a scratch folder of the
# check's own that goes when it ends, fail (one failed case, said), and finish_checks, which
# ends the check with the number of failed cases as its status.
set -u
wrapper="$(dirname "$0")/$wrapper_name"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish_checks() {
    [ "$failures" -eq 0 ] && echo "$wrapper_name: all cases passed"
    exit "$failures"
}
