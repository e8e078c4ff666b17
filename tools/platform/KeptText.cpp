#include "tools/platform/KeptText.h"

#include "tools/platform/OutsideData.h"
#include "tools/text/Utf8.h"

#include <cstring>
#include <limits>
#include <string>

namespace quor::outside_data
{

namespace
{
constexpr char32_t replacement = U'\ufffd';

juce::String fromCodePoints (const std::u32string& codePoints)
{
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (codePoints.data())), codePoints.size());
}

bool isUtf16ByteOrderMark (const uint8_t* bytes, size_t numBytes)
{
    return numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}

/** The units after a UTF-16 byte-order mark: a surrogate pair is one code point, and a lone
    surrogate, a zero unit or an odd last byte each become U+FFFD. */
juce::String fromUtf16 (const uint8_t* bytes, size_t numBytes)
{
    const auto bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [bytes, bigEndian] (size_t i) -> char32_t
    {
        return bigEndian ? (char32_t) ((bytes[i] << 8) | bytes[i + 1]) : (char32_t) (bytes[i] | (bytes[i + 1] << 8));
    };
    const auto isHigh = [] (char32_t u) { return u >= 0xd800 && u <= 0xdbff; };
    const auto isLow = [] (char32_t u) { return u >= 0xdc00 && u <= 0xdfff; };

    std::u32string codePoints;
    codePoints.reserve (numBytes / 2);
    size_t i = 2;

    for (; i + 2 <= numBytes; i += 2)
    {
        const auto unit = unitAt (i);

        if (isHigh (unit) && i + 4 <= numBytes && isLow (unitAt (i + 2)))
        {
            codePoints.push_back (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00));
            i += 2;
        }
        else
        {
            codePoints.push_back (unit == 0 || isHigh (unit) || isLow (unit) ? replacement : unit);
        }
    }

    if (i < numBytes)
        codePoints.push_back (replacement);

    return fromCodePoints (codePoints);
}

/** Whether JUCE's reader takes the bytes for UTF-8. Its check ends at a zero byte, so a text
    whose first zero came before its first 8-bit letter was taken for UTF-8 and each of its
    letters shown as U+FFFD: here each run between zero bytes is checked, as though a zero
    were any ASCII character. */
bool juceReadsAsUtf8 (const char* bytes, size_t numBytes)
{
    for (size_t start = 0; start < numBytes;)
    {
        const auto* zero = static_cast<const char*> (std::memchr (bytes + start, 0, numBytes - start));
        const auto end = zero != nullptr ? (size_t) (zero - bytes) : numBytes;

        if (! juce::CharPointer_UTF8::isValidString (bytes + start, (int) (end - start)))
            return false;

        start = end + 1;
    }

    return true;
}

/** 8-bit text as Windows-1252, as JUCE reads it, except that a zero byte and the five bytes
    the code page leaves unassigned (JUCE gives U+0007 for those) become U+FFFD. */
juce::String fromWindows1252 (const uint8_t* bytes, size_t numBytes)
{
    std::u32string codePoints;
    codePoints.reserve (numBytes);

    const auto isUnassigned = [] (uint8_t b) { return b == 0x81 || b == 0x8d || b == 0x8f || b == 0x90 || b == 0x9d; };

    for (size_t i = 0; i < numBytes; ++i)
        codePoints.push_back (bytes[i] == 0 || isUnassigned (bytes[i])
                                  ? replacement
                                  : (char32_t) juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));

    return fromCodePoints (codePoints);
}

bool hasUtf8ByteOrderMark (const char* bytes, size_t numBytes)
{
    return numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0;
}
} // namespace

juce::String toKeptText (const void* data, size_t numBytes)
{
    juce::String text;

    if (numBytes == 0 || toText (data, numBytes, text).wasOk())
        return text;

    const auto* bytes = static_cast<const char*> (data);
    const auto* units = static_cast<const uint8_t*> (data);

    if (isUtf16ByteOrderMark (units, numBytes))
        return fromUtf16 (units, numBytes);

    const auto bom = hasUtf8ByteOrderMark (bytes, numBytes) ? (size_t) 3 : 0;

    // JUCE's check takes a size in an int; a larger text is read as the bytes it holds.
    if (numBytes > (size_t) std::numeric_limits<int>::max() || juceReadsAsUtf8 (bytes + bom, numBytes - bom))
        return utf8::toTextReplacingInvalid (bytes + bom, numBytes - bom);

    return fromWindows1252 (units + bom, numBytes - bom);
}

juce::Result loadKeptText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    juce::MemoryBlock bytes;

    if (auto r = RegularFile::read (file, maxBytes, bytes); r.failed())
        return r;

    text = toKeptText (bytes.getData(), bytes.getSize());
    return juce::Result::ok();
}

juce::String loadKeptText (const juce::File& file)
{
    juce::String text;
    return loadKeptText (file, defaultMaxTextBytes, text).wasOk() ? text : juce::String();
}

} // namespace quor::outside_data
