# Sourced by scripts/run, scripts/bench and scripts/test (from the repository's root): the
# number of jobs, one configure per build folder, and the flags the three share.

# Parallel jobs: TESSARO_JOBS when set, else every core.
tessaro_jobs() {
    if [ -n "${TESSARO_JOBS:-}" ]; then
        if ! [[ "$TESSARO_JOBS" =~ ^[1-9][0-9]*$ ]]; then
            echo "TESSARO_JOBS must be a whole number of jobs above 0, not \"$TESSARO_JOBS\"" >&2
            return 2
        fi
        echo "$TESSARO_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}

# Line tables only (-g1): backtraces and sanitizer reports keep their files and lines; full
# debug info doubles what the compiler and the linker write. lld links in a fraction of the time.
# Unity builds: up to 16 sources of a target compile as one, so the toolkit's, Blitz++'s and
# GoogleTest's headers are read once per batch instead of once per file.
tessaro_common_flags() {
    local link=()
    command -v ld.lld >/dev/null && link=(-fuse-ld=lld)
    printf '%s\n' "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1" \
        "-DTESSARO_LINK_FLAGS=${link[*]}" \
        "-DCMAKE_UNITY_BUILD=ON" "-DCMAKE_UNITY_BUILD_BATCH_SIZE=16"
}

# Configures a build folder only when it was never configured with these arguments; later
# changes to the CMake files are picked up by the build itself.
tessaro_configure() {
    local dir=$1
    shift
    local args=() line
    command -v ninja >/dev/null && args=(-G Ninja)
    while IFS= read -r line; do args+=("$line"); done < <(tessaro_common_flags)
    args+=("$@")
    local stamp="$dir/tessaro-configure-args"
    local wanted
    wanted=$(printf '%s\n' "${args[@]}")
    if [ -f "$dir/CMakeCache.txt" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
        return 0
    fi
    rm -f "$stamp"
    cmake -S . -B "$dir" "${args[@]}" >/dev/null
    printf '%s\n' "$wanted" >"$stamp"
}

# The folder build, shared by scripts/run and scripts/test (one configure for both). The test
# code itself (not the libraries and programs it tests) is built at -O1: it compiles a quarter
# faster than at -O2 for the engine's test programs (an eighth for the application's), and the
# tests spend their time in the product's code. The benchmarks are configured but left out of
# the default build: scripts/sources-alone compiles each of their sources, syntax only, with
# their commands (scripts/bench builds and runs them in a folder of its own).
tessaro_configure_plain() {
    tessaro_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_BENCH=ON -DTESSARO_BENCH_IN_ALL=OFF \
        -DTESSARO_TEST_OPTIONS=-O1
}

# Builds targets of a configured folder with $jobs jobs; the first build of a target says it
# will take long.
tessaro_build() {
    local dir=$1
    shift
    local done_stamp="$dir/tessaro-built-$(printf '%s' "${*:-all}" | tr -c 'A-Za-z0-9_' '_')"
    # A folder built whole has every target built once.
    [ -f "$done_stamp" ] || [ -f "$dir/tessaro-built-all" ] || echo "Building Tessaro 3 (first time: several minutes)…"
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    touch "$done_stamp"
}

# CPU time of the processes this shell has waited for, in seconds (clock ticks in
# /proc/<pid>/stat, fields 16 and 17 after the name).
tessaro_children_cpu() {
    local stat fields
    read -r stat </proc/$$/stat
    read -r -a fields <<<"${stat##*) }"
    echo $(((fields[13] + fields[14]) / $(getconf CLK_TCK)))
}

# Runs one step of a script and says what it took, wall and CPU time: "<script>: <step> took
# N s, C CPU-s". A step that fails ends the script (set -e); the exit trap of tessaro_steps
# names it.
tessaro_step() {
    local name=$1
    shift
    local start=$SECONDS cpu
    cpu=$(tessaro_children_cpu)
    tessaro_current_step=$name
    "$@"
    tessaro_current_step=
    echo "$tessaro_script: $name took $((SECONDS - start)) s, $(($(tessaro_children_cpu) - cpu)) CPU-s"
}

# Called once by a script made of steps: names the step it failed in.
tessaro_steps() {
    tessaro_script=$1
    tessaro_current_step=
    trap '[ -z "$tessaro_current_step" ] || echo "$tessaro_script: $tessaro_current_step failed" >&2' EXIT
}
