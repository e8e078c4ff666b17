/*
 * Turns Base64 text into a drawable in two stages: decoding and expansion run in the constructor,
 * the XML parse in a call posted to the message thread. The stages meet in ParseLink, whose lock
 * and target decide whether the object is still there to take the result. A refusal at either
 * stage leaves a failed loadResult and a console line, and draw() then paints nothing.
 */
#include "scripting/graphics/SVGObject.h"

#include "compression/zstd/ZCompressor.h"
#include "tools/text/BoundedBase64.h"
#include "tools/image/SvgReader.h"
#include "tools/text/Utf8.h"

namespace quor::ScriptingObjects
{

SVGObject::SVGObject (ScriptObjectOwner* owner, const juce::String& base64Text)
    : ConstScriptingObject (owner, 0),
      parseLink (std::make_shared<ParseLink>())
{
    parseLink->target = this;

    juce::String svgText;
    loadResult = readCompressedText (base64Text, svgText);

    if (loadResult.failed())
    {
        // No parse is posted on this path, so the object counts as parsed at once.
        parsed = true;
        reportRefusal();
        return;
    }

    // The call owns the link and a copy of the text, so neither depends on the object being alive
    // when it runs.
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

            if (r.failed())
                object->reportRefusal();

            if (d != nullptr)
            {
                object->drawable = std::move (d);
                // Forgets the last fit, since it belonged to no drawable of this text; the next
                // draw with a non-empty area sets the transform.
                object->lastFittedBounds = {};
            }
        }
    });
}

void SVGObject::reportRefusal() const
{
    // The object draws nothing from now on: the console says why.
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Content.createSVG: " + loadResult.getErrorMessage());
}

SVGObject::~SVGObject()
{
    // Waits for an install that is under way; a posted call that comes later finds no target and
    // drops its drawable.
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

    // Drops all zeros at the end, so the bytes 'a', 'b', 0, 0 give size 2. A zero that is left
    // after this lies inside the text and is refused with its offset.
    while (size > 0 && bytes[size - 1] == 0)
        --size;

    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == 0)
            return juce::Result::fail ("SVG: the text holds a zero byte at offset " + juce::String ((juce::int64) i));

    // The strict check: JUCE's own accepts overlong forms and surrogates.
    if (utf8::toText (bytes, size, svgText).failed())
        return juce::Result::fail ("SVG: the text is not UTF-8");

    return juce::Result::ok();
}

juce::Result SVGObject::parseDrawable (const juce::String& svgText, std::unique_ptr<juce::Drawable>& result)
{
    result.reset();
    const BoundedXmlReader::Limits limits { (juce::int64) maxTextBytes, maxElements, maxDepth };

    if (auto r = SvgReader::parse (svgText, limits, result); r.failed())
        return juce::Result::fail ("SVG: " + r.getErrorMessage());

    return juce::Result::ok();
}

} // namespace quor::ScriptingObjects
