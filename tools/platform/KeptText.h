#pragma once

#include <juce_core/juce_core.h>

namespace quor::outside_data
{

/** A file's bytes as text, as juce::File::loadFileAsString reads them (UTF-8 after a
    byte-order mark or none, UTF-16 after its byte-order mark, else Windows-1252), except for
    the bytes JUCE's UTF-8 check lets through as they are although they are no UTF-8: a zero
    byte or the overlong form 0xC0 0x80 read as the end of the text to every character walk,
    so what followed was lost without a word (a page saved again was cut there). In a text
    JUCE would keep as it is, each byte that is not part of well-formed UTF-8 becomes U+FFFD.
    For texts that are shown, edited or passed on whatever they hold; a reader that must
    refuse bad bytes uses toText (OutsideData.h).

    Thread contract: none; it works on its arguments only. */
juce::String toKeptText (const void* data, size_t numBytes);

/** The whole file (juce::File::loadFileAsData) through toKeptText; empty when it cannot be
    read. For files whose size the caller has bounded, or its own data. */
juce::String loadKeptText (const juce::File& file);

} // namespace quor::outside_data
