#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Reads JUCE's memory-block text form ("<byte count>.<6-bit groups>", as written
    by juce::MemoryBlock::toBase64Encoding) from outside text without trusting it.

    The count must be plain decimal digits, at most maxBytes, and match the number
    of characters that follow the dot exactly; only then is memory reserved for it
    (JUCE's own reader reserves whatever the count claims). On failure the result
    block is left as it was.

    Thread contract: none needed; a pure function.
*/
struct BoundedBase64
{
    /** Decodes text into result; fails with a short reason for a missing or
        malformed count, a count over maxBytes, a count that disagrees with the
        characters given, or a character outside the alphabet. */
    static juce::Result decode (const juce::String& text, juce::MemoryBlock& result, size_t maxBytes);

    /** The number of characters that follow the dot for numBytes bytes. */
    static size_t getNumCharactersFor (size_t numBytes) noexcept { return (numBytes * 8 + 5) / 6; }
};

} // namespace quor
