# Writes a ninja file that compiles sources of a build folder on its own, syntax only, with
# their own compile commands: each source of a unity batch (C or C++) but the batch's first,
# with its batch's command (a batch shares its headers among its sources, so a source that
# misses an include can still build there); and every source of the tree that compiles outside
# a batch (the benchmarks among them, which the plain folder configures but does not build).
# Run by scripts/sources-alone.
#     cmake -DBUILD=<build folder> -DOUT=<ninja file> -P scripts/SourcesAlone.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${BUILD}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(rules "rule alone\n  command = cd $dir && $flags -fsyntax-only -w $in && touch $out\n  description = alone $in\n")
get_filename_component(stamps "${OUT}" DIRECTORY)
set(seen "")
set(batched 0)
set(unbatched 0)

# One syntax-only compile of the source with the command, its output and input taken out.
macro(alone source counter)
    if(NOT "${source}" IN_LIST seen)
        list(APPEND seen "${source}")
        math(EXPR ${counter} "${${counter}} + 1")
        string(MD5 stamp "${source}")
        string(APPEND rules "build ${stamps}/${stamp}.ok: alone ${source}\n  dir = ${dir}\n  flags = ${command}\n")
    endif()
endmacro()

foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(JSON dir GET "${commands}" ${i} directory)
    string(JSON command GET "${commands}" ${i} command)
    string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
    string(REGEX REPLACE " -c [^ ]+" "" command "${command}")
    string(REPLACE "$" "$$" command "${command}")
    if(file MATCHES "/Unity/unity_[0-9]+_(cxx\\.cxx|c\\.c)$")
        file(STRINGS "${file}" lines REGEX "^#include \"/")
        # The batch's first source already compiles with nothing before it.
        list(POP_FRONT lines first)
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" source "${line}")
            alone("${source}" batched)
        endforeach()
        continue()
    endif()
    string(FIND "${file}" "${BUILD}/" in_build)
    if(NOT in_build EQUAL 0)
        # Outside a batch: the benchmarks, which the plain folder configures but does not
        # build, and the few sources kept out of batches. The build's own generated sources
        # (moc, resources) are left to it.
        alone("${file}" unbatched)
    endif()
endforeach()
file(WRITE "${OUT}" "${rules}")
message(STATUS "${batched} sources after the first of their batches and ${unbatched} sources outside batches, each compiled on its own")
