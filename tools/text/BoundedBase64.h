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

    /** The same over raw bytes; only these bytes are read, so a text holding
        invalid UTF-8 is refused rather than walked past its end. */
    static juce::Result decode (const char* text, size_t numTextBytes, juce::MemoryBlock& result, size_t maxBytes);

    /** The byte count before the dot, or -1 when there is no valid count. */
    static juce::int64 getClaimedByteCount (const char* text, size_t numTextBytes) noexcept;

    /** The number of characters that follow the dot for numBytes bytes. */
    static size_t getNumCharactersFor (size_t numBytes) noexcept { return (numBytes * 8 + 5) / 6; }
};

} // namespace quor
