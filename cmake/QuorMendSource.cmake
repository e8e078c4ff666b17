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
