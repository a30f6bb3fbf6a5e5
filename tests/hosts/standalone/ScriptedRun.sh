#!/usr/bin/env bash
# tessaro3 on a short scripted run, for the race checker (scripts/test runs it with the
# options and suppressions of its ThreadSanitizer step): a photo opened and analysed, every
# pixel Keep, the cut-out with its Save As dialog up while it runs and the write in its turn,
# then the window closed. Offscreen, with a home, settings, state and temporary folder of its own.
#     ScriptedRun.sh <tessaro3>
set -euo pipefail
program=$1
photo=/usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state TMPDIR=$work/tmp
export QT_QPA_PLATFORM=offscreen TESSARO_OFFLINE=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$TMPDIR" "$work/photos"
# A small photo: the run is about the threads, and the checker slows the analysis down.
convert "$photo" -resize 400x250 "$work/photos/cups.png"

status=0
TESSARO_TEST_SCRIPT=keep-all,save-cut-out,none timeout 900 "$program" "$work/photos/cups.png" \
    >"$work/output" 2>&1 || status=$?
fail() {
    cat "$work/output"
    cat "$work"/state/Tessaro3/*.txt 2>/dev/null || true
    echo "ScriptedRun.sh: $*" >&2
    exit 1
}
grep -q "WARNING: ThreadSanitizer" "$work/output" && fail "the checker reported a race"
[ "$status" -eq 0 ] || fail "exit status $status"
saved=("$work"/photos/*)
[ "${#saved[@]}" -eq 2 ] || fail "no cut-out beside the photo: ${saved[*]}"
# The save was asked while the cut-out ran: the dialog is held until its execute begins.
grep -q "accepts .* while the cut-out runs" "$work"/state/Tessaro3/*.txt ||
    fail "the Save As dialog was not accepted while the cut-out ran"
# The saved cut-out leaves nothing to lose: the close asks nothing.
grep -q "Test script answers" "$work"/state/Tessaro3/*.txt && fail "the close asked about unsaved changes"
echo "ScriptedRun.sh: open, analysis, Keep, cut-out with its Save As dialog, saved, close: no race reported"
