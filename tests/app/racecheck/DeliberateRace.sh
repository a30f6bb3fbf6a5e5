#!/usr/bin/env bash
# One case of the deliberate races under the options and suppressions of the caller (scripts/test's
# ThreadSanitizer step): passes only when the checker reports a data race that names the
# function committing it.
#     DeliberateRace.sh <test_app_racecheck> <case> <function>
set -uo pipefail
program=$1 case=$2 function=$3
if [[ "${TSAN_OPTIONS:-}" != *suppressions=* ]]; then
    echo "DeliberateRace.sh: TSAN_OPTIONS names no suppressions; run it with the step's options" >&2
    exit 2
fi
output=$("$program" --gtest_filter="$case" 2>&1)
status=$?
report=$(printf '%s\n' "$output" | sed -n '/WARNING: ThreadSanitizer: data race/,/^SUMMARY: ThreadSanitizer/p')
if [ "$status" -ne 0 ] && printf '%s\n' "$report" | grep -q -- " $function"; then
    echo "DeliberateRace.sh: reported, in $function"
    exit 0
fi
printf '%s\n' "$output"
echo "DeliberateRace.sh: $case: no data race reported in $function (exit status $status)" >&2
exit 1
