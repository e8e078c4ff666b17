#pragma once

// The strict UTF-8 decoder, and the reading that turns any bytes into well-formed text. Below
// every area, as JUCE's own clipboard read is compiled from a copy that uses it
// (juce_lib/WellFormedClipboard.cmake); the areas reach both through tools/text/Utf8.h.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor::utf8
{

/** A code point decoded from well-formed UTF-8, and the bytes it takes. */
struct Decoded
{
    juce::juce_wchar codePoint = 0;
    int numBytes = 0;   ///< 0 when the bytes at that place are not well-formed UTF-8
};

/** Decodes the code point at data[0..available). Well-formed means (RFC 3629): a lead byte
    that is neither a continuation byte (0x80-0xBF) nor 0xC0, 0xC1 or 0xF5-0xFF, followed by
    exactly the continuation bytes it announces, with no overlong form (a code point written
    in more bytes than it needs, such as 0xC0 0x80 for U+0000), no UTF-16 surrogate
    (U+D800-U+DFFF) and nothing above U+10FFFF. Anything else gives numBytes 0.
    Never reads past available bytes. */
inline Decoded decode (const char* data, size_t available) noexcept
{
    if (available == 0)
        return {};

    const auto* b = reinterpret_cast<const uint8_t*> (data);
    const auto lead = b[0];

    if (lead < 0x80)
        return { (juce::juce_wchar) lead, 1 };

    int length = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;

    if (lead >= 0xc2 && lead <= 0xdf)      { length = 2; value = lead & 0x1fu; minimum = 0x80; }
    else if (lead >= 0xe0 && lead <= 0xef) { length = 3; value = lead & 0x0fu; minimum = 0x800; }
    else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; value = lead & 0x07u; minimum = 0x10000; }
    else                                   return {};   // continuation byte, 0xC0, 0xC1 or 0xF5-0xFF

    if ((size_t) length > available)
        return {};

    for (int i = 1; i < length; ++i)
    {
        if ((b[i] & 0xc0u) != 0x80u)
            return {};

        value = (value << 6) | (b[i] & 0x3fu);
    }

    if (value < minimum || value > 0x10ffffu || (value >= 0xd800u && value <= 0xdfffu))
        return {};

    return { (juce::juce_wchar) value, length };
}

/** Reads bytes that should be UTF-8 but may not be, for a text that must be shown whatever
    it holds: well-formed sequences are decoded, and each byte that is not part of one
    (an overlong form, a surrogate, a cut sequence, a zero byte) becomes U+FFFD. */
inline juce::String toTextReplacingInvalid (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    std::u32string codePoints;
    codePoints.reserve (numBytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto d = decode (bytes + i, numBytes - i);
        const auto valid = d.numBytes > 0 && d.codePoint != 0;
        codePoints.push_back (valid ? (char32_t) d.codePoint : U'\ufffd');
        i += valid ? (size_t) d.numBytes : 1;
    }

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (codePoints.data())), codePoints.size());
}

/** Reads Latin-1 bytes (ISO 8859-1, an X11 STRING) for a text that must be shown whatever it
    holds: each byte is the code point of its value, and a zero byte, which has no letter and
    would end the text, becomes U+FFFD. */
inline juce::String fromLatin1ReplacingZero (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    std::u32string codePoints;
    codePoints.reserve (numBytes);

    for (size_t i = 0; i < numBytes; ++i)
        codePoints.push_back (bytes[i] != 0 ? (char32_t) bytes[i] : U'\ufffd');

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (codePoints.data())), codePoints.size());
}

} // namespace quor::utf8
