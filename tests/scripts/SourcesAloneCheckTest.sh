#!/usr/bin/env bash
# scripts/sources-alone over a small build folder of its own, with the compiler: sources that
# each include what they use pass; a source that leans on what an earlier source of its unity
# batch included (C++ or C), and a source outside any batch (as the benchmarks are) that
# misses an include, each fail, named; a generated source of the build folder is left to the
# build.
#     tests/scripts/SourcesAloneCheckTest.sh <repository root>
source "$(dirname "$0")/CheckCommon.sh"

# The sources, each whole, and a folder "build" whose compile_commands.json holds a C++ batch
# of two, a C batch of two, a source outside batches and a generated source.
make_tree() {
    rm -rf "$work/src" "$work/build"
    mkdir -p "$work/src/bench" "$work/build/lib/Unity" "$work/build/clib/Unity" "$work/build/gen"
    printf '#include <vector>\nstd::vector<int> first;\n' >"$work/src/First.cpp"
    printf '#include <vector>\nstd::vector<int> second;\n' >"$work/src/Second.cpp"
    printf '#include <stdio.h>\nFILE* first_file;\n' >"$work/src/first.c"
    printf '#include <stdio.h>\nFILE* second_file;\n' >"$work/src/second.c"
    printf '#include <string>\nstd::string bench;\n' >"$work/src/bench/Bench.cpp"
    printf 'int generated;\n' >"$work/build/gen/moc_Thing.cpp"
    printf '#include "%s"\n#include "%s"\n' "$work/src/First.cpp" "$work/src/Second.cpp" \
        >"$work/build/lib/Unity/unity_0_cxx.cxx"
    printf '#include "%s"\n#include "%s"\n' "$work/src/first.c" "$work/src/second.c" \
        >"$work/build/clib/Unity/unity_0_c.c"
    local b=$work/build
    cat >"$b/compile_commands.json" <<EOF
[
{"directory": "$b", "command": "c++ -std=c++20 -o lib/u.o -c $b/lib/Unity/unity_0_cxx.cxx", "file": "$b/lib/Unity/unity_0_cxx.cxx"},
{"directory": "$b", "command": "cc -std=c11 -o clib/u.o -c $b/clib/Unity/unity_0_c.c", "file": "$b/clib/Unity/unity_0_c.c"},
{"directory": "$b", "command": "c++ -std=c++20 -o bench/b.o -c $work/src/bench/Bench.cpp", "file": "$work/src/bench/Bench.cpp"},
{"directory": "$b", "command": "c++ -std=c++20 -o gen/m.o -c $b/gen/moc_Thing.cpp", "file": "$b/gen/moc_Thing.cpp"}
]
EOF
}

run_check() {
    TESSARO_JOBS=2 "$root/scripts/sources-alone" "$work/build" >"$work/out" 2>&1
}

make_tree
run_check || fail "sources that include what they use were refused: $(cat "$work/out")"

# Each case: the file whose first line (its include) goes, and why the step must fail.
while IFS='|' read -r file why; do
    make_tree
    sed -i 1d "$work/src/$file"
    if run_check; then
        fail "$why passed"
    elif ! grep -qF "src/$file:" "$work/out"; then
        fail "$why was not named: $(cat "$work/out")"
    fi
done <<'EOF'
Second.cpp|a C++ source that leans on the include of the source before it in its batch
second.c|a C source that leans on the include of the source before it in its batch
bench/Bench.cpp|a source outside batches that misses an include
EOF

# What the build generates is the build's to compile.
make_tree
printf 'broken generated code\n' >"$work/build/gen/moc_Thing.cpp"
run_check || fail "a generated source of the build folder was compiled: $(cat "$work/out")"

finish "sources alone check: all cases passed"
