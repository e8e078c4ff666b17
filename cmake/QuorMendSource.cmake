# quor_mend_source(<text variable> <source file> <from> <to>)
#
# Replaces every <from> in the variable (the text of a JUCE source that is compiled from a
# mended copy) with <to>. Configure stops where the text no longer holds <from>: another JUCE
# version, whose source is to be checked anew against the mends of the calling CMakeLists.txt.
function(quor_mend_source text_var source from to)
    string(FIND "${${text_var}}" "${from}" quor_mend_found)
    if(quor_mend_found EQUAL -1)
        message(FATAL_ERROR "${source} no longer holds \"${from}\": "
                            "check its mends in ${CMAKE_CURRENT_LIST_FILE} anew")
    endif()
    string(REPLACE "${from}" "${to}" quor_mend_text "${${text_var}}")
    set(${text_var} "${quor_mend_text}" PARENT_SCOPE)
endfunction()

# quor_write_mended_source(<file> <text>)
#
# Writes a mended source's text to <file>, touching the file only when the text changed, so a
# new configure rebuilds nothing that did not change.
function(quor_write_mended_source file text)
    file(WRITE "${file}.in" "${text}")
    configure_file("${file}.in" "${file}" COPYONLY)
endfunction()

# quor_compile_module_with_mended_source(<module> <included source> <mended file> <target>
#                                        [<included source> <mended file>]...)
#
# Compiles a JUCE module into <target> from a copy of the module's unity source in which the
# include of each of the given sources of its own (<included source>, as the unity source writes
# it) names its mended copy <mended file> instead. The copies lie in one folder outside the
# module, so their other includes are given by the module's path; the module's own unity source
# is no longer compiled. Configure stops where the unity source no longer includes such a
# source, and runs again when it changes.
function(quor_compile_module_with_mended_source module included mended_file target)
    set(unity "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
    file(READ "${unity}" text)
    set(pairs "${included}" "${mended_file}" ${ARGN})
    set(mended_files)

    while(pairs)
        list(POP_FRONT pairs one_included one_mended)
        quor_mend_source(text "${unity}" "#include \"${one_included}\"" "#include \"${one_mended}\"")
        list(APPEND mended_files "${one_mended}")
    endwhile()

    string(REPLACE "#include \"" "#include \"${module}/" text "${text}")
    # The mended copies' absolute paths, and includes of other modules, keep their own path.
    foreach(one_mended IN LISTS mended_files)
        string(REPLACE "#include \"${module}/${one_mended}\"" "#include \"${one_mended}\"" text "${text}")
    endforeach()
    string(REGEX REPLACE "#include \"${module}/(juce_[a-z_]+/)" "#include \"\\1" text "${text}")
    get_filename_component(folder "${mended_file}" DIRECTORY)
    quor_write_mended_source("${folder}/${module}.cpp" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unity}")
    set_source_files_properties("${unity}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE "${folder}/${module}.cpp")
endfunction()
