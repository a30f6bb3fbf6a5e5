#!/usr/bin/env bash
# The application's rooms include only rooms below them, and only app/model includes the
# engine facade Sorvane.h. Every offending include line is named with its file and line.
#     tests/scripts/IncludeRoomsTest.sh <repository root>
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
cd "$root/app" || exit 1

# The rooms from the bottom up; a room may include itself and the rooms before it.
rooms=(support model widgets canvas colour shell)
declare -A rank
for i in "${!rooms[@]}"; do
    rank[${rooms[$i]}]=$i
done

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
    room=${file%%/*}
    if [[ $file != */* || -z ${rank[$room]+set} ]]; then
        fail "app/$file: not in a room (${rooms[*]})"
        continue
    fi
    while IFS=: read -r line text; do
        included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
        [[ $included == */* ]] || continue # same folder
        target=${included%%/*}
        [[ -n ${rank[$target]+set} ]] || continue # not an application room
        if ((rank[$target] > rank[$room])); then
            fail "app/$file:$line: $room includes $target ($included)"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    if [[ $room != model ]]; then
        while IFS=: read -r line text; do
            fail "app/$file:$line: only app/model includes the engine facade ($text)"
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Sorvane\.h[>"]' "$file")
    fi
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0' | sort -z)

if ((failures > 0)); then
    echo "$failures include lines break the rooms (${rooms[*]}, bottom first)" >&2
    exit 1
fi
echo "Include rooms kept"
