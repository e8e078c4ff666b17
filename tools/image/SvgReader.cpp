#include "tools/image/SvgReader.h"

#include "tools/platform/OutsideData.h"

#include <unordered_set>

namespace quor
{

namespace
{
void collectLinkElements (const juce::XmlElement& e, std::unordered_set<juce::String>& useIds,
                          juce::Array<const juce::XmlElement*>& uses, bool& hasImage)
{
    const auto tag = e.getTagNameWithoutNamespace();

    if (tag == "use")
    {
        uses.add (&e);

        if (e.hasAttribute ("id"))
            useIds.insert (e.getStringAttribute ("id"));
    }
    else if (tag == "image")
    {
        hasImage = true;
    }

    // Recursion is bounded by the XML reader's depth limit.
    for (auto* child : e.getChildIterator())
        collectLinkElements (*child, useIds, uses, hasImage);
}
} // namespace

juce::Result SvgReader::checkLinks (const juce::XmlElement& root)
{
    std::unordered_set<juce::String> useIds;
    juce::Array<const juce::XmlElement*> uses;
    bool hasImage = false;
    collectLinkElements (root, useIds, uses, hasImage);

    if (hasImage)
        return juce::Result::fail ("it holds an <image> element (pictures inside SVG documents are not decoded)");

    for (auto* use : uses)
    {
        const auto link = use->getStringAttribute ("xlink:href");

        if (link.startsWithChar ('#') && useIds.count (link.substring (1)) != 0)
            return juce::Result::fail ("the <use> element linking to \"" + link + "\" links to another <use>");
    }

    return juce::Result::ok();
}

juce::Result SvgReader::parse (const juce::String& text, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::Drawable>& result)
{
    result.reset();
    std::unique_ptr<juce::XmlElement> xml;

    if (auto r = BoundedXmlReader::parse (text, limits, xml); r.failed())
        return r;

    if (xml == nullptr || ! xml->hasTagNameIgnoringNamespace ("svg"))
        return juce::Result::fail ("the document's root is <" + (xml != nullptr ? xml->getTagName() : juce::String()) + ">, not <svg>");

    if (auto r = checkLinks (*xml); r.failed())
        return r;

    result = juce::Drawable::createFromSVG (*xml);

    if (result == nullptr)
        return juce::Result::fail ("the document's root is <" + xml->getTagName() + ">, not <svg>");

    const juce::Rectangle<float> drawable (-maxCoordinate, -maxCoordinate, 2.0f * maxCoordinate, 2.0f * maxCoordinate);

    for (const auto bounds : { result->getDrawableBounds(), result->getOutlineAsPath().getBounds() })
    {
        if (! bounds.isFinite() || ! drawable.contains (bounds))
        {
            result.reset();
            return juce::Result::fail ("its shapes reach beyond " + juce::String (maxCoordinate, 0) + " units from the origin");
        }
    }

    return juce::Result::ok();
}

juce::Result SvgReader::parseBytes (const void* data, size_t numBytes, const BoundedXmlReader::Limits& limits,
                                    std::unique_ptr<juce::Drawable>& result)
{
    result.reset();

    if ((juce::int64) numBytes > limits.maxBytes)
        return juce::Result::fail ("it is larger than " + juce::String (limits.maxBytes) + " bytes");

    juce::String text;

    if (auto r = outside_data::toText (data, numBytes, text); r.failed())
        return r;

    return parse (text, limits, result);
}

} // namespace quor
