#!/usr/bin/env bash
# The application's rooms include only rooms below them, and only the sources of app/engine
# include the engine facade Sorvane.h, which declares the engine's functions: no header
# passes it on and no source is included, so no file of the rooms above and none of hosts/
# can name a facade function (they get the engine's types from SorvaneTypes.h). The facade's
# table of function pointers (engine/SorvaneFacade.h) is included only by the sources of
# app/engine and app/model, where the commands that call the engine live, so no room above
# the document and no program of hosts/ reaches an engine function through it. Every
# offending include line is named with its file and line.
#     tests/scripts/IncludeRoomsTest.sh <repository root>
# Every C and C++ source or header under app/ is read, whatever its extension, and every
# include in quotes or angle brackets, read as the compiler reads it (IncludeDirectives.awk:
# comments and continued lines inside the directive, "%:" for "#"): a name is taken relative
# to app/ (the include path), or to the including file's folder when it starts with ./ or ../,
# with its ./ and ../ steps resolved, so that no spelling that compiles gets past. A name that
# leaves app/ reaches what the application may not see (the engine's own headers) and is
# refused too, and so is an include of a room's file that is not a header (it is not read
# here) and an include named by a macro (nothing here uses one, and this check cannot read it).
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
reader=$(readlink -f "$(dirname "$0")/IncludeDirectives.awk")
cd "$root/app" || exit 1

# The rooms from the bottom up; a room may include itself and the rooms before it.
rooms="support io engine model widgets canvas colour shell"
# The one room that includes the engine facade; the rooms above reach its types through it.
facade_room=engine
# The highest room that includes the facade's table (its commands call the engine).
table_room=model

headers="h hh hpp hxx inl ipp tpp"
sources=()
for extension in $headers c cc cpp cxx; do
    sources+=(-o -name "*.$extension")
done
sources=("${sources[@]:1}")

# Every file and its include lines in one pass: "<file>:<line>:<text>", and "<file>::" for a
# file without any, so that a file outside the rooms is named too.
{
    find . -type f \( "${sources[@]}" \) -printf '%P::\n'
    find . -type f \( "${sources[@]}" \) -print0 |
        xargs -0 -r awk -f "$reader"
} | sort -t: -k1,1 -k2,2n | awk -v rooms="$rooms" -v facade_room="$facade_room" -v table_room="$table_room" \
    -v headers="$headers" '
    BEGIN {
        n = split(rooms, list, " ")
        for (i = 1; i <= n; i++) rank[list[i]] = i
        gsub(/ /, "|", headers)
        header = "\\.(" headers ")$"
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
        where = file ":" line ": "
        if (!match(text, /^#[a-z_]+ ("[^"]*"|<[^>]*>)/)) {
            fail(where "an include named by a macro, which this check cannot read (" text ")")
            next
        }
        included = substr(text, RSTART, RLENGTH); sub(/^[^"<]*["<]/, "", included)
        quoted = substr(included, length(included)) == "\""
        included = substr(included, 1, length(included) - 1)
        source = file ~ /\.(c|cc|cpp|cxx)$/
        if (included ~ /(^|\/)Sorvane\.h$/) {
            if (room != facade_room)
                fail(where "only app/" facade_room " includes the engine facade (" text ")")
            else if (!source)
                fail(where "a header passes the facade'"'"'s functions on to the rooms above; the types are in SorvaneTypes.h (" text ")")
            next
        }
        if (included ~ /(^|\/)SorvaneFacade\.h$/) {
            if (rank[room] > rank[table_room])
                fail(where "only app/" facade_room " and app/" table_room " include the engine'"'"'s function table (" text ")")
            else if (!source)
                fail(where "a header passes the engine'"'"'s function table on to the rooms above (" text ")")
            next
        }
        if (quoted && included !~ /\//) { # same folder
            if (included !~ header)
                fail(where "includes a file that is not a header (" text ")")
            next
        }
        folder = file; sub(/\/[^\/]*$/, "", folder)
        path = normalised((quoted && included ~ /^\.\.?\//) ? folder "/" included : included)
        if (path ~ /^\.\.\//) {
            fail(where "reaches outside app/ (" text ")")
            next
        }
        slash = index(path, "/")
        if (!slash) next
        target = substr(path, 1, slash - 1)
        if (!(target in rank)) next
        if (rank[target] > rank[room])
            fail(where room " includes " target " (" included ")")
        else if (path !~ header)
            fail(where "includes a file that is not a header (" text ")")
    }
    END {
        if (failures) {
            print failures " faults against the rooms (" rooms ", bottom first)" > "/dev/stderr"
            exit 1
        }
    }' || exit 1

# The programs built on the application reach the engine only through it: neither the facade
# nor its table, by any path, and no include named by a macro.
if [ -d "$root/hosts" ]; then
    cd "$root" || exit 1
    find hosts -type f \( "${sources[@]}" \) -print0 | xargs -0 -r awk -f "$reader" | awk '
        function fail(text) { print "FAILED: " text > "/dev/stderr"; failures++ }
        {
            first = index($0, ":"); rest = substr($0, first + 1); second = index(rest, ":")
            where = substr($0, 1, first + second); text = substr(rest, second + 1)
            if (!match(text, /^#[a-z_]+ ("[^"]*"|<[^>]*>)/))
                fail(where " an include named by a macro, which this check cannot read (" text ")")
            else if (text ~ /[\/"<](Sorvane|SorvaneFacade)\.h[">]/)
                fail(where " the engine facade outside app/engine (" text ")")
        }
        END { exit failures > 0 }' || exit 1
fi
echo "Include rooms kept"
