#!/usr/bin/env bash
# The application's rooms include only rooms below them, and only app/model includes the
# engine facade Sorvane.h. Every offending include line is named with its file and line.
#     tests/scripts/IncludeRoomsTest.sh <repository root>
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
cd "$root/app" || exit 1

# The rooms from the bottom up; a room may include itself and the rooms before it.
rooms="support model widgets canvas colour shell"

# Every file and its include lines in one pass: "<file>:<line>:<text>", and "<file>::" for a
# file without any, so that a file outside the rooms is named too.
{
    find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P::\n'
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' . |
        sed 's|^\./||'
} | sort -t: -k1,1 -k2,2n | awk -v rooms="$rooms" '
    BEGIN {
        n = split(rooms, list, " ")
        for (i = 1; i <= n; i++) rank[list[i]] = i
    }
    function fail(text) { print "FAILED: app/" text > "/dev/stderr"; failures++ }
    {
        first = index($0, ":"); file = substr($0, 1, first - 1); rest = substr($0, first + 1)
        second = index(rest, ":"); line = substr(rest, 1, second - 1); text = substr(rest, second + 1)
        slash = index(file, "/"); room = slash ? substr(file, 1, slash - 1) : ""
        if (!(room in rank)) {
            if (!(file in named)) fail(file ": not in a room (" rooms ")")
            named[file] = 1
            next
        }
        if (line == "") next
        if (room != "model" && text ~ /^[ \t]*#[ \t]*include[ \t]*[<"]Sorvane\.h[>"]/)
            fail(file ":" line ": only app/model includes the engine facade (" text ")")
        if (!match(text, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/)) next
        included = substr(text, RSTART, RLENGTH); sub(/^[^"]*"/, "", included); sub(/"$/, "", included)
        slash = index(included, "/")
        if (!slash) next # same folder
        target = substr(included, 1, slash - 1)
        if ((target in rank) && rank[target] > rank[room])
            fail(file ":" line ": " room " includes " target " (" included ")")
    }
    END {
        if (failures) {
            print failures " faults against the rooms (" rooms ", bottom first)" > "/dev/stderr"
            exit 1
        }
        print "Include rooms kept"
    }'
