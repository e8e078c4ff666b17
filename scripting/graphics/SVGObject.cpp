#include "scripting/graphics/SVGObject.h"

#include "compression/zstd/ZCompressor.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <unordered_map>

namespace quor::ScriptingObjects
{

namespace
{
bool isUseElement (const juce::XmlElement& e)
{
    return e.getTagNameWithoutNamespace() == "use";
}

/** JUCE's SVG reader parses the target of a <use> link in place, and when that target is
    another <use> it follows that link too, with no check for a cycle: two <use> elements
    linking to each other (or one to itself) never return and the stack runs out. A link from
    a <use> to another <use> is refused; links to anything else are followed once, as JUCE
    does. */
void collectUseElements (const juce::XmlElement& e, std::unordered_multimap<juce::String, const juce::XmlElement*>& usesById,
                         juce::Array<const juce::XmlElement*>& uses)
{
    if (isUseElement (e))
    {
        uses.add (&e);

        if (e.hasAttribute ("id"))
            usesById.emplace (e.getStringAttribute ("id"), &e);
    }

    // Recursion is bounded by the XML reader's depth limit.
    for (auto* child : e.getChildIterator())
        collectUseElements (*child, usesById, uses);
}

juce::Result checkUseLinks (const juce::XmlElement& root)
{
    std::unordered_multimap<juce::String, const juce::XmlElement*> usesById;
    juce::Array<const juce::XmlElement*> uses;
    collectUseElements (root, usesById, uses);

    for (auto* use : uses)
    {
        const auto link = use->getStringAttribute ("xlink:href");

        if (link.startsWithChar ('#') && usesById.count (link.substring (1)) != 0)
            return juce::Result::fail ("the <use> element linking to \"" + link + "\" links to another <use>");
    }

    return juce::Result::ok();
}
} // namespace

SVGObject::SVGObject (ScriptObjectOwner* owner, const juce::String& base64Text)
    : ConstScriptingObject (owner, 0),
      parseLink (std::make_shared<ParseLink>())
{
    parseLink->target = this;

    juce::String svgText;
    loadResult = readCompressedText (base64Text, svgText);

    if (loadResult.failed())
    {
        parsed = true;
        return;
    }

    juce::MessageManager::callAsync ([link = parseLink, svgText]
    {
        // Parsed before the lock: the object may be gone by now and is not touched for it.
        std::unique_ptr<juce::Drawable> d;
        const auto r = parseDrawable (svgText, d);

        const juce::ScopedLock sl (link->lock);

        if (auto* object = link->target)
        {
            object->loadResult = r;
            object->parsed = true;

            if (d != nullptr)
            {
                object->drawable = std::move (d);
                object->lastFittedBounds = {};
            }
        }
    });
}

SVGObject::~SVGObject()
{
    const juce::ScopedLock sl (parseLink->lock);
    parseLink->target = nullptr;
}

const juce::Identifier& SVGObject::getStaticObjectName()
{
    static const juce::Identifier id ("SVG");
    return id;
}

void SVGObject::draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    if (drawable == nullptr)
        return;

    if (lastFittedBounds != area)
    {
        drawable->setTransformToFit (area, juce::RectanglePlacement::centred);
        lastFittedBounds = area;
    }

    drawable->draw (g, opacity);
}

juce::Result SVGObject::readCompressedText (const juce::String& base64Text, juce::String& svgText)
{
    svgText = {};
    juce::MemoryBlock compressed;

    if (auto r = BoundedBase64::decode (base64Text, compressed, maxTextBytes); r.failed())
        return juce::Result::fail ("SVG: the text is no Base64 data: " + r.getErrorMessage());

    juce::MemoryBlock expanded;

    if (auto r = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (compressed, expanded, maxTextBytes); r.failed())
        return juce::Result::fail ("SVG: the data is no zstd frame of at most " + juce::String ((juce::int64) maxTextBytes)
                                   + " bytes: " + r.getErrorMessage());

    // Text compressed from a juce::String carries its terminating zero.
    auto size = expanded.getSize();
    const auto* bytes = static_cast<const char*> (expanded.getData());

    while (size > 0 && bytes[size - 1] == 0)
        --size;

    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == 0)
            return juce::Result::fail ("SVG: the text holds a zero byte at offset " + juce::String ((juce::int64) i));

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return juce::Result::fail ("SVG: the text is not UTF-8");

    svgText = juce::String::fromUTF8 (bytes, (int) size);
    return juce::Result::ok();
}

juce::Result SVGObject::parseDrawable (const juce::String& svgText, std::unique_ptr<juce::Drawable>& result)
{
    result.reset();
    std::unique_ptr<juce::XmlElement> xml;
    const BoundedXmlReader::Limits limits { (juce::int64) maxTextBytes, maxElements, maxDepth };

    if (auto r = BoundedXmlReader::parse (svgText, limits, xml); r.failed())
        return juce::Result::fail ("SVG: " + r.getErrorMessage());

    if (auto r = checkUseLinks (*xml); r.failed())
        return juce::Result::fail ("SVG: " + r.getErrorMessage());

    result = juce::Drawable::createFromSVG (*xml);

    if (result == nullptr)
        return juce::Result::fail ("SVG: the document's root is <" + xml->getTagName() + ">, not <svg>");

    return juce::Result::ok();
}

} // namespace quor::ScriptingObjects
