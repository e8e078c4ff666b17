#include "tools/text/BoundedBase64.h"

namespace quor
{

namespace
{
// The alphabet of JUCE's memory-block text form, in digit order.
constexpr const char* base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr int maxCountDigits = 10;
} // namespace

juce::Result BoundedBase64::decode (const juce::String& text, juce::MemoryBlock& result, size_t maxBytes)
{
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > maxCountDigits || ! text.substring (0, dot).containsOnly ("0123456789"))
        return juce::Result::fail ("The data text has no valid byte count");

    const auto numBytes = (juce::uint64) text.substring (0, dot).getLargeIntValue();

    if (numBytes > (juce::uint64) maxBytes)
        return juce::Result::fail ("The data text claims " + juce::String ((juce::int64) numBytes)
                                   + " bytes, more than the " + juce::String ((juce::int64) maxBytes) + " allowed");

    const auto digits = text.substring (dot + 1);

    if ((size_t) digits.length() != getNumCharactersFor ((size_t) numBytes))
        return juce::Result::fail ("The data text's byte count does not match its characters");

    if (! digits.containsOnly (base64Alphabet))
        return juce::Result::fail ("The data text holds characters outside its alphabet");

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != (size_t) numBytes)
        return juce::Result::fail ("The data text could not be decoded");

    result.swapWith (decoded);
    return juce::Result::ok();
}

} // namespace quor
