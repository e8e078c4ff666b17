/*
 * Lets a script lay out and draw markdown text with its own pictures. The script methods change
 * one draw action under its lock: text, style and image provider go to the action's renderer, the
 * bounds to its area. When the parser asks for a link's picture, the provider walks its entries in
 * order and returns the first valid one. An entry compares the link's plain URL, narrows the width
 * by the link's specification, makes its picture and fits it to that width.
 */
#include "scripting/graphics/MarkdownObject.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/MainControllerOf.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/graphics/LoadedImageList.h"
#include "scripting/graphics/PathObject.h"
#include "tools/markdown/MarkdownFileResolvers.h"

namespace quor::ScriptingObjects
{

namespace
{
// Stored and requested URLs both take MarkdownLink's UrlOnly form, so answer can compare them as
// plain strings.
juce::String plainUrl (const juce::String& text)
{
    return MarkdownLink ({}, text).toString (MarkdownLink::UrlOnly);
}

/** A path filled in its colour, fitted into a width × width square. */
struct PathEntry : public MarkdownObject::ScriptedImageProvider::Entry
{
    explicit PathEntry (const juce::var& object)
    {
        // A path that fails to read stays empty (nothing is drawn); no error reaches the script.
        if (PathObject::readPathFromVar (object["Data"], path).failed())
            path.clear();

        colour = object.hasProperty ("Colour") ? getColourFromVar (object["Colour"]) : juce::Colour (0xFF888888);
    }

    juce::Image makeImage (float width) override
    {
        // The width is limited first and then cut to whole pixels: 20.9 gives a side of 20, 5000
        // gives 4096, and 0.7 gives 0 and so no image.
        const auto side = (int) juce::jlimit (0.0f, (float) MarkdownObject::maxIconSide, width);

        if (side <= 0)
            return {};

        juce::Image img (juce::Image::ARGB, side, side, true, juce::NativeImageType());
        juce::Graphics g (img);
        g.setColour (colour);

        // The stored path itself is transformed, so a later call fits the already fitted path
        // again from its new bounds. Bounds that are not finite would spread into the transform;
        // such a path is left as it is.
        const auto b = path.getBounds();

        if (std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight()))
            path.applyTransform (path.getTransformToScaleToFit (0.0f, 0.0f, (float) side, (float) side, true, juce::Justification::centred));

        if (! path.isEmpty())
            g.fillPath (path);

        return img;
    }

    juce::Path path;
    juce::Colour colour;
};

/** A picture of the controller's image pool, fetched once. */
struct ImageEntry : public MarkdownObject::ScriptedImageProvider::Entry,
                    public ControlledObject
{
    ImageEntry (MainController* mc, const juce::var& object) : ControlledObject (mc)
    {
        const auto reference = object["Reference"].toString();

        if (reference.isNotEmpty() && mc != nullptr)
            image = LoadedImageList::loadPooledImage (mc, reference);
    }

    // The offered width is ignored because answer scales the picture afterwards. A failed load
    // gives a null image, which lets getImage go on to the next entry.
    juce::Image makeImage (float) override
    {
        auto* data = image.getData();
        return data != nullptr ? *data : juce::Image();
    }

    ImagePool::ManagedPtr image;
};
} // namespace

//==============================================================================
juce::Image MarkdownObject::ScriptedImageProvider::Entry::answer (const MarkdownLink& link, float width)
{
    if (url.isEmpty() || link.toString (MarkdownLink::UrlOnly) != url)
        return {};

    width = MarkdownImageSizing::applyWidthSpecification (link, width);

    // Written as a negation so that NaN, which fails the comparison, is turned away along with 0
    // and negative widths.
    if (! (width > 0.0f))
        return {};

    return MarkdownImageSizing::fitToWidth (makeImage (width), width);
}

MarkdownObject::ScriptedImageProvider::ScriptedImageProvider (MainController* mc, MarkdownParser* p, const juce::var& d)
    : MarkdownParser::ImageProvider (p),
      ControlledObject (mc),
      data (d)
{
    auto* list = data.getArray();

    if (list == nullptr)
        return;

    for (const auto& element : *list)
    {
        if ((int) entries.size() >= maxEntries)
            break;

        std::unique_ptr<Entry> e;

        // An element that is not an object becomes an image entry without reference or URL: it
        // counts towards maxEntries but answers no link.
        if (element.getDynamicObject() != nullptr && element["Type"].toString() == "Path")
            e = std::make_unique<PathEntry> (element);
        else
            e = std::make_unique<ImageEntry> (mc, element.getDynamicObject() != nullptr ? element : juce::var());

        const auto url = element.getDynamicObject() != nullptr ? element["URL"].toString() : juce::String();
        e->url = url.isNotEmpty() ? plainUrl (url) : juce::String();
        entries.push_back (std::move (e));
    }
}

