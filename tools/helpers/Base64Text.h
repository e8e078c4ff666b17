#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Decodes JUCE's MemoryBlock Base64 form ("<byte count>.<6-bit groups>") from outside
    input. The count is checked against the groups before anything is allocated for it:
    JUCE's own reader allocates whatever count the text claims (a negative one included).
    False (and the result untouched) for any text that is not exactly that form. */
bool decodeBase64Text (const juce::String& text, juce::MemoryBlock& result);

} // namespace quor
