#!/usr/bin/env bash
# The command scripts against stand-in cmake, ctest, dpkg-query and apt-get: the number of
# jobs, one configure per build folder, the first-build line, and setup's failure messages.
#     tests/scripts/ScriptsTest.sh <repository root>
source "$(dirname "$0")/CheckCommon.sh"

# A copy of the scripts in a repository of its own, and stand-ins on PATH that log their calls.
make_repo() {
    rm -rf "$work/repo" "$work/bin" "$work/calls" "$work/ctest-fails"
    mkdir -p "$work/repo/scripts" "$work/bin"
    cp "$root"/scripts/{setup,test,thread-checks,bench,build-common.sh} "$work/repo/scripts/"
    # The programs the scripts run themselves (not through ctest).
    local program
    for program in build-bench/bench/sorvane_bench build-bench/bench/sorvane_memory_bench tests/app/racecheck/DeliberateRace.sh \
        tests/hosts/standalone/ScriptedRun.sh scripts/sources-alone; do
        mkdir -p "$work/repo/$(dirname "$program")"
        printf '#!/bin/sh\necho %s >>"%s/calls"\n' "$(basename "$program")" "$work" >"$work/repo/$program"
        chmod +x "$work/repo/$program"
    done
    cat >"$work/bin/cmake" <<EOF
#!/usr/bin/env bash
echo "cmake \$*" >>"$work/calls"
while [ \$# -gt 0 ]; do
    [ "\$1" = -B ] && mkdir -p "\$2" && touch "\$2/CMakeCache.txt"
    shift
done
EOF
    # ctest fails while $work/ctest-fails exists.
    printf '#!/bin/sh\necho "ctest $*" >>"%s/calls"\n[ ! -e "%s/ctest-fails" ]\n' "$work" "$work" >"$work/bin/ctest"
    printf '#!/bin/sh\necho "xvfb-run $*" >>"%s/calls"\n' "$work" >"$work/bin/xvfb-run"
    printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
    # Every package is installed unless named in $work/missing.
    cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
for p; do :; done
grep -qx "\$p" "$work/missing" 2>/dev/null || printf 'install ok installed'
EOF
    # apt-get fails on what $work/unreachable names ("update" or a package).
    cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
for a; do
    if grep -qx -- "\$a" "$work/unreachable" 2>/dev/null; then
        echo "E: Failed to fetch http://deb.debian.org/debian/\$a" >&2
        exit 100
    fi
done
EOF
    chmod +x "$work"/bin/*
    : >"$work/missing"
    : >"$work/unreachable"
}

run_script() {
    PATH="$work/bin:$PATH" "$work/repo/scripts/$1" >"$work/out" 2>&1
}

# TESSARO_JOBS=2: every build and the parallel test run use two jobs.
make_repo
TESSARO_JOBS=2 run_script test || fail "scripts/test with TESSARO_JOBS=2 failed: $(cat "$work/out")"
builds=$(grep -c -- '^cmake --build' "$work/calls")
[ "$builds" -eq 3 ] || fail "expected 3 builds, saw $builds"
[ "$(grep -- '^cmake --build' "$work/calls" | grep -c -- '-j 2')" -eq "$builds" ] ||
    fail "a build did not use -j 2: $(grep -- '^cmake --build' "$work/calls")"
# Every test run (plain, real windows, sanitizers, ThreadSanitizer) runs its programs side by side.
runs=$(grep -c -- '^ctest' "$work/calls")
[ "$runs" -eq 4 ] || fail "expected 4 test runs, saw $runs: $(grep -- '^ctest' "$work/calls")"
[ "$(grep -- '^ctest' "$work/calls" | grep -c -- '-j 2')" -eq "$runs" ] ||
    fail "a test run did not use -j 2: $(grep -- '^ctest' "$work/calls")"
thread_run=$(grep -- '^ctest --test-dir build-tsan' "$work/calls")
for program in test_app_{document,window,patches,colour}; do
    grep -q -- "$program" <<<"$thread_run" || fail "the ThreadSanitizer run did not run $program: $thread_run"
    grep -- '^cmake --build build-tsan' "$work/calls" | grep -q -- "--target $program" ||
        fail "the ThreadSanitizer build did not build $program"
done
[ "$(grep -cx DeliberateRace.sh "$work/calls")" -eq 2 ] && grep -qx ScriptedRun.sh "$work/calls" ||
    fail "the ThreadSanitizer step did not run the checker's own check (both races, the scripted tessaro3)"
grep -- '^cmake --build build-asan' "$work/calls" | grep -q -- '--target tessaro_tests' ||
    fail "the sanitizer build does not build just what its tests run: $(grep -- '^cmake --build' "$work/calls")"
# Each step says what it took.
for step in setup "plain build" "plain tests" "real-window tests" "sanitizer build" "sanitizer tests"; do
    grep -q "^scripts/test: $step took [0-9]* s, [0-9]* CPU-s$" "$work/out" || fail "no time for the step $step: $(cat "$work/out")"
done
grep -q '^scripts/thread-checks: ThreadSanitizer programs took ' "$work/out" ||
    fail "no time for the ThreadSanitizer programs: $(cat "$work/out")"
grep -- '^cmake -S . -B build-asan' "$work/calls" | grep -q -- '-DCMAKE_CXX_COMPILER=clang++-14' ||
    fail "the sanitizer build is not made with clang: $(grep -- '^cmake -S' "$work/calls")"

# The first build of each folder says so; a second run neither says it nor configures again.
[ "$(grep -c 'Building Tessaro 3 (first time: several minutes)…' "$work/out")" -eq 3 ] ||
    fail "the first builds did not say they take several minutes: $(cat "$work/out")"
[ "$(grep -c -- '^cmake -S' "$work/calls")" -eq 3 ] || fail "expected one configure per build folder"
: >"$work/calls"
TESSARO_JOBS=2 run_script test || fail "the second scripts/test failed"
grep -q -- '^cmake -S' "$work/calls" && fail "the second run configured again: $(grep -- '^cmake -S' "$work/calls")"
grep -q 'first time' "$work/out" && fail "the second run announced a first build"

# The benchmarks have a folder of their own: running them between two test runs configures
# no folder again.
: >"$work/calls"
TESSARO_JOBS=2 run_script bench || fail "scripts/bench failed: $(cat "$work/out")"
grep -q '^sorvane_bench' "$work/calls" || fail "scripts/bench did not run the benchmarks"
grep -q '^sorvane_memory_bench' "$work/calls" || fail "scripts/bench did not run the heap-peak benchmarks"
others=$(grep -- '^cmake -S' "$work/calls" | grep -v -- '-B build-bench ')
[ -n "$others" ] && fail "scripts/bench configured a folder that is not its own: $others"
TESSARO_JOBS=2 run_script bench || fail "the second scripts/bench failed"
TESSARO_JOBS=2 run_script test || fail "scripts/test after the benchmarks failed"
[ "$(grep -c -- '^cmake -S' "$work/calls")" -eq 1 ] ||
    fail "expected one configure, the benchmark folder's: $(grep -- '^cmake -S' "$work/calls")"

# A failing test run ends scripts/test at once, and the step is named.
make_repo
touch "$work/ctest-fails"
TESSARO_JOBS=2 run_script test && fail "scripts/test answered success although its plain tests failed"
grep -q '^scripts/test: plain tests failed$' "$work/out" || fail "the failing step was not named: $(cat "$work/out")"
grep -q -- '-B build-asan' "$work/calls" && fail "scripts/test went on after its plain tests failed"

# A folder built whole (scripts/test) has every target: scripts/run's build of the program
# does not announce a first build there.
make_repo
TESSARO_JOBS=2 run_script test || fail "scripts/test failed before the program's build"
(cd "$work/repo" && PATH="$work/bin:$PATH" jobs=2 bash -c 'source scripts/build-common.sh && tessaro_build build tessaro3') >"$work/out" 2>&1
grep -q 'first time' "$work/out" && fail "building one target of a folder built whole announced a first build"

# Without TESSARO_JOBS every core; a value that is no number of jobs is refused.
make_repo
(unset TESSARO_JOBS; run_script test) || fail "scripts/test without TESSARO_JOBS failed"
grep -- '^cmake --build' "$work/calls" | grep -qv -- "-j $(nproc)" && fail "a build did not use every core"
make_repo
TESSARO_JOBS=two run_script test && fail "TESSARO_JOBS=two was taken"
grep -q 'TESSARO_JOBS' "$work/out" || fail "TESSARO_JOBS=two was refused without saying why"
grep -qs -- '^cmake' "$work/calls" && fail "scripts/test built with TESSARO_JOBS=two"

# A package that cannot be installed is named, with the mirror it comes from.
make_repo
echo lld >"$work/missing"
echo lld >"$work/unreachable"
run_script setup && fail "setup answered success although lld could not be installed"
grep -q 'Debian package lld could not be installed' "$work/out" || fail "setup did not name lld: $(cat "$work/out")"
grep -q 'Debian package mirror' "$work/out" || fail "setup did not name the mirror: $(cat "$work/out")"

# No package index: the mirror is named with the packages that wait for it.
make_repo
echo lld >"$work/missing"
echo update >"$work/unreachable"
run_script setup && fail "setup answered success although apt-get update failed"
grep -q 'installing lld needs the Debian package mirror' "$work/out" || fail "setup did not name the mirror: $(cat "$work/out")"

# Nothing missing: no apt-get at all.
make_repo
run_script setup || fail "setup failed with every package installed"
grep -q apt-get "$work/calls" 2>/dev/null && fail "setup ran apt-get with every package installed"

finish "scripts: all cases passed"
