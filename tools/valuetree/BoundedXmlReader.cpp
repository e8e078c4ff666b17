#include "tools/valuetree/BoundedXmlReader.h"

#include "tools/valuetree/BoundedValueTreeReader.h"

#include <algorithm>
#include <cstring>

namespace quor
{

namespace bounded_xml_detail
{
/** The index just past the first occurrence of the terminator at or after from; the end
    when there is none (an unterminated section runs to the end of the text). */
size_t indexPast (const char* s, size_t n, size_t from, const char* terminator)
{
    const auto length = std::strlen (terminator);

    if (from >= n)
        return n;

    const auto* end = s + n;
    const auto* found = std::search (s + from, end, terminator, terminator + length);
    return found == end ? n : (size_t) (found - s) + length;
}

bool startsAt (const char* s, size_t n, size_t i, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return i + length <= n && std::memcmp (s + i, prefix, length) == 0;
}

bool isDigitOf (char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

/** True when every '&' starts one of the five predefined entities or a complete character
    reference (1 to 12 decimal digits, or "x" and 1 to 8 hexadecimal digits, then ';'). */
bool hasOnlyCompleteReferences (const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (s[i] != '&')
            continue;

        bool known = false;

        for (const auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            known = known || startsAt (s, n, i, name);

        if (known)
            continue;

        if (! startsAt (s, n, i, "&#"))
            return false;

        size_t j = i + 2;
        const bool hex = j < n && (s[j] == 'x' || s[j] == 'X');
        j += hex ? 1 : 0;

        const size_t firstDigit = j;

        while (j < n && isDigitOf (s[j], hex) && j - firstDigit < (hex ? 8u : 12u))
            ++j;

        if (j == firstDigit || j >= n || s[j] != ';')
            return false;
    }

    return true;
}
} // namespace bounded_xml_detail

int BoundedXmlReader::measureDepth (const juce::String& text, int stopAbove)
{
    using namespace bounded_xml_detail;

    // Markup characters are ASCII, and no byte of a multi-byte UTF-8 sequence is.
    const char* s = text.toRawUTF8();
    const size_t n = text.getNumBytesAsUTF8();
    int depth = 0, deepest = 0;
    size_t i = 0;

    while (i < n)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsAt (s, n, i, "<!--"))
            i = indexPast (s, n, i + 4, "-->");
        else if (startsAt (s, n, i, "<![CDATA["))
            i = indexPast (s, n, i + 9, "]]>");
        else if (startsAt (s, n, i, "</"))
        {
            depth = juce::jmax (0, depth - 1); // a stray closer never lowers the estimate below the truth
            i = indexPast (s, n, i + 2, ">");
        }
        else if (startsAt (s, n, i, "<?") || startsAt (s, n, i, "<!"))
            i = indexPast (s, n, i + 2, ">");
        else
        {
            deepest = juce::jmax (deepest, ++depth);

            if (deepest > stopAbove)
                return deepest;

            // The parser reads quoted attribute values whole, '>' included.
            char quote = 0;
            size_t j = i + 1;

            for (; j < n; ++j)
            {
                const char c = s[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (j < n && s[j - 1] == '/')
                --depth;

            i = j + 1;
        }
    }

    return deepest;
}

juce::Result BoundedXmlReader::parse (const juce::String& text, const Limits& limits, std::unique_ptr<juce::XmlElement>& result)
{
    result.reset();

    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return juce::Result::fail ("it holds a document type declaration");

    auto body = text.trimStart();

    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (body.contains ("<?"))
        return juce::Result::fail ("it holds a processing instruction after the XML declaration");

    int numTags = 0;

    for (auto c : text)
        if (c == '<' && ++numTags > limits.maxTags)
            return juce::Result::fail ("it holds more than " + juce::String (limits.maxTags) + " tags");

    // JUCE 7.0.5's parser steps past the end of the text after "&#x" without digits and ';',
    // also inside the text of an unknown entity, which it parses again as markup.
    if (! bounded_xml_detail::hasOnlyCompleteReferences (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return juce::Result::fail ("it holds an entity or character reference that is not complete or not predefined");

    if (measureDepth (text, limits.maxDepth) > limits.maxDepth)
        return juce::Result::fail ("its elements nest deeper than " + juce::String (limits.maxDepth) + " levels");

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
    {
        const auto error = document.getLastParseError();
        return juce::Result::fail ("it is not well-formed XML" + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
    }

    if (! text.trimEnd().endsWithChar ('>'))
        return juce::Result::fail ("it is truncated");

    result = std::move (xml);
    return juce::Result::ok();
}

juce::Result BoundedXmlReader::parseBytes (const void* data, size_t numBytes, const Limits& limits, std::unique_ptr<juce::XmlElement>& result)
{
    result.reset();

    if ((juce::int64) numBytes > limits.maxBytes)
        return juce::Result::fail ("it is larger than " + juce::String (limits.maxBytes) + " bytes");

    auto* bytes = static_cast<const char*> (data);

    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes == 0)
        return juce::Result::fail ("it is empty");

    if (std::memchr (bytes, 0, numBytes) != nullptr)
        return juce::Result::fail ("it holds a zero byte");

    if (! BoundedValueTreeReader::isStrictUTF8 (bytes, numBytes))
        return juce::Result::fail ("it is not valid UTF-8");

    return parse (juce::String::fromUTF8 (bytes, (int) numBytes), limits, result);
}

juce::Result BoundedXmlReader::readFile (const juce::File& file, const Limits& limits, std::unique_ptr<juce::XmlElement>& result)
{
    result.reset();

    if (! file.existsAsFile())
        return juce::Result::fail ("the file does not exist");

    if (file.getSize() > limits.maxBytes)
        return juce::Result::fail ("it is larger than " + juce::String (limits.maxBytes) + " bytes");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("the file could not be read");

    return parseBytes (bytes.getData(), bytes.getSize(), limits, result);
}

} // namespace quor