juce::Image MarkdownObject::ScriptedImageProvider::getImage (const MarkdownLink& link, float width)
{
    // Two entries may share a URL: when the first has no valid picture, the next one is tried.
    for (auto& e : entries)
    {
        auto img = e->answer (link, width);

        if (img.isValid())
            return img;
    }

    return {};
}

MarkdownParser::ImageProvider* MarkdownObject::ScriptedImageProvider::clone (MarkdownParser* newParser) const
{
    // The copy is built anew from the kept data, so both providers have their own entries. This
    // matters for PathEntry, which changes its path while drawing.
    return new ScriptedImageProvider (getMainController(), newParser, data);
}

juce::Identifier MarkdownObject::ScriptedImageProvider::getId() const
{
    static const juce::Identifier id ("ScriptedImageProvider");
    return id;
}

//==============================================================================
MarkdownObject::MarkdownObject (ScriptObjectOwner* owner)
    : ConstScriptingObject (owner, 0),
      mc (mainControllerOf (owner))
{
    // The lambda captures the controller pointer by value and not this, because a recording may
    // hold the action longer than this object lives.
    auto* controller = mc;
    action = new DrawActions::MarkdownAction ([controller] (const juce::Font& f, const juce::String& text)
    {
        if (controller == nullptr)
            return f.getStringWidthFloat (text);

        return controller->getFontHandler().getStringWidth (text, f.getTypefaceName(), f.getHeight(), f.getExtraKerningFactor());
    });

    using namespace api_wrapper;
    add<&MarkdownObject::setText> (*this, "setText");
    add<&MarkdownObject::setStyleData> (*this, "setStyleData");
    add<&MarkdownObject::setTextBounds> (*this, "setTextBounds");
    add<&MarkdownObject::getStyleData> (*this, "getStyleData");
    add<&MarkdownObject::setImageProvider> (*this, "setImageProvider");
}

MarkdownObject::~MarkdownObject() = default;

const juce::Identifier& MarkdownObject::getStaticObjectName()
{
    static const juce::Identifier id ("MarkdownRenderer");
    return id;
}

juce::Rectangle<float> MarkdownObject::getTextBounds() const
{
    const juce::ScopedLock sl (action->lock);
    return action->area;
}

void MarkdownObject::setText (const juce::String& markdownText)
{
    const juce::ScopedLock sl (action->lock);
    action->renderer.setNewText (markdownText.length() > maxTextLength ? markdownText.substring (0, maxTextLength) : markdownText);
}

void MarkdownObject::setStyleData (const juce::var& styleData)
{
    auto* controller = mc;
    const juce::ScopedLock sl (action->lock);
    // The new data is applied on top of a copy of the current style, which is then set as a whole.
    auto style = action->renderer.getStyleData();

    // Invalid values are skipped and valid ones applied; no method reports an error.
    style.fromDynamicObject (styleData, [controller] (const juce::String& name)
    {
        return controller != nullptr ? controller->getFontHandler().findFontByName (name, 14.0f) : juce::Font (name, 14.0f, juce::Font::plain);
    });

    action->renderer.setStyleData (style);
}

float MarkdownObject::setTextBounds (const juce::var& area)
{
    const auto r = getRectangleFromVar (area);
    const juce::ScopedLock sl (action->lock);
    action->area = r;
    // The height is computed under the same lock that stored the area, so text and style can't
    // change in between. A height that is not finite is returned as 0.
    const auto h = action->renderer.getHeightForWidth (r.getWidth(), false);
    return std::isfinite (h) ? h : 0.0f;
}

juce::var MarkdownObject::getStyleData() const
{
    const juce::ScopedLock sl (action->lock);
    return action->renderer.getStyleData().toDynamicObject (false);
}

void MarkdownObject::setImageProvider (const juce::var& providerData)
{
    const juce::ScopedLock sl (action->lock);
    auto& parser = action->renderer;
    // The provider is complete before the old resolvers are cleared; release then hands its
    // ownership to the parser.
    auto provider = std::make_unique<ScriptedImageProvider> (mc, &parser, providerData);
    parser.clearResolvers();
    parser.setImageProvider (provider.release());
}

} // namespace quor::ScriptingObjects
