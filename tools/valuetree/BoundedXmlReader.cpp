#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/valuetree/OutsideTreeDepth.h"
#include "tools/platform/RegularFile.h"

#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <algorithm>
#include <string>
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

/** The number a complete character reference names ("&#65;", "&#x41;"; i at its '&'). */
unsigned long long referencedNumber (const char* s, size_t n, size_t i)
{
    size_t j = i + 2;
    const bool hex = s[j] == 'x' || s[j] == 'X';
    j += hex ? 1 : 0;
    unsigned long long code = 0;

    for (; j < n && s[j] != ';'; ++j)
        code = code * (hex ? 16u : 10u) + (unsigned) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) s[j]);

    return code;
}

/** Why a text's character references cannot stand (empty when they can): one to NUL, which
    JUCE's parser drops ("a&#0;b.wav" would name another file, "ab.wav"), or one to no
    character, a surrogate or a number above U+10FFFF, which the parser casts to a 32-bit
    character (so "&#4294967296;" is dropped as NUL is, "&#4294967361;" becomes "A", the rest
    bytes that are not UTF-8). Call it once hasOnlyCompleteReferences passed (at most 12
    decimal or 8 hexadecimal digits: the number fits in 64 bits). */
juce::String referenceProblem (const char* s, size_t n)
{
    for (size_t i = 0; i + 2 < n; ++i)
    {
        if (s[i] != '&' || s[i + 1] != '#')
            continue;

        const auto code = referencedNumber (s, n, i);

        if (code == 0)
            return "it holds a character reference to NUL (&#0;), which no text can hold";

        if (code >= 0x110000 || (code >= 0xd800 && code < 0xe000))
            return "it holds a character reference to no character (a surrogate, or a number above U+10FFFF)";
    }

    return {};
}

/** The byte checks before any parse; a leading byte-order mark is stepped over. */
juce::Result checkBytes (const char*& bytes, size_t& numBytes)
{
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

    return juce::Result::ok();
}

/** An attribute value with its predefined entities and character references replaced
    (hasOnlyCompleteReferences passed, and referenceProblem found none). Built as
    bytes: appending to a juce::String measures the whole string each time. */
