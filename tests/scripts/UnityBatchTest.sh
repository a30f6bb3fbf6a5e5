#!/usr/bin/env bash
# The sources that unity builds join into batches keep their using-directives to themselves:
# a `using namespace` at file scope, or in an anonymous namespace there, reaches every later
# file of its batch, and which files share a batch changes as files come and go. Inside a
# function or a named namespace it does not. And a test stays in the anonymous namespace of
# its fixture: a batched file is a header to gcc, which warns (-Wsubobject-linkage) about a
# test class outside it whose base has internal linkage. Every offending line is named with
# its file.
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
    FNR == 1 { depth = 0; named = 0; anonymous = 0; split("", fixture) }
    function fail(text) { print "FAILED: " FILENAME ":" FNR ": " text > "/dev/stderr"; failures++ }
    # Namespaces open and close at the start of a line, the close marked "} // namespace".
    /^(inline[ \t]+)?namespace([ \t]+[A-Za-z_][A-Za-z_0-9:]*)?[ \t]*\{/ {
        kind[++depth] = $0 ~ /^(inline[ \t]+)?namespace[ \t]*\{/ ? 0 : 1
        named += kind[depth]
        anonymous += 1 - kind[depth]
        next
    }
    /^\}[ \t]*\/\/[ \t]*namespace/ {
        if (depth > 0) { named -= kind[depth]; anonymous -= 1 - kind[depth]; depth-- }
        next
    }
    /^(class|struct)[ \t]+[A-Za-z_]/ && anonymous > 0 {
        name = $2; sub(/[^A-Za-z_0-9].*/, "", name); fixture[name] = 1
    }
    /^(TEST_F|TEST_P|TYPED_TEST)[ \t]*\(/ && anonymous == 0 {
        name = $0; sub(/^[A-Z_]*[ \t]*\([ \t]*/, "", name); sub(/[^A-Za-z_0-9].*/, "", name)
        if (name in fixture)
            fail("a test outside the anonymous namespace of its fixture " name " (" $0 ")")
    }
    /^using[ \t]+namespace[ \t]/ && named == 0 {
        fail("a using-directive outside any function or named namespace reaches the rest of its unity batch (" $0 ")")
    }
    END {
        if (failures) {
            print failures " faults of sources that unity batches join" > "/dev/stderr"
            exit 1
        }
        print "Unity batches: no using-directive reaches another file, every test sits with its fixture"
    }'
