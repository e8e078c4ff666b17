/*
 * Checks the length arithmetic first, then decodes into a local block that is swapped out only on
 * success.
 */
#include "tools/helpers/Base64Text.h"

namespace quor
{

bool decodeBase64Text (const juce::String& text, juce::MemoryBlock& result)
{
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 9 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto numBytes = (size_t) text.substring (0, dot).getLargeIntValue();
    const auto numChars = (size_t) (text.length() - dot - 1);

    // Rounds up to whole 6-bit groups: 4 bytes give 37 / 6 = 6 characters.
    if (((numBytes * 8) + 5) / 6 != numChars)
        return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text))
        return false;

    result.swapWith (decoded);
    return true;
}

} // namespace quor
