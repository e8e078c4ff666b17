#include "tools/simple_css/Renderer.h"

#include "tools/simple_css/BorderData.h"
#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

namespace
{
juce::Colour withOpacity (juce::Colour c, float o)
{
    const auto alpha = juce::jmin (255.0, std::nearbyint ((double) c.getAlpha() * (double) o));
    return c.withAlpha ((juce::uint8) alpha);
}

/** The path scaled (each axis on its own) and moved so that its bounds fill the target; empty
    for an empty target or a path without size. */
juce::Path fitInto (const juce::Path& p, juce::Rectangle<float> target)
{
    const auto b = p.getBounds();

    if (target.isEmpty() || b.isEmpty() || ! target.isFinite())
        return {};

    auto result = p;
    result.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                               .scaled (target.getWidth() / b.getWidth(), target.getHeight() / b.getHeight())
                               .translated (target.getX(), target.getY()));
    return result;
}

juce::Rectangle<float> reduced (juce::Rectangle<float> r, float amount)
{
    return { r.getX() + amount, r.getY() + amount, juce::jmax (0.0f, r.getWidth() - 2.0f * amount),
             juce::jmax (0.0f, r.getHeight() - 2.0f * amount) };
}
} // namespace

void setFillFromProperty (juce::Graphics& g, StyleSheet::Ptr sheet, juce::Rectangle<float> area, const PropertyKey& key,
                          juce::Colour defaultColour)
{
    if (sheet == nullptr)
    {
        g.setColour (defaultColour);
        return;
    }

    auto [colour, gradient] = sheet->getColourOrGradient (area, key, defaultColour);
    const auto o = sheet->getOpacity (key.state);

    if (o != 1.0f)
    {
        const auto clamped = std::isfinite (o) ? juce::jlimit (0.0f, 1.0f, o) : 1.0f;
        colour = withOpacity (colour, clamped);

        for (int i = 0; i < gradient.getNumColours(); ++i)
            gradient.setColour (i, withOpacity (gradient.getColour (i), clamped));
    }

    if (gradient.getNumColours() > 0)
        g.setGradientFill (gradient);
    else
        g.setColour (colour);
}

Renderer::Renderer (juce::Component* c, StateWatcher& w, int index)
    : setter (c, index), component (c), elementIndex (index), watcher (&w)
{
}

void Renderer::setPseudoClassState (int state, bool force)
{
    pseudoClassState = state;
    forceState = forceState || force;
}

int Renderer::getDrawingState() const
{
    if (forceState || component == nullptr)
        return pseudoClassState;

    return getPseudoClassState (component);
}

int Renderer::getPseudoClassState (juce::Component* c)
{
    if (c == nullptr)
        return 0;

    const auto manual = c->getProperties()["manualPseudoState"];
    auto f = manual.isInt() || manual.isInt64() || manual.isDouble() ? (int) manual : 0;

    if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getToggleState())
        f |= PseudoClassType::Checked;

    if ((bool) c->getProperties()["first-child"])
        f |= PseudoClassType::First;

    if ((bool) c->getProperties()["last-child"])
        f |= PseudoClassType::Last;

    if (! c->isEnabled())
        return f | PseudoClassType::Disabled;

    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        if (under == nullptr)
            continue;

        if ((under == c || c->isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
            f |= PseudoClassType::Hover;

        if (under == c && source.isDragging())
            f |= PseudoClassType::Active;
    }

    if (c->hasKeyboardFocus (false))
        f |= PseudoClassType::Focus;

    return f;
}

