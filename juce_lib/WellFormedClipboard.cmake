# JUCE 7.0.5 reads another program's clipboard text on X11 with String::fromUTF8, which keeps
# the bytes as they are: a lone 0x80 or the overlong 0xC0 0x80 then reads as the end of the text
# to every character walk, and a zero byte ends it, so a paste into any juce::TextEditor (every
# text field of the program) or JUCE's code editor stopped there without a word. The module is
# compiled from a copy whose clipboard read gives each byte that is no part of well-formed UTF-8
# as U+FFFD (quor::utf8::toTextReplacingInvalid, juce_lib/WellFormedUtf8.h), so every caller of
# SystemClipboard::getTextFromClipboard gets well-formed text. Configure stops if the sources no
# longer hold what is changed.
set(quor_x11_windowing "${JUCE_MODULES_DIR}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp")
file(READ "${quor_x11_windowing}" quor_x11_windowing_mended)
quor_mend_source(quor_x11_windowing_mended "${quor_x11_windowing}"
                 "                if (prop.actualType == XWindowSystem::getInstance()->getAtoms().utf8String && prop.actualFormat == 8)
                    return String::fromUTF8 ((const char*) prop.data, (int) prop.numItems);"
                 "                if (prop.actualType == XWindowSystem::getInstance()->getAtoms().utf8String && prop.actualFormat == 8)
                    return quor::utf8::toTextReplacingInvalid (prop.data, (size_t) prop.numItems);")
# The program's own copy, handed back as it was copied, goes through the same reading: a text
# that held bad bytes pastes as it would from another program.
quor_mend_source(quor_x11_windowing_mended "${quor_x11_windowing}"
                 "        if (selectionOwner == juce_messageWindowHandle)
            return localClipboardContent;"
                 "        if (selectionOwner == juce_messageWindowHandle)
            return quor::utf8::toTextReplacingInvalid (localClipboardContent.toRawUTF8(), std::strlen (localClipboardContent.toRawUTF8()));")
quor_mend_source(quor_x11_windowing_mended "${quor_x11_windowing}"
                 "namespace juce
{"
                 "#include \"${PROJECT_SOURCE_DIR}/juce_lib/WellFormedUtf8.h\"

namespace juce
{")
set(quor_gui_basics_mended_folder "${CMAKE_CURRENT_BINARY_DIR}/juce_mended")
file(WRITE "${quor_gui_basics_mended_folder}/juce_linux_XWindowSystem.cpp.in" "${quor_x11_windowing_mended}")
configure_file("${quor_gui_basics_mended_folder}/juce_linux_XWindowSystem.cpp.in"
               "${quor_gui_basics_mended_folder}/juce_linux_XWindowSystem.cpp" COPYONLY)

# The module's source includes the windowing source beside it: a copy of it includes the mended
# one, and its other sources by the module's path.
set(quor_gui_basics "${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp")
file(READ "${quor_gui_basics}" quor_gui_basics_mended)
quor_mend_source(quor_gui_basics_mended "${quor_gui_basics}"
                 "#include \"native/x11/juce_linux_XWindowSystem.cpp\""
                 "#include \"${quor_gui_basics_mended_folder}/juce_linux_XWindowSystem.cpp\"")
string(REPLACE "#include \"" "#include \"juce_gui_basics/" quor_gui_basics_mended "${quor_gui_basics_mended}")
string(REPLACE "#include \"juce_gui_basics/${quor_gui_basics_mended_folder}/" "#include \"${quor_gui_basics_mended_folder}/"
       quor_gui_basics_mended "${quor_gui_basics_mended}")
string(REPLACE "#include \"juce_gui_basics/juce_core/" "#include \"juce_core/" quor_gui_basics_mended "${quor_gui_basics_mended}")
file(WRITE "${quor_gui_basics_mended_folder}/juce_gui_basics.cpp.in" "${quor_gui_basics_mended}")
configure_file("${quor_gui_basics_mended_folder}/juce_gui_basics.cpp.in" "${quor_gui_basics_mended_folder}/juce_gui_basics.cpp" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quor_x11_windowing}" "${quor_gui_basics}")
set_source_files_properties("${quor_gui_basics}" TARGET_DIRECTORY quor_juce PROPERTIES HEADER_FILE_ONLY ON)
target_sources(quor_juce PRIVATE "${quor_gui_basics_mended_folder}/juce_gui_basics.cpp")
