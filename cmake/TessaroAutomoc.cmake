# AUTOMOC for a target, with moc run through the wrapper that leaves out the compiler's own
# include folders (cmake/MocWithoutCompilerIncludes.sh.in): each of moc's runs otherwise reads
# the standard library's headers that the toolkit's headers include, about half of its time.
get_target_property(tessaro_moc_real Qt6::moc LOCATION)
set(tessaro_moc_dropped)
foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND tessaro_moc_dropped " \"${dir}\"")
endforeach()
set(TESSARO_MOC_WRAPPER "${CMAKE_BINARY_DIR}/moc-without-compiler-includes")
configure_file("${CMAKE_CURRENT_LIST_DIR}/MocWithoutCompilerIncludes.sh.in" "${TESSARO_MOC_WRAPPER}"
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(tessaro_automoc target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOMOC_EXECUTABLE "${TESSARO_MOC_WRAPPER}")
endfunction()
