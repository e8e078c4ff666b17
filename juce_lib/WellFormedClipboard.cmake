# JUCE 7.0.5 reads another program's clipboard text on X11 with String::fromUTF8, which keeps
# the bytes as they are: a lone 0x80 or the overlong 0xC0 0x80 then reads as the end of the text
# to every character walk, and a zero byte ends it, so a paste into any juce::TextEditor (every
# text field of the program) or JUCE's code editor stopped there without a word. The module is
# compiled from a copy whose clipboard read gives each byte that is no part of well-formed UTF-8
# as U+FFFD (quor::utf8::toTextReplacingInvalid, juce_lib/WellFormedUtf8.h), and whose Latin-1
# read (a program that offers only STRING) gives a zero byte as U+FFFD where it ended the text,
# so every caller of SystemClipboard::getTextFromClipboard gets well-formed text. Configure stops if the sources no
# longer hold what is changed.
set(quor_x11_windowing "${JUCE_MODULES_DIR}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp")
file(READ "${quor_x11_windowing}" quor_x11_windowing_mended)
quor_mend_source(quor_x11_windowing_mended "${quor_x11_windowing}"
                 "                if (prop.actualType == XWindowSystem::getInstance()->getAtoms().utf8String && prop.actualFormat == 8)
                    return String::fromUTF8 ((const char*) prop.data, (int) prop.numItems);"
                 "                if (prop.actualType == XWindowSystem::getInstance()->getAtoms().utf8String && prop.actualFormat == 8)
                    return quor::utf8::toTextReplacingInvalid (prop.data, (size_t) prop.numItems);")
# A program that offers only STRING gives Latin-1, which JUCE read up to the first zero byte:
# each byte keeps its Latin-1 letter and a zero becomes U+FFFD, so the text after it stays.
quor_mend_source(quor_x11_windowing_mended "${quor_x11_windowing}"
                 "                if (prop.actualType == XA_STRING && prop.actualFormat == 8)
                    return String ((const char*) prop.data, prop.numItems);"
                 "                if (prop.actualType == XA_STRING && prop.actualFormat == 8)
                    return quor::utf8::fromLatin1ReplacingZero (prop.data, (size_t) prop.numItems);")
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
set(quor_x11_windowing_copy "${CMAKE_CURRENT_BINARY_DIR}/juce_mended/juce_linux_XWindowSystem.cpp")
quor_write_mended_source("${quor_x11_windowing_copy}" "${quor_x11_windowing_mended}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quor_x11_windowing}")
# The module's source includes the windowing source beside it: a copy of it includes the mended one.
quor_compile_module_with_mended_source(juce_gui_basics "native/x11/juce_linux_XWindowSystem.cpp" "${quor_x11_windowing_copy}" quor_juce)
