#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/platform/RegularFile.h"

#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace quor
{

namespace bounded_xml_detail
{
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

namespace bounded_xml_detail
{
/** The parser's rule for names (JUCE's XmlIdentifierChars). */
bool isXmlNameChar (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/** Follows JUCE's parser through one start tag (from just after its '<') and tells whether the
    element goes on to read children: attributes are "name = quoted value"; "/>" closes the
    element; anything else (an unquoted value, a stray character) makes the parser return the
    element without children and read on from that character as content. */
bool startTagOpensChildren (juce::CharPointer_UTF8& p)
{
    auto skipSpaceAndComments = [&p]
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();

            if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) != 0)
                return;

            p += 4;
            const auto end = p.indexOf (juce::CharPointer_ASCII ("-->"));

            if (end < 0)
            {
                p = p.findTerminatingNull();
                return;
            }

            p += end + 3;
        }
    };

    skipSpaceAndComments();

    while (isXmlNameChar (*p))
        ++p;

    for (;;)
    {
        skipSpaceAndComments();
        const auto c = *p;

        if (c == '/' && p[1] == '>')
        {
            p += 2;
            return false;
        }

        if (c == '>')
        {
            ++p;
            return true;
        }

        if (! isXmlNameChar (c))
            return false;

        while (isXmlNameChar (*p))
            ++p;

        skipSpaceAndComments();

        if (*p != '=')
            return false;

        ++p;
        skipSpaceAndComments();
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;

        while (! p.isEmpty() && *p != quote)
            ++p;

        if (p.isEmpty())
            return false;

        ++p;
    }
}
} // namespace bounded_xml_detail

namespace bounded_xml_detail
{
juce::Result checkElement (const juce::XmlElement& e, const BoundedXmlReader::TreeLimits& limits, int& numElements)
{
    if (++numElements > limits.maxElements)
        return juce::Result::fail ("it holds more than " + juce::String (limits.maxElements) + " elements");

    if (e.isTextElement())
        return juce::Result::fail ("it holds text outside of attributes");

    const auto numAttributes = e.getNumAttributes();

    if (numAttributes > limits.maxAttributesPerElement)
        return juce::Result::fail ("the element " + e.getTagName() + " has more than "
                                   + juce::String (limits.maxAttributesPerElement) + " attributes");

    std::unordered_set<juce::String> names;

    for (int i = 0; i < numAttributes; ++i)
    {
        const auto name = e.getAttributeName (i);

        if (! names.insert (name).second)
            return juce::Result::fail ("the element " + e.getTagName() + " has the attribute " + name + " twice");

        if (name.startsWith ("base64:"))
        {
            juce::MemoryBlock ignored;
            const auto decoded = BoundedBase64::decode (e.getAttributeValue (i), ignored, limits.maxBinaryBytes);

            if (decoded.failed())
                return juce::Result::fail ("the binary attribute " + name + " is malformed: " + decoded.getErrorMessage());
        }
    }

    for (auto* child : e.getChildIterator())
    {
        const auto r = checkElement (*child, limits, numElements);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}
} // namespace bounded_xml_detail

juce::Result BoundedXmlReader::elementToTree (const juce::XmlElement& xml, const TreeLimits& limits, juce::ValueTree& result)
{
    int numElements = 0;
    const auto checked = bounded_xml_detail::checkElement (xml, limits, numElements);

    if (checked.failed())
        return checked;

    // The element passed every check that JUCE's conversion relies on (depth was bounded
    // by the parse, no text, bounded binary attributes), so its conversion is safe to use.
    result = juce::ValueTree::fromXml (xml);
    return juce::Result::ok();
}

juce::Result BoundedXmlReader::readTree (const void* data, size_t numBytes, const Limits& limits, const TreeLimits& treeLimits,
                                         juce::ValueTree& result)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto parsed = parseBytes (data, numBytes, limits, xml);

    if (parsed.failed())
        return parsed;

    return elementToTree (*xml, treeLimits, result);
}

int BoundedXmlReader::measureDepth (const juce::String& text, int stopAbove)
{
    // Never below the parser's own nesting: text it reads as markup is read as markup here.
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;

    auto skipPast = [&p] (const char* terminator)
    {
        const auto end = p.indexOf (juce::CharPointer_ASCII (terminator));
        p = end < 0 ? p.findTerminatingNull() : p + (end + (int) std::strlen (terminator));
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            skipPast ("]]>");
        else if (p[1] == '/')
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (">");
        }
        else
        {
            deepest = juce::jmax (deepest, ++depth);

            if (deepest > stopAbove)
                return deepest;

            ++p;

            if (! bounded_xml_detail::startTagOpensChildren (p))
                --depth;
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

    juce::MemoryBlock bytes;

    if (auto r = RegularFile::read (file, (juce::int64) limits.maxBytes, bytes); r.failed())
        return r;

    return parseBytes (bytes.getData(), bytes.getSize(), limits, result);
}

} // namespace quor
