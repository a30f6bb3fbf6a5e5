#!/usr/bin/env bash
# The sources that unity builds join into batches keep their using-directives to themselves:
# a `using namespace` at file scope, or in an anonymous namespace there, reaches every later
# file of its batch, and which files share a batch changes as files come and go. Inside a
# function or a named namespace it does not. Every offending line is named with its file.
#     tests/scripts/UnityBatchTest.sh <repository root>
# The benchmarks build file by file and are not read.
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
cd "$root" || exit 1

folders=()
for folder in app base hosts sorvane tests; do
    [ -d "$folder" ] && folders+=("$folder")
done

find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 -r awk '
    FNR == 1 { depth = 0; named = 0 }
    function fail(text) { print "FAILED: " FILENAME ":" FNR ": " text > "/dev/stderr"; failures++ }
    # Namespaces open and close at the start of a line, the close marked "} // namespace".
    /^(inline[ \t]+)?namespace([ \t]+[A-Za-z_][A-Za-z_0-9:]*)?[ \t]*\{/ {
        anonymous = $0 ~ /^(inline[ \t]+)?namespace[ \t]*\{/
        kind[++depth] = anonymous ? 0 : 1
        named += kind[depth]
        next
    }
    /^\}[ \t]*\/\/[ \t]*namespace/ {
        if (depth > 0) { named -= kind[depth]; depth-- }
        next
    }
    /^using[ \t]+namespace[ \t]/ && named == 0 {
        fail("a using-directive outside any function or named namespace reaches the rest of its unity batch (" $0 ")")
    }
    END {
        if (failures) {
            print failures " using-directives that reach other files of a batch" > "/dev/stderr"
            exit 1
        }
        print "Unity batches: no using-directive reaches another file"
    }'
