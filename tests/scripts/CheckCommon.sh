# Sourced by the tree's checks that work in a scratch folder (ScriptsTest.sh and the
# *CheckTest.sh of this folder), with the check's own arguments: the repository root from the
# first argument ($root), a scratch folder removed at exit ($work), `fail`, which names a
# failed case and counts it, and `finish`, which says the check passed or exits 1.
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

finish() {
    [ "$failures" -eq 0 ] && echo "$1"
    exit $((failures > 0))
}
