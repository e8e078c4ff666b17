/*
 * Checks bytes for well-formed UTF-8 and turns them into texts. The byte-range findInvalidByte
 * does the checking, and toText, readArguments and getValidPrefixLength rest on it. escapeInvalid
 * calls decode directly instead, because it has to carry on behind a bad byte rather than stop
 * there.
 */
#include "tools/text/Utf8.h"

#include <cstring>
#include <string>

namespace quor::utf8
{

int64_t findInvalidByte (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        // Runs of ASCII, the bulk of any text read, eight bytes at a time, then one by one.
        for (uint64_t block; i + 8 <= numBytes; i += 8)
        {
            // memcpy reads the block at any alignment. The mask tests the top bit of each byte,
            // which is clear in ASCII, so byte order does not matter.
            std::memcpy (&block, bytes + i, 8);

            if ((block & 0x8080808080808080ull) != 0)
                break;
        }

        // The block loop can end exactly at the end, as with 16 ASCII bytes, and bytes[i] would
        // then lie outside the data.
        if (i >= numBytes)
            break;

        if ((uint8_t) bytes[i] < 0x80)
        {
            ++i;
            continue;
        }

        const auto d = decode (bytes + i, numBytes - i);

        if (d.numBytes == 0)
            return (int64_t) i;

        i += (size_t) d.numBytes;
    }

    return -1;
}

namespace
{
size_t numRawBytes (const juce::String& text) noexcept
{
    // juce::String::getNumBytesAsUTF8 decodes the text, so bad bytes would mislead it.
    return std::strlen (text.toRawUTF8());
}
} // namespace

int64_t findInvalidByte (const juce::String& text) noexcept
{
    return findInvalidByte (text.toRawUTF8(), numRawBytes (text));
}

juce::String escapeInvalid (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    juce::String text;

    for (size_t i = 0; i < numBytes;)
    {
        // A zero byte is well-formed but would end a juce::String, so it takes the escape path and
        // comes out as \x00.
        if (const auto d = decode (bytes + i, numBytes - i); d.numBytes > 0 && d.codePoint != 0)
        {
            text << juce::String::charToString (d.codePoint);
            i += (size_t) d.numBytes;
            continue;
        }

        // The cast to uint8_t comes first because a signed char holding E9 would widen to a
        // negative int and print as FFFFFFE9.
        text << "\\x" << juce::String::toHexString ((int) (uint8_t) bytes[i]).paddedLeft ('0', 2).toUpperCase();
        // Just one byte is passed, so the next one gets its own chance to start a sequence.
        ++i;
    }

    return text;
}

juce::String describeInvalidByte (int64_t offset)
{
    return "invalid UTF-8 at byte " + juce::String (offset);
}

juce::Result toText (const void* data, size_t numBytes, juce::String& result)
{
    // An empty block may have no storage at all: nothing to check or copy.
    if (numBytes == 0)
    {
        result = {};
        return juce::Result::ok();
    }

    // fromUTF8 takes the count as an int, so a larger size would be changed by the cast below.
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return juce::Result::fail ("text of " + juce::String ((juce::int64) numBytes) + " bytes is too long");

    const auto invalid = findInvalidByte (data, numBytes);

    if (invalid >= 0)
        return juce::Result::fail (describeInvalidByte (invalid));

    // The check above accepts zero bytes, so they need this search of their own; with both faults
    // present, the malformed byte is the one reported.
    if (const auto* zero = std::memchr (data, 0, numBytes))
        return juce::Result::fail ("zero byte at byte " + juce::String ((juce::int64) (static_cast<const char*> (zero) - static_cast<const char*> (data))));

    result = juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes);
    return juce::Result::ok();
}

juce::Result readArguments (int argc, const char* const* argv, juce::StringArray& result)
{
    // Collected locally and moved out at the end, so a failure at a later argument leaves result
    // as it was.
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
    {
        juce::String arg;

        if (const auto r = toText (argv[i], std::strlen (argv[i]), arg); r.failed())
            return juce::Result::fail ("argument " + juce::String (i) + " is not UTF-8 text (" + r.getErrorMessage() + ")");

        args.add (arg);
    }

    result = std::move (args);
    return juce::Result::ok();
}

size_t getValidPrefixLength (const juce::String& text) noexcept
{
    const auto numBytes = numRawBytes (text);
    const auto invalid = findInvalidByte (text.toRawUTF8(), numBytes);
    // The offset of the first bad byte equals the number of good bytes before it: "ab" followed by
    // FF gives 2.
    return invalid < 0 ? numBytes : (size_t) invalid;
}

} // namespace quor::utf8
