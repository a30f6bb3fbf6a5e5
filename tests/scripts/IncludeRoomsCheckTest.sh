#!/usr/bin/env bash
# The include_rooms check over small trees of its own: a tree that keeps the rooms passes, and
# every way of reaching up a room or the engine facade that would compile fails, naming the
# file and line.
#     tests/scripts/IncludeRoomsCheckTest.sh <repository root>
set -uo pipefail
root=$(readlink -f "${1:-$(dirname "$0")/../..}")
check="$root/tests/scripts/IncludeRoomsTest.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A tree whose includes keep the rooms, with the forms that are allowed.
make_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/app"/{support,io,engine,model,widgets,canvas/tools,colour,shell}
    cd "$work/tree/app" || exit 1
    printf '#pragma once\n' >support/Log.h
    printf '#pragma once\n' >support/FakeSorvane.h
    printf '#pragma once\n#include "support/Log.h"\n' >io/File.h
    printf '#include "File.h"\n#include <support/Log.h>\n' >io/File.cpp
    printf '#pragma once\n#include <SorvaneTypes.h>\n' >engine/Types.h
    printf '#pragma once\n#include "engine/Types.h"\n#include "io/File.h"\n' >engine/Queue.h
    printf '#include "engine/Queue.h"\n#include <Sorvane.h>\n#include "../support/Log.h"\n' >engine/Queue.cpp
    printf '#pragma once\n#include "engine/Types.h"\n#include "io/File.h"\n#include "support/Log.h"\n' >model/Doc.h
    printf '#include "model/Doc.h"\n#include "../engine/Queue.h"\n' >model/Doc.cpp
    printf '#pragma once\n#include "model/Doc.h"\n' >canvas/View.h
    cat >canvas/View.cpp <<'EOF'
#include "View.h"
#include "../model/Doc.h"
#include "./View.h"
# include <support/Log.h>
#include "support/FakeSorvane.h"
#include "ui_View.h"
#include <QWidget>
#include <vector>
EOF
    printf '#include "../View.h"\n#include "../../support/Log.h"\n' >canvas/tools/Tool.cpp
    printf '#pragma once\n#include "canvas/View.h"\n' >shell/Window.h
    cd "$work" || exit 1
}

run_check() {
    "$check" "$work/tree" >"$work/out" 2>&1
}

make_tree
run_check || fail "a tree that keeps the rooms was refused: $(cat "$work/out")"

# Each case: the file to add under app/, its one line, and why the check must refuse it.
while IFS='|' read -r file line why; do
    make_tree
    mkdir -p "$work/tree/app/$(dirname "$file")"
    printf '// a file\n%s\n' "$line" >"$work/tree/app/$file"
    if run_check; then
        fail "$why passed: app/$file: $line"
    elif ! grep -qF "app/$file:2:" "$work/out"; then
        fail "$why was not named with its file and line: $(cat "$work/out")"
    fi
done <<'EOF'
canvas/Up.cpp|#include "shell/Window.h"|a room including a room above it
support/Io.cpp|#include "io/File.h"|support including io above it
support/Engine.h|#include <engine/Queue.h>|support including engine above it
io/Engine.cpp|#include "engine/Types.h"|io including engine above it
io/EngineClimb.cpp|#include "../engine/Queue.h"|io reaching engine above it through ../
engine/Doc.cpp|#include "model/Doc.h"|engine including the document above it
engine/View.h|#include "canvas/View.h"|engine including a room far above it
model/Facade.cpp|#include <Sorvane.h>|the engine facade in the document, outside app/engine
io/Facade.h|#include "Sorvane.h"|the engine facade in io, outside app/engine
support/Facade.cpp|#include <Sorvane.h>|the engine facade in support, outside app/engine
canvas/Angle.cpp|#include <shell/Window.h>|a room above reached through angle brackets
canvas/Climb.cpp|#include "../shell/Window.h"|a room above reached through ../
canvas/tools/Deep.cpp|#include "../../shell/Window.h"|a room above reached through ../../
canvas/Dotted.cpp|#include "support/../shell/Window.h"|a room above reached through a/../
canvas/Facade.cpp|#include <Sorvane.h>|the engine facade outside app/engine
canvas/FacadePath.cpp|#include "sorvane/include/Sorvane.h"|the engine facade by its path outside app/engine
canvas/FacadeAngle.cpp|#include <include/Sorvane.h>|the engine facade by a path in angle brackets outside app/engine
canvas/FacadeClimb.cpp|#include "../../sorvane/include/Sorvane.h"|the engine facade by a relative path outside app/engine
engine/Private.cpp|#include "../../sorvane/src/core/LiveHandles.h"|an engine header reached out of app/
canvas/Helper.hpp|#include "shell/Window.h"|a .hpp header including a room above it
canvas/Inline.inl|#include <shell/Window.h>|an .inl file including a room above it
canvas/Other.cc|#include "shell/Window.h"|a .cc source including a room above it
engine/Pass.h|#include <Sorvane.h>|an engine header passing the facade's functions on to the rooms above
engine/Pass.hpp|#include "Sorvane.h"|an engine .hpp header passing the facade's functions on
canvas/Source.cpp|#include "engine/Queue.cpp"|a source file included, which could pass the facade on
EOF

# The programs of hosts/ do not include the facade either.
make_tree
mkdir -p "$work/tree/hosts/standalone"
printf '// a file\n#include <Sorvane.h>\n' >"$work/tree/hosts/standalone/Main.cpp"
run_check && fail "the engine facade in hosts/ passed"
grep -qF "hosts/standalone/Main.cpp:2:" "$work/out" || fail "the facade in hosts/ was not named: $(cat "$work/out")"

# A source in no room is named even when it includes nothing.
make_tree
printf '#pragma once\n' >"$work/tree/app/Stray.hpp"
run_check && fail "a header outside the rooms passed"
grep -qF "app/Stray.hpp" "$work/out" || fail "the header outside the rooms was not named: $(cat "$work/out")"

[ "$failures" -eq 0 ] && echo "include_rooms check: all cases passed"
exit $((failures > 0))
