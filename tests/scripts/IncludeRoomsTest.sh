#!/usr/bin/env bash
# The application's rooms include only rooms below them, and only the sources of app/engine
# include the engine facade Sorvane.h, which declares the engine's functions: no header
# passes it on and no source is included, so no file of the rooms above and none of hosts/
# can name a facade function (they get the engine's types from SorvaneTypes.h). Every
# offending include line is named with its file and line.
#     tests/scripts/IncludeRoomsTest.sh <repository root>
# Every C and C++ source or header under app/ is read, whatever its extension, and every
# include in quotes or angle brackets: a name is taken relative to app/ (the include path),
# or to the including file's folder when it starts with ./ or ../, with its ./ and ../ steps
# resolved, so that no spelling that compiles gets past. A name that leaves app/ reaches
# what the application may not see (the engine's own headers) and is refused too.
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
cd "$root/app" || exit 1

# The rooms from the bottom up; a room may include itself and the rooms before it.
rooms="support io engine model widgets canvas colour shell"
# The one room that includes the engine facade; the rooms above reach its types through it.
facade_room=engine

sources=()
for extension in h hh hpp hxx inl ipp tpp c cc cpp cxx; do
    sources+=(-o -name "*.$extension")
done
sources=("${sources[@]:1}")

# Every file and its include lines in one pass: "<file>:<line>:<text>", and "<file>::" for a
# file without any, so that a file outside the rooms is named too.
{
    find . -type f \( "${sources[@]}" \) -printf '%P::\n'
    find . -type f \( "${sources[@]}" \) -print0 |
        xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include' |
        sed 's|^\./||'
} | sort -t: -k1,1 -k2,2n | awk -v rooms="$rooms" -v facade_room="$facade_room" '
    BEGIN {
        n = split(rooms, list, " ")
        for (i = 1; i <= n; i++) rank[list[i]] = i
    }
    function fail(text) { print "FAILED: app/" text > "/dev/stderr"; failures++ }
    # The path with its "." and ".." steps taken; "../" at its start when it climbs out of app/.
    function normalised(path,    parts, count, i, depth, out, climbs) {
        count = split(path, parts, "/")
        depth = 0; climbs = 0
        for (i = 1; i <= count; i++) {
            if (parts[i] == "" || parts[i] == ".") continue
            if (parts[i] == "..") {
                if (depth > 0) depth--
                else climbs++
                continue
            }
            kept[++depth] = parts[i]
        }
        out = ""
        for (i = 1; i <= climbs; i++) out = out "../"
        for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") kept[i]
        return out
    }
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
        if (!match(text, /^[ \t]*#[ \t]*include[ \t]*("[^"]*"|<[^>]*>)/)) next
        included = substr(text, RSTART, RLENGTH); sub(/^[^"<]*["<]/, "", included)
        quoted = substr(included, length(included)) == "\""
        included = substr(included, 1, length(included) - 1)
        where = file ":" line ": "
        if (included ~ /(^|\/)Sorvane\.h$/) {
            if (room != facade_room)
                fail(where "only app/" facade_room " includes the engine facade (" text ")")
            else if (file !~ /\.(c|cc|cpp|cxx)$/)
                fail(where "a header passes the facade'"'"'s functions on to the rooms above; the types are in SorvaneTypes.h (" text ")")
            next
        }
        if (included ~ /\.(c|cc|cpp|cxx)$/) {
            fail(where "includes a source file (" text ")")
            next
        }
        if (quoted && included !~ /\//) next # same folder
        folder = file; sub(/\/[^\/]*$/, "", folder)
        path = normalised((quoted && included ~ /^\.\.?\//) ? folder "/" included : included)
        if (path ~ /^\.\.\//) {
            fail(where "reaches outside app/ (" text ")")
            next
        }
        slash = index(path, "/")
        if (!slash) next
        target = substr(path, 1, slash - 1)
        if ((target in rank) && rank[target] > rank[room])
            fail(where room " includes " target " (" included ")")
    }
    END {
        if (failures) {
            print failures " faults against the rooms (" rooms ", bottom first)" > "/dev/stderr"
            exit 1
        }
    }' || exit 1

# The programs built on the application reach the engine only through it.
if [ -d "$root/hosts" ]; then
    hosted=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?Sorvane\.h[">]' "$root/hosts" |
        sed "s|^$root/||")
    if [ -n "$hosted" ]; then
        printf '%s\n' "$hosted" | sed 's/^/FAILED: /; s/$/ (the engine facade outside app\/engine)/' >&2
        exit 1
    fi
fi
echo "Include rooms kept"
