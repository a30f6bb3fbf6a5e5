#!/usr/bin/env bash
# The include_rooms check over small trees of its own: a tree that keeps the rooms passes, and
# every way of reaching up a room, the engine facade or its table of functions that would
# compile fails, naming the file and line.
#     tests/scripts/IncludeRoomsCheckTest.sh <repository root>
source "$(dirname "$0")/CheckCommon.sh"
check="$root/tests/scripts/IncludeRoomsTest.sh"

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
    printf '#include "engine/Queue.h"\n#include <Sorvane.h>\n#include "../support/Log.h"\n#include "engine/SorvaneFacade.h"\n' >engine/Queue.cpp
    printf '#pragma once\n#include "engine/Types.h"\n#include "io/File.h"\n#include "support/Log.h"\n' >model/Doc.h
    printf '#include "model/Doc.h"\n#include "../engine/Queue.h"\n#include "engine/SorvaneFacade.h"\n' >model/Doc.cpp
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
// #include <Sorvane.h>
/* #include "engine/SorvaneFacade.h"
#include <Sorvane.h> */
const char* text = "/*";
#include "View.h"
const char* raw = R"(
#include <Sorvane.h>
)";
int thousand = 1'000; // #include <Sorvane.h>
EOF
    printf '#include "../View.h"\n#include "../../support/Log.h"\n' >canvas/tools/Tool.cpp
    printf '#pragma once\n#include "canvas/View.h"\n' >shell/Window.h
    mkdir -p ../hosts/standalone
    printf '#include "engine/Queue.h"\n// #include <Sorvane.h>\n#include <QApplication>\n' >../hosts/standalone/Run.cpp
    cd "$work" || exit 1
}

run_check() {
    "$check" "$work/tree" >"$work/out" 2>&1
}

make_tree
run_check || fail "a tree that keeps the rooms was refused: $(cat "$work/out")"

# Each case: the file to add to the tree, its one line, and why the check must refuse it.
while IFS='|' read -r file line why; do
    make_tree
    mkdir -p "$work/tree/$(dirname "$file")"
    # %b: a "\\\n" in a case is a line continued ("\" at its end).
    printf '// a file\n%b\n' "$line" >"$work/tree/$file"
    if run_check; then
        fail "$why passed: $file: $line"
    elif ! grep -qF "$file:2:" "$work/out"; then
        fail "$why was not named with its file and line: $(cat "$work/out")"
    fi
done <<'EOF'
app/canvas/Up.cpp|#include "shell/Window.h"|a room including a room above it
app/support/Io.cpp|#include "io/File.h"|support including io above it
app/support/Engine.h|#include <engine/Queue.h>|support including engine above it
app/io/Engine.cpp|#include "engine/Types.h"|io including engine above it
app/io/EngineClimb.cpp|#include "../engine/Queue.h"|io reaching engine above it through ../
app/engine/Doc.cpp|#include "model/Doc.h"|engine including the document above it
app/engine/View.h|#include "canvas/View.h"|engine including a room far above it
app/model/Facade.cpp|#include <Sorvane.h>|the engine facade in the document, outside app/engine
app/io/Facade.h|#include "Sorvane.h"|the engine facade in io, outside app/engine
app/support/Facade.cpp|#include <Sorvane.h>|the engine facade in support, outside app/engine
app/canvas/Angle.cpp|#include <shell/Window.h>|a room above reached through angle brackets
app/canvas/Climb.cpp|#include "../shell/Window.h"|a room above reached through ../
app/canvas/tools/Deep.cpp|#include "../../shell/Window.h"|a room above reached through ../../
app/canvas/Dotted.cpp|#include "support/../shell/Window.h"|a room above reached through a/../
app/canvas/Facade.cpp|#include <Sorvane.h>|the engine facade outside app/engine
app/canvas/FacadePath.cpp|#include "sorvane/include/Sorvane.h"|the engine facade by its path outside app/engine
app/canvas/FacadeAngle.cpp|#include <include/Sorvane.h>|the engine facade by a path in angle brackets outside app/engine
app/canvas/FacadeClimb.cpp|#include "../../sorvane/include/Sorvane.h"|the engine facade by a relative path outside app/engine
app/engine/Private.cpp|#include "../../sorvane/src/core/LiveHandles.h"|an engine header reached out of app/
app/canvas/Helper.hpp|#include "shell/Window.h"|a .hpp header including a room above it
app/canvas/Inline.inl|#include <shell/Window.h>|an .inl file including a room above it
app/canvas/Other.cc|#include "shell/Window.h"|a .cc source including a room above it
app/engine/Pass.h|#include <Sorvane.h>|an engine header passing the facade's functions on to the rooms above
app/engine/Pass.hpp|#include "Sorvane.h"|an engine .hpp header passing the facade's functions on
app/canvas/Source.cpp|#include "engine/Queue.cpp"|a source file included, which could pass the facade on
app/canvas/Table.cpp|#include "engine/SorvaneFacade.h"|the facade's table of functions above the document
app/widgets/Table.h|#include <engine/SorvaneFacade.h>|the facade's table in a widgets header
app/shell/TableClimb.cpp|#include "../engine/SorvaneFacade.h"|the facade's table above the document through ../
app/model/Table.h|#include "engine/SorvaneFacade.h"|a document header passing the facade's table on to the rooms above
app/engine/Table.hpp|#include "SorvaneFacade.h"|an engine header passing the facade's table on
app/canvas/Comment.cpp|#include /**/ <Sorvane.h>|the engine facade with a comment inside the directive
app/canvas/CommentFirst.cpp|/* a note */ #include <Sorvane.h>|the engine facade after a comment on its line
app/canvas/CommentHash.cpp|#/**/include "engine/SorvaneFacade.h"|the facade's table with a comment after the #
app/canvas/Continued.cpp|#include \\\n<Sorvane.h>|the engine facade on a continued line
app/canvas/Split.cpp|#inc\\\nlude "shell/Window.h"|a room above, its keyword split over two lines
app/canvas/Digraph.cpp|%:include <Sorvane.h>|the engine facade spelled with the %: digraph
app/canvas/Import.cpp|#import <Sorvane.h>|the engine facade through #import
app/canvas/Next.cpp|#include_next "shell/Window.h"|a room above through #include_next
app/canvas/Macro.cpp|#include TESSARO_FACADE|an include named by a macro
app/model/Macro.h|# include TABLE(engine)|an include named by a function-like macro
app/canvas/Text.cpp|#include "model/Doc.txt"|a file of a room that is not a header
app/canvas/Here.cpp|#include "View.def"|a file of its folder that is not a header
hosts/standalone/Main.cpp|#include <Sorvane.h>|the engine facade in hosts/
hosts/standalone/Main.cpp|#include "engine/SorvaneFacade.h"|the facade's table in hosts/
hosts/standalone/Main.cpp|#include /**/ <Sorvane.h>|the engine facade with a comment inside the directive in hosts/
hosts/standalone/Main.cpp|#include TESSARO_FACADE|an include named by a macro in hosts/
EOF

# A source in no room is named even when it includes nothing.
make_tree
printf '#pragma once\n' >"$work/tree/app/Stray.hpp"
run_check && fail "a header outside the rooms passed"
grep -qF "app/Stray.hpp" "$work/out" || fail "the header outside the rooms was not named: $(cat "$work/out")"

finish "include_rooms check: all cases passed"
