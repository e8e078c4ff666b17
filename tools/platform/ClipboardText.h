#pragma once

#include <juce_core/juce_core.h>

namespace quor::outside_data
{

/** The system clipboard's text: juce::SystemClipboard::getTextFromClipboard, which the
    program's JUCE (juce_lib/WellFormedClipboard.cmake) compiles with a read that gives each
    byte that is not part of well-formed UTF-8 as U+FFFD. Another program may put any bytes
    there, and stock JUCE hands them on as they are: every character walk over such a text (its
    length, a search, the JSON and XML writers, the code editor) reads a lone 0x80 as the end of
    the text, and a zero byte ends it, so what followed was lost. JUCE's own text fields paste
    through the same read; every other reader of the clipboard calls this rather than JUCE's.

    Thread contract: the message thread, as JUCE's clipboard. */
juce::String readClipboardText();

} // namespace quor::outside_data
