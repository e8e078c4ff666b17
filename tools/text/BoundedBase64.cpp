#include "tools/text/BoundedBase64.h"

#include <cstring>

namespace quor
{

namespace
{
// The alphabet of JUCE's memory-block text form, in digit order.
constexpr const char* base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr size_t maxCountDigits = 10;

int digitValue (char c) noexcept
{
    if (c == 0)
        return -1;

    const auto* found = std::strchr (base64Alphabet, c);
    return found != nullptr ? (int) (found - base64Alphabet) : -1;
}
} // namespace

juce::int64 BoundedBase64::getClaimedByteCount (const char* text, size_t numTextBytes) noexcept
{
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', numTextBytes));
    const auto numDigits = dot != nullptr ? (size_t) (dot - text) : 0;

    if (numDigits == 0 || numDigits > maxCountDigits)
        return -1;

    juce::int64 count = 0;

    for (size_t i = 0; i < numDigits; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return -1;

        count = count * 10 + (text[i] - '0');
    }

    return count;
}

juce::Result BoundedBase64::decode (const juce::String& text, juce::MemoryBlock& result, size_t maxBytes)
{
    // Only raw bytes are looked at: a juce::String holding invalid UTF-8 (outside
    // text is not checked on its way in) makes JUCE's character walk step over the
    // terminating zero, so no character-level String call may touch it.
    const char* raw = text.toRawUTF8();
    return decode (raw, std::strlen (raw), result, maxBytes);
}

juce::Result BoundedBase64::decode (const char* text, size_t numTextBytes, juce::MemoryBlock& result, size_t maxBytes)
{
    const auto claimed = getClaimedByteCount (text, numTextBytes);

    if (claimed < 0)
        return juce::Result::fail ("The data text has no valid byte count");

    const auto numBytes = (juce::uint64) claimed;
    const auto numDigits = (size_t) (static_cast<const char*> (std::memchr (text, '.', numTextBytes)) - text);

    if (numBytes > (juce::uint64) maxBytes)
        return juce::Result::fail ("The data text claims " + juce::String ((juce::int64) numBytes)
                                   + " bytes, more than the " + juce::String ((juce::int64) maxBytes) + " allowed");

    const char* digits = text + numDigits + 1;
    const size_t numCharacters = numTextBytes - numDigits - 1;

    if (numCharacters != getNumCharactersFor ((size_t) numBytes))
        return juce::Result::fail ("The data text's byte count does not match its characters");

    juce::MemoryBlock decoded ((size_t) numBytes, true);

    // JUCE's layout: each character carries 6 bits, packed from the lowest bit up.
    for (size_t i = 0; i < numCharacters; ++i)
    {
        const auto value = digitValue (digits[i]);

        if (value < 0)
            return juce::Result::fail ("The data text holds characters outside its alphabet");

        decoded.setBitRange (i * 6, 6, value);
    }

    result.swapWith (decoded);
    return juce::Result::ok();
}

} // namespace quor
