#pragma once

#include <juce_core/juce_core.h>

namespace quor::outside_data
{

/** The system clipboard's text, as juce::SystemClipboard::getTextFromClipboard gives it,
    except that each byte that is not part of well-formed UTF-8 becomes U+FFFD. Another
    program may put any bytes there, and JUCE hands them on as they are: every character walk
    over such a text (its length, a search, the JSON and XML writers, the code editor) reads a
    lone 0x80 as the end of the text, so what followed it was lost. Every reader of the
    clipboard calls this rather than JUCE's.

    Thread contract: the message thread, as JUCE's clipboard. */
juce::String readClipboardText();

} // namespace quor::outside_data
