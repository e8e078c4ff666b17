/*
 * Turns outside files and text into bytes, text, JSON values, XML elements or value trees, in
 * stages. A stage that fails returns its result at once, so the next one never sees partial data.
 * JSON files pass through readBytes and toText, while XML files go straight to BoundedXmlReader
 * and skip toText.
 */
#include "tools/platform/OutsideData.h"

#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

#include <cstring>

namespace quor::outside_data
{

juce::Result readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    return RegularFile::read (file, maxBytes, bytes);
}

juce::Result toText (const void* data, size_t numBytes, juce::String& text)
{
    const auto* p = static_cast<const char*> (data);

    // The length is tested first, so memcmp never reads past a short input. Four bytes EF BB BF 41
    // leave one, "A"; a second mark would stay in the text.
    if (numBytes >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
    {
        p += 3;
        numBytes -= 3;
    }

    return utf8::toText (p, numBytes, text);
}

juce::Result readText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    juce::MemoryBlock bytes;

    if (auto r = readBytes (file, maxBytes, bytes); r.failed())
        return r;

    return toText (bytes.getData(), bytes.getSize(), text);
}

juce::Result parseJson (const juce::String& text, int maxDepth, juce::var& result, const parser_text::JsonObjectMaker* objects,
                        int maxDistinctNames)
{
    return parser_text::parseJson (text, maxDepth, result, objects, maxDistinctNames);
}

juce::Result readJson (const juce::File& file, juce::int64 maxBytes, int maxDepth, juce::var& result,
                       const parser_text::JsonObjectMaker* objects, int maxDistinctNames)
{
    juce::String text;

    if (auto r = readText (file, maxBytes, text); r.failed())
        return r;

    // The namespace is spelled out because the JsonObjectMaker argument also brings
    // parser_text::parseJson into the lookup, which would make a bare call ambiguous.
    return outside_data::parseJson (text, maxDepth, result, objects, maxDistinctNames);
}

juce::Result parseXml (const juce::String& text, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::XmlElement>& result)
{
    return BoundedXmlReader::parse (text, limits, result);
}

juce::Result readXml (const juce::File& file, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::XmlElement>& result)
{
    return BoundedXmlReader::readFile (file, limits, result);
}

BoundedXmlReader::TreeLimits treeLimitsFor (const BoundedXmlReader::Limits& limits) noexcept
{
    // A negative maxBytes becomes 0 here; cast directly to size_t, -1 would turn into the largest
    // size there is.
    return { limits.maxTags, limits.maxAttributesPerTag, (size_t) juce::jmax ((juce::int64) 0, limits.maxBytes),
             limits.maxDistinctNames };
}

juce::Result parseXmlTree (const juce::String& text, const BoundedXmlReader::Limits& limits, juce::ValueTree& tree)
{
    std::unique_ptr<juce::XmlElement> xml;

    if (auto r = parseXml (text, limits, xml); r.failed())
        return r;

    return BoundedXmlReader::elementToTree (*xml, treeLimitsFor (limits), tree);
}

juce::Result readXmlTree (const juce::File& file, const BoundedXmlReader::Limits& limits, juce::ValueTree& tree)
{
    return readXmlTree (file, limits, treeLimitsFor (limits), tree);
}

juce::Result readXmlTree (const juce::File& file, const BoundedXmlReader::Limits& limits,
                          const BoundedXmlReader::TreeLimits& treeLimits, juce::ValueTree& tree)
{
    std::unique_ptr<juce::XmlElement> xml;

    if (auto r = readXml (file, limits, xml); r.failed())
        return r;

    // The parse limits have already been applied, so wider treeLimits cannot let in a document
    // that readXml refuses.
    return BoundedXmlReader::elementToTree (*xml, treeLimits, tree);
}

} // namespace quor::outside_data