void Renderer::drawBackground (juce::Graphics& g, juce::Rectangle<float> area, StyleSheet::Ptr sheet, PseudoElementType element)
{
    if (sheet == nullptr || ! area.isFinite())
        return;

    const auto s = getDrawingState();
    const PseudoState state (s, element);

    if (sheet->getPropertyValueString ({ "display", state }) == "none")
        return;

    const auto b = applyMargin ? sheet->getArea (area, { "margin", state }) : area;

    const auto t = sheet->getTransform (b, state);

    if (! t.isIdentity())
        g.addTransform (t);

    const auto p0 = sheet->getBorderPath (b, state);
    const auto w = juce::jmax (0.0f, sheet->getPixelValue (b, { "border-width", state }, 0.0f));
    const auto pb = fitInto (p0, reduced (b, w * 0.5f));
    const auto pf = sheet->getPropertyValueString ({ "box-sizing", state }) == "border-box" ? fitInto (p0, reduced (b, w)) : p0;

    auto painted = false;
    const auto url = sheet->getURL ({ "background-image", state });

    if (url.isNotEmpty())
    {
        // Without a root there is nobody to load the image from: the image is skipped and
        // the box is painted as if it had none.
        if (auto* root = CSSRootComponent::find (component))
        {
            std::unique_ptr<StyleSheet::Collection::DataProvider> provider (root->createDataProvider());

            if (provider != nullptr)
            {
                const auto image = provider->loadImage (url);
                drawImage (g, image, area, sheet, false);
                painted = true;
            }
        }
    }

    if (! painted)
    {
        watcher->drawShadow (g, pf, component, elementIndex, sheet->getShadow (b, { "box-shadow", state }, false), false);

        setFillFromProperty (g, sheet, b, { "background", state }, juce::Colour());
        g.fillPath (pf);

        watcher->drawShadow (g, p0, component, elementIndex, sheet->getShadow (b, { "box-shadow", state }, true), true);

        const auto border = sheet->getBorderData (b, state);

        if (border.hasDifferentSides)
            border.draw (g);
        else if (w > 0.0f && ! pb.isEmpty())
        {
            setFillFromProperty (g, sheet, b, { "border", state }, juce::Colour());
            g.strokePath (pb, juce::PathStrokeType (w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    if (element != PseudoElementType::None)
        return;

    for (auto p : { PseudoElementType::Before, PseudoElementType::After })
    {
        const auto base = sheet->getPropertyValue ({ "position", 0, p }).valueAsString == "absolute" ? area : b;
        const auto r = sheet->getPseudoArea (base, s, p);

        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            continue;

        const auto previous = currentElement;
        currentElement = (int) p;
        juce::Graphics::ScopedSaveState save (g);
        drawBackground (g, r, sheet, p);

        const auto content = sheet->getPropertyValueString ({ "content", 0, p });

        if (content.isNotEmpty())
            renderText (g, r, content, sheet, p, 0, true);

        currentElement = previous;
    }
}

juce::Rectangle<float> Renderer::getImageTarget (int fit, juce::Rectangle<float> box, float iw, float ih)
{
    if (fit <= 0 || fit > 4)
        return box;

    auto scale = 1.0f;

    if (iw > 0.0f && ih > 0.0f)
    {
        const auto contain = juce::jmin (box.getHeight() / ih, box.getWidth() / iw);

        if (fit == 1)
            scale = contain;
        else if (fit == 2)
            scale = juce::jmax (box.getHeight() / ih, box.getWidth() / iw);
        else if (fit == 4)
            scale = juce::jmin (1.0f, contain);
    }

    const auto w = iw * scale;
    const auto h = ih * scale;
    return { box.getX() + (box.getWidth() - w) * 0.5f, box.getY() + (box.getHeight() - h) * 0.5f, w, h };
}

void Renderer::drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, StyleSheet::Ptr sheet,
                          bool isContent)
{
    if (sheet == nullptr || ! area.isFinite())
        return;

    {
        juce::Graphics::ScopedSaveState outer (g);

        const auto s = getDrawingState();
        const PseudoState state (s);

        auto box = sheet->getArea (area, { "margin", state });

        if (isContent)
            box = sheet->getArea (box, { "padding", state });

        if (currentElement == 0)
            box = sheet->truncateBeforeAndAfter (box, s);

        const auto o = sheet->getOpacity (s);
        const auto alpha = ! (o > 0.0f) ? 0 : (o >= 1.0f ? 255 : juce::roundToInt (o * 255.0f));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));

        const auto fit = sheet->getAsEnum ({ isContent ? "object-fit" : "background-size", s }, 0);
        const auto target = getImageTarget (fit, box, (float) image.getWidth(), (float) image.getHeight());

        // The part of the target inside the box.
        const auto vw = juce::jmax (0.0f, juce::jmin (box.getWidth(), target.getWidth()));
        const auto vh = juce::jmax (0.0f, juce::jmin (box.getHeight(), target.getHeight()));
        const auto vx = target.getX() < box.getX() ? box.getX()
                                                   : juce::jmin (target.getX(), box.getX() + juce::jmax (box.getWidth() - target.getWidth(), 0.0f));
        const auto vy = target.getY() < box.getY() ? box.getY()
                                                   : juce::jmin (target.getY(), box.getY() + juce::jmax (box.getHeight() - target.getHeight(), 0.0f));
        const juce::Rectangle<float> v (vx, vy, vw, vh);

        if (! v.isFinite())
            return;

        const auto t = sheet->getTransform (v, state);

        if (! t.isIdentity())
            g.addTransform (t);

        const auto bw = juce::jmax (0.0f, sheet->getPixelValue (v, { "border-width", state }, 0.0f));
        const auto outline = sheet->getBorderPath (v, state);
        auto p = outline;

        if (v.getWidth() - bw <= 0.0f || v.getHeight() - bw <= 0.0f)
            p.clear();
        else if (! p.getBounds().isEmpty())
            p.applyTransform (p.getTransformToScaleToFit (v.getX() + bw * 0.5f, v.getY() + bw * 0.5f, v.getWidth() - bw,
                                                         v.getHeight() - bw, false, juce::Justification::centred));

        const auto shadows = sheet->getShadow (v, { "box-shadow", state }, false);

        if (! shadows.empty())
            watcher->drawShadow (g, p, component, elementIndex, shadows, false);

        {
            juce::Graphics::ScopedSaveState clip (g);

            if (! outline.isEmpty())
                g.reduceClipRegion (p);

            if (image.isValid() && ! g.isClipEmpty() && ! target.isEmpty())
                g.drawImage (image, target, juce::RectanglePlacement::stretchToFit);
        }

        const auto insets = sheet->getShadow (v, { "box-shadow", state }, true);

        if (! insets.empty())
            watcher->drawShadow (g, p, component, elementIndex, insets, true);

        const auto border = sheet->getBorderData (v, state);

        if (border.hasDifferentSides)
            border.draw (g);
        else if (bw > 0.0f && ! p.isEmpty())
        {
            setFillFromProperty (g, sheet, v, { "border", state }, juce::Colours::transparentBlack);
            g.strokePath (p, juce::PathStrokeType (bw, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }

        if (! isContent)
            return;

        lastImageBox = v;
    }

    const juce::ScopedValueSetter<bool> noMargin (applyMargin, false);
    drawBackground (g, lastImageBox, sheet, PseudoElementType::Before);
    drawBackground (g, lastImageBox, sheet, PseudoElementType::After);
}

void Renderer::renderText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, StyleSheet::Ptr sheet,
                           PseudoElementType element, int justification, bool roomForPseudoElements)
{
    if (sheet == nullptr || ! area.isFinite())
        return;

    const auto s = getDrawingState();
    const PseudoState state (s, element);

    auto b = sheet->getArea (sheet->getArea (area, { "margin", state }), { "padding", state });

    if (element == PseudoElementType::None && roomForPseudoElements)
        b = sheet->truncateBeforeAndAfter (b, s);

    g.setFont (sheet->getFont (state, b));

    const auto shown = sheet->getText (text, state);

    if (justification == 0)
        justification = sheet->getJustification (state, juce::Justification::horizontallyCentred);

    const auto shadows = sheet->getShadow (b, { "text-shadow", state }, false);

    if (! shadows.empty())
        if (auto* item = watcher->findItem (component, elementIndex))
            item->drawTextShadows (g, b, juce::Justification (justification), shown, shadows);

    setFillFromProperty (g, sheet, b, { "color", state }, juce::Colour (0xff000000));
    g.drawText (shown, b, juce::Justification (justification), true);
}

} // namespace quor::simple_css
