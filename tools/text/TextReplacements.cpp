/*
 * Walks the UTF-8 bytes once, letting unchanged bytes gather between copiedUpTo and i until a
 * match or the end of the text writes them out in one piece. Comparing bytes is enough, because in
 * valid UTF-8 a whole character never matches in the middle of another.
 */
#include "TextReplacements.h"

#include <cstring>

namespace quor::text
{

juce::String replaceAll (const juce::String& text, std::initializer_list<Replacement> replacements)
{
    // A table of the patterns' first bytes: most bytes start none, and are passed at once.
    bool startsPattern[256] = {};

    for (const auto& r : replacements)
        if (r.from != nullptr && r.from[0] != 0)
            startsPattern[(unsigned char) r.from[0]] = true;

    const auto* data = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out;
    size_t copiedUpTo = 0;
    bool replacedAny = false;

    for (size_t i = 0; i < size;)
    {
        if (! startsPattern[(unsigned char) data[i]])
        {
            ++i;
            continue;
        }

        const Replacement* match = nullptr;
        size_t matchLength = 0;

        for (const auto& r : replacements)
        {
            // A null or empty pattern gets length 0 and is passed over; matching it would leave i
            // in place and the walk would never end.
            const auto length = r.from != nullptr ? std::strlen (r.from) : 0;

            if (length > 0 && length <= size - i && std::memcmp (data + i, r.from, length) == 0)
            {
                match = &r;
                matchLength = length;
                break;
            }
        }

        if (match == nullptr)
        {
            ++i;
            continue;
        }

        if (! replacedAny)
            out.preallocate (size + size / 8 + 16);

        // With "&" to "&amp;" in "a&b", the match at 1 writes "a" and "&amp;", and the final write
        // adds "b".
        out.write (data + copiedUpTo, i - copiedUpTo);
        out.write (match->to, std::strlen (match->to));
        i += matchLength;
        copiedUpTo = i;
        replacedAny = true;
    }

    if (! replacedAny)
        return text;

    out.write (data + copiedUpTo, size - copiedUpTo);
    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
}

} // namespace quor::text