juce::String decodeReferences (const char* s, size_t n)
{
    std::string out;
    out.reserve (n);

    for (size_t i = 0; i < n;)
    {
        if (s[i] != '&')
        {
            out += s[i++];
            continue;
        }

        const auto semicolon = (size_t) (std::find (s + i, s + n, ';') - s);
        const auto entity = std::string (s + i + 1, semicolon - i - 1);

        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else
        {
            char utf8[8] = {};
            const auto bytes = juce::CharPointer_UTF8 (utf8);
            juce::CharPointer_UTF8 writer (utf8);
            writer.write ((juce::juce_wchar) referencedNumber (s, n, i));
            out.append (utf8, (size_t) (writer.getAddress() - bytes.getAddress()));
        }

        i = semicolon + 1;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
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
    element without children and read on from that character as content. The element's name
    and its attribute names go to names, when given. */
bool startTagOpensChildren (juce::CharPointer_UTF8& p, int* numAttributes = nullptr, DistinctNames* names = nullptr)
{
    // A name is a view of the text's own bytes, from start up to p.
    auto countName = [&p, names] (const char* start)
    {
        if (names != nullptr && p.getAddress() != start)
            names->add (std::string_view (start, (size_t) (p.getAddress() - start)));
    };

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
    const auto* elementName = p.getAddress();

    while (isXmlNameChar (*p))
        ++p;

    countName (elementName);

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

        if (numAttributes != nullptr)
            ++*numAttributes;

        const auto* attributeName = p.getAddress();

        while (isXmlNameChar (*p))
            ++p;

        countName (attributeName);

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
/** The first of an element's attributes, from which a walk of them goes on through each one's
    nextListItem: juce::XmlElement gives the i-th one's name and value only after stepping over
    the i before it, so a walk by position took time growing with the square of the attributes
    (an element of 80,000 took 3.7 s, 70 times as long as one of 10,000). XmlElement keeps the
    list to itself; an explicit instantiation is the one place where a private member may be
    named, and this one hands the list's first node to a friend function of the tag below. */
struct FirstAttributeTag {};

template <auto list, typename Tag>
struct FirstAttributeReach
{
    friend auto firstAttributeOf (Tag, const juce::XmlElement& e) noexcept { return (e.*list).get(); }
};

auto firstAttributeOf (FirstAttributeTag, const juce::XmlElement& e) noexcept;

template struct FirstAttributeReach<&juce::XmlElement::attributes, FirstAttributeTag>;

juce::Result depthRefusal (int maxDepth)
{
    return juce::Result::fail ("its elements nest deeper than " + juce::String (maxDepth) + " levels");
}

juce::Result checkElement (const juce::XmlElement& e, const BoundedXmlReader::TreeLimits& limits, int& numElements,
                           DistinctNames& treeNames, int depth, bool& holdsText)
{
    // Text that is left out never becomes part of the tree, so no limit counts it.
    if (e.isTextElement() && limits.textElements == BoundedXmlReader::TextElements::leftOut)
    {
        holdsText = true;
        return juce::Result::ok();
    }

    // Also for an element tree that was not parsed by this reader: its conversion and the
    // tree's destruction recurse once per level.
    if (depth > maxOutsideTreeDepth)
        return depthRefusal (maxOutsideTreeDepth);

    if (++numElements > limits.maxElements)
        return juce::Result::fail ("it holds more than " + juce::String (limits.maxElements) + " elements");

    if (e.isTextElement())
        return juce::Result::fail ("it holds text outside of attributes");

    if (! treeNames.add (e.getTagName()))
        return juce::Result::fail ("it holds " + treeNames.describeExcess());

    const auto numAttributes = e.getNumAttributes();

    if (numAttributes > limits.maxAttributesPerElement)
        return juce::Result::fail ("the element " + e.getTagName() + " has more than "
                                   + juce::String (limits.maxAttributesPerElement) + " attributes");

    std::unordered_set<const void*> names; // by the pooled text's address, as names compare

    for (const auto* attribute = firstAttributeOf (FirstAttributeTag {}, e); attribute != nullptr;
         attribute = attribute->nextListItem.get())
    {
        const auto& name = attribute->name.toString();

        if (! names.insert (name.getCharPointer().getAddress()).second)
            return juce::Result::fail ("the element " + e.getTagName() + " has the attribute " + name + " twice");

        if (! treeNames.add (name))
            return juce::Result::fail ("it holds " + treeNames.describeExcess());

        if (name.startsWith ("base64:"))
        {
            juce::MemoryBlock ignored;
            const auto decoded = BoundedBase64::decode (attribute->value, ignored, limits.maxBinaryBytes);

            if (decoded.failed())
                return juce::Result::fail ("the binary attribute " + name + " is malformed: " + decoded.getErrorMessage());
        }
    }

    for (auto* child : e.getChildIterator())
    {
        const auto r = checkElement (*child, limits, numElements, treeNames, depth + 1, holdsText);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

/** Takes every text element out of e and its children (a checked tree: its depth is bounded). */
void removeTextElements (juce::XmlElement& e)
{
    e.deleteAllTextElements();

    for (auto* child : e.getChildIterator())
        removeTextElements (*child);
}
} // namespace bounded_xml_detail

juce::Result BoundedXmlReader::elementToTree (const juce::XmlElement& xml, const TreeLimits& limits, juce::ValueTree& result)
{
    int numElements = 0;
    bool holdsText = false;
    DistinctNames names (limits.maxDistinctNames);
    const auto checked = bounded_xml_detail::checkElement (xml, limits, numElements, names, 1, holdsText);

    if (checked.failed())
        return checked;

    // The element passed every check that JUCE's conversion relies on (bounded depth, no
    // text, bounded binary attributes), so its conversion is safe to use. Text to be left out
    // is taken out of a copy first: JUCE's conversion leaves it out too, but asserts on it.
    if (holdsText)
    {
        juce::XmlElement withoutText (xml);
        bounded_xml_detail::removeTextElements (withoutText);
        result = juce::ValueTree::fromXml (withoutText);
    }
    else
    {
        result = juce::ValueTree::fromXml (xml);
    }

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

namespace bounded_xml_detail
{
/** Walks the markup as JUCE's parser reads it (comments and character data skipped, quoted
    attribute values honoured), telling each start tag's depth and attribute count (and its
    element and attribute names to names, when given); stops when onStartTag returns false. */
template <typename OnStartTag>
void walkStartTags (const juce::String& text, OnStartTag&& onStartTag, DistinctNames* names = nullptr)
{
    // Never below the parser's own nesting: text it reads as markup is read as markup here.
    auto p = text.getCharPointer();
    int depth = 0;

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
            ++depth;
            ++p;
            int numAttributes = 0;
            const bool opensChildren = startTagOpensChildren (p, &numAttributes, names);

            if (! onStartTag (depth, numAttributes))
                return;

            if (! opensChildren)
                --depth;
        }
    }
}
} // namespace bounded_xml_detail

int BoundedXmlReader::measureDepth (const juce::String& text, int stopAbove)
{
    int deepest = 0;
    bounded_xml_detail::walkStartTags (text, [&] (int depth, int)
    {
        deepest = juce::jmax (deepest, depth);
        return deepest <= stopAbove;
    });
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

    if (const auto problem = bounded_xml_detail::referenceProblem (text.toRawUTF8(), text.getNumBytesAsUTF8()); problem.isNotEmpty())
        return juce::Result::fail (problem);

    {
        // No caller gets more than the shared ceiling: the parser recurses once per level.
        const auto maxDepth = juce::jmin (limits.maxDepth, maxOutsideTreeDepth);
        int deepest = 0, most = 0;
        // The names are counted here, before the parser makes an Identifier of any attribute
        // name (and before a value tree is made of the element names).
        DistinctNames names (limits.maxDistinctNames);
        bounded_xml_detail::walkStartTags (text, [&] (int depth, int numAttributes)
        {
            deepest = juce::jmax (deepest, depth);
            most = juce::jmax (most, numAttributes);
            return deepest <= maxDepth && most <= limits.maxAttributesPerTag && ! names.wasExceeded();
        }, &names);

        if (deepest > maxDepth)
            return bounded_xml_detail::depthRefusal (maxDepth);

        if (most > limits.maxAttributesPerTag)
            return juce::Result::fail ("an element has more than " + juce::String (limits.maxAttributesPerTag) + " attributes");

        if (names.wasExceeded())
            return juce::Result::fail ("it holds " + names.describeExcess());
    }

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

    if (auto checked = bounded_xml_detail::checkBytes (bytes, numBytes); checked.failed())
        return checked;

    return parse (juce::String::fromUTF8 (bytes, (int) numBytes), limits, result);
}

namespace bounded_xml_detail
{
/** A cursor over a document's start, up to and through its root element's start tag. */
struct RootCursor
{
    const char* p;
    const char* const end;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameChar (char c) { return (unsigned char) c >= 0x80 || isXmlNameChar ((juce::juce_wchar) (unsigned char) c); }

    void skipSpace()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool startsWith (const char* prefix) const { return startsAt (p, (size_t) (end - p), 0, prefix); }

    bool skipPast (const char* terminator)
    {
        const auto n = std::strlen (terminator);

        for (; p + n <= end; ++p)
            if (std::memcmp (p, terminator, n) == 0)
                return (p += n), true;

        p = end;
        return false;
    }

    /** Past the XML declaration, the comments and the root element's name; fails on a
        document type declaration or processing instruction before the root. */
    juce::Result skipPastRootName()
    {
        skipSpace();

        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return juce::Result::fail ("its XML declaration is not closed");

        for (;;)
        {
            skipSpace();

            if (! startsWith ("<!--"))
                break;

            if (! skipPast ("-->"))
                return juce::Result::fail ("a comment is not closed");
        }

        if (startsWith ("<!") || startsWith ("<?"))
            return juce::Result::fail ("it holds a document type declaration or processing instruction before its root");

        if (p >= end || *p != '<')
            return juce::Result::fail ("it does not start with an element");

        ++p;

        if (p >= end || ! isNameChar (*p))
            return juce::Result::fail ("its root element has no name");

        while (p < end && isNameChar (*p))
            ++p;

        return juce::Result::ok();
    }
};
} // namespace bounded_xml_detail

juce::Result BoundedXmlReader::readRootAttributes (const void* data, size_t numBytes, const Limits& limits,
                                                   const juce::StringArray& names, juce::StringArray& values)
{
    using namespace bounded_xml_detail;
    values.clearQuick();

    if ((juce::int64) numBytes > limits.maxBytes)
        return juce::Result::fail ("it is larger than " + juce::String (limits.maxBytes) + " bytes");

    auto* bytes = static_cast<const char*> (data);

    if (auto checked = checkBytes (bytes, numBytes); checked.failed())
        return checked;

    RootCursor cursor { bytes, bytes + numBytes };

    if (auto prolog = cursor.skipPastRootName(); prolog.failed())
        return prolog;

    const char*& p = cursor.p;
    const char* const end = cursor.end;
    const auto isSpace = RootCursor::isSpace;
    const auto isNameChar = RootCursor::isNameChar;
    const auto skipSpace = [&cursor] { cursor.skipSpace(); };

    juce::StringArray found;

    for (int i = 0; i < names.size(); ++i)
        found.add ({});
    int numAttributes = 0;

    for (;;)
    {
        skipSpace();

        if (p >= end)
            return juce::Result::fail ("it is truncated");

        if (*p == '>' || (*p == '/' && p + 1 < end && p[1] == '>'))
            break;

        if (! isNameChar (*p))
            return juce::Result::fail ("its root element holds a stray character");

        if (++numAttributes > limits.maxAttributesPerTag)
            return juce::Result::fail ("an element has more than " + juce::String (limits.maxAttributesPerTag) + " attributes");

        const auto* nameStart = p;

        while (p < end && isNameChar (*p))
            ++p;

        const auto name = juce::String::fromUTF8 (nameStart, (int) (p - nameStart));
        skipSpace();

        if (p >= end || *p != '=')
            return juce::Result::fail ("the attribute " + name + " has no value");

        ++p;
        skipSpace();

        if (p >= end || (*p != '"' && *p != '\''))
            return juce::Result::fail ("the attribute " + name + " has no quoted value");

        const auto quote = *p++;
        const auto* valueStart = p;

        while (p < end && *p != quote)
            ++p;

        if (p >= end)
            return juce::Result::fail ("it is truncated");

        const auto raw = valueStart;
        const auto rawLength = (size_t) (p - valueStart);
        ++p;

        if (! hasOnlyCompleteReferences (raw, rawLength))
            return juce::Result::fail ("it holds an entity or character reference that is not complete or not predefined");

        if (const auto problem = referenceProblem (raw, rawLength); problem.isNotEmpty())
            return juce::Result::fail (problem);

        const auto index = names.indexOf (name);

        if (index >= 0 && found[index].isEmpty())
            found.set (index, decodeReferences (raw, rawLength));
    }

    // A file cut off after its root start tag is as truncated as one cut inside it.
    auto last = end;

    while (last > p && isSpace (last[-1]))
        --last;

    if (last == p || last[-1] != '>')
        return juce::Result::fail ("it is truncated");

    values = found;
    return juce::Result::ok();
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
