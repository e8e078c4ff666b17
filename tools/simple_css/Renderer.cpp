/*
 * Paints the box, image and text of one styled element from its merged sheet. drawBackground asks
 * getDrawingState for the state, takes a BoxPaintPlan kept by the StateWatcher or builds one, and
 * paints it in layers from the drop shadows up to the border. It then calls itself for the two
 * pseudo-elements and hands their content to renderText. A background image sends it through
 * drawImage, which reads the sheet directly; for a content image the control runs the other way,
 * and drawImage calls drawBackground for the pseudo-elements.
 */
#include "tools/simple_css/Renderer.h"

#include "tools/simple_css/BorderData.h"
#include "tools/simple_css/CSSRootComponent.h"

#include <algorithm>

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

    // Both bounds are divisors below, so a path without width or height has to leave here.
    if (target.isEmpty() || b.isEmpty() || ! target.isFinite())
        return {};

    auto result = p;
    // The path is moved to the origin first because scaling works from there; scaling it in place
    // would shift it as well. Bounds of (10, 10, 20, 20) fitted into (0, 0, 40, 10) scale by 2 and
    // 0.5, so the corner (30, 30) becomes (20, 20) and then (40, 10).
    result.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                               .scaled (target.getWidth() / b.getWidth(), target.getHeight() / b.getHeight())
                               .translated (target.getX(), target.getY()));
    return result;
}

/** True when every pixel the fill paints is fully opaque. */
bool isOpaque (const juce::FillType& f)
{
    if (f.getOpacity() < 1.0f)
        return false;

    if (f.isColour())
        return f.colour.isOpaque();

    if (f.isGradient())
    {
        for (int i = 0; i < f.gradient->getNumColours(); ++i)
            if (! f.gradient->getColour (i).isOpaque())
                return false;

        // A gradient without colour stops paints nothing solid and does not count as opaque.
        return f.gradient->getNumColours() > 0;
    }

    return false;
}

/** True when the path is one axis-aligned rectangle (filled faster as a rectangle). */
bool isPlainRectangle (const juce::Path& p)
{
    juce::Path::Iterator it (p);
    const auto b = p.getBounds();
    int points = 0;

    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::closePath)
            continue;

        if (it.elementType != juce::Path::Iterator::startNewSubPath && it.elementType != juce::Path::Iterator::lineTo)
            return false;

        // Each point must sit on a corner of the bounds, and a fifth point is allowed for outlines
        // that return to their start with a line. The comparison is exact: a coordinate that is
        // off by rounding only makes the answer false, and the caller then fills the path the
        // general way.
        if (++points > 5 || (it.x1 != b.getX() && it.x1 != b.getRight()) || (it.y1 != b.getY() && it.y1 != b.getBottom()))
            return false;
    }

    return points == 4 || points == 5;
}

// The size stops at zero instead of turning negative: a width of 10 reduced by 6 gives 0, not -2.
// fitInto then returns an empty path, so a border wider than its box leaves nothing to fill.
juce::Rectangle<float> reduced (juce::Rectangle<float> r, float amount)
{
    return { r.getX() + amount, r.getY() + amount, juce::jmax (0.0f, r.getWidth() - 2.0f * amount),
             juce::jmax (0.0f, r.getHeight() - 2.0f * amount) };
}
} // namespace

// A gradient wins over the plain colour when the sheet yields both. Opacity is multiplied into the
// colour and into each gradient stop, while without a sheet the default colour is returned
// untouched.
juce::FillType getFillFromProperty (StyleSheet::Ptr sheet, juce::Rectangle<float> area, const PropertyKey& key,
                                    juce::Colour defaultColour)
{
    if (sheet == nullptr)
        return juce::FillType (defaultColour);

    auto [colour, gradient] = sheet->getColourOrGradient (area, key, defaultColour);
    const auto o = sheet->getOpacity (key.state);

    if (o != 1.0f)
    {
        // An opacity that is NaN or infinite counts as 1, because a NaN would pass through the
        // limits and spoil the alpha.
        const auto clamped = std::isfinite (o) ? juce::jlimit (0.0f, 1.0f, o) : 1.0f;
        colour = withOpacity (colour, clamped);

        for (int i = 0; i < gradient.getNumColours(); ++i)
            gradient.setColour (i, withOpacity (gradient.getColour (i), clamped));
    }

    if (gradient.getNumColours() > 0)
        return juce::FillType (gradient);

    return juce::FillType (colour);
}

void setFillFromProperty (juce::Graphics& g, StyleSheet::Ptr sheet, juce::Rectangle<float> area, const PropertyKey& key,
                          juce::Colour defaultColour)
{
    g.setFillType (getFillFromProperty (sheet, area, key, defaultColour));
}

// Only the address of the watcher is kept, so the watcher must outlive the renderer.
Renderer::Renderer (juce::Component* c, StateWatcher& w, int index)
    : setter (c, index), component (c), elementIndex (index), watcher (&w)
{
}

// Forcing sticks: once set, a later call with force false still changes the state that is painted.
// Without forcing, the stored state counts only when there is no component.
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
    // Only numeric values are taken as state bits; a property that is unset, a string or a bool
    // adds none.
    auto f = manual.isInt() || manual.isInt64() || manual.isDouble() ? (int) manual : 0;

    if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getToggleState())
        f |= PseudoClassType::Checked;

    if ((bool) c->getProperties()["first-child"])
        f |= PseudoClassType::First;

    if ((bool) c->getProperties()["last-child"])
        f |= PseudoClassType::Last;

    // Leaves before the mouse and the keyboard are looked at, so a disabled component gets no
    // hover, active or focus bit from them. Manual, checked, first and last bits are kept.
    if (! c->isEnabled())
        return f | PseudoClassType::Disabled;

    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        if (under == nullptr)
            continue;

        // Hover includes the children of the component, whereas active below needs the pointer on
        // the component itself. A touch source counts only while it is down, since a lifted finger
        // does not hover.
        if ((under == c || c->isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
            f |= PseudoClassType::Hover;

        if (under == c && source.isDragging())
            f |= PseudoClassType::Active;
    }

    if (c->hasKeyboardFocus (false))
        f |= PseudoClassType::Focus;

    return f;
}

namespace
{
// Looks for an animator item that targets this very sheet object, compared by address. Transitions
// running on other sheets of the same animator do not stop this one from using its kept plan.
bool isAnimating (const StyleSheet& sheet)
{
    const auto* a = sheet.animator;
    return a != nullptr && ! a->items.isEmpty()
           && std::any_of (a->items.begin(), a->items.end(), [&sheet] (const Animator::Item* i) { return i->sheet.get() == &sheet; });
}

// Reads everything drawBackground needs for one box in one state, without drawing. The box comes
// first because the later lengths, paths, fills and shadows are all worked out against it.
BoxPaintPlan makeBoxPaintPlan (const StyleSheet& sheet, juce::Rectangle<float> area, int s, PseudoElementType element, bool applyMargin)
{
    BoxPaintPlan plan;
    const PseudoState state (s, element);

    if (sheet.getPropertyValueString ({ "display", state }) == "none")
    {
        // The rest of the plan keeps its defaults, so a caller must test hidden before it uses any
        // other field.
        plan.hidden = true;
        return plan;
    }

    const auto b = applyMargin ? sheet.getArea (area, { "margin", state }) : area;
    plan.box = b;
    plan.transform = sheet.getTransform (b, state);
    plan.outline = sheet.getBorderPath (b, state);
    plan.borderWidth = juce::jmax (0.0f, sheet.getPixelValue (b, { "border-width", state }, 0.0f));
    // A stroke is centred on its path, so the path is pulled in by half the border. With a box 100
    // wide and a border of 4 it starts at 2 and is 96 wide, and the stroke covers 0 to 4 on the
    // left.
    plan.strokePath = fitInto (plan.outline, reduced (b, plan.borderWidth * 0.5f));
    // With "border-box" the fill stays inside the whole border: in the same example it starts at 4
    // and is 92 wide. Otherwise it reaches the outer edge and the border is painted over it.
    plan.fillPath = sheet.getPropertyValueString ({ "box-sizing", state }) == "border-box"
                        ? fitInto (plan.outline, reduced (b, plan.borderWidth))
                        : plan.outline;
    plan.fillIsRectangle = isPlainRectangle (plan.fillPath);
    plan.imageURL = sheet.getURL ({ "background-image", state });

    // The sheet is only read here; the fill helpers take a pointer they do not keep.
    StyleSheet::Ptr ptr (const_cast<StyleSheet*> (&sheet));
    plan.fill = getFillFromProperty (ptr, b, { "background", state }, juce::Colour());
    plan.fillIsOpaque = isOpaque (plan.fill);
    plan.borderFill = getFillFromProperty (ptr, b, { "border", state }, juce::Colour());
    plan.dropShadows = sheet.getShadow (b, { "box-shadow", state }, false);
    plan.insetShadows = sheet.getShadow (b, { "box-shadow", state }, true);
    plan.border = sheet.getBorderData (b, state);

    // Only the element itself has pseudo-element boxes; the plan of a "::before" or "::after" box
    // leaves them at their defaults.
    if (element == PseudoElementType::None)
    {
        size_t i = 0;

        for (auto p : { PseudoElementType::Before, PseudoElementType::After })
        {
            // An absolute pseudo-element is placed against the area before the margin was taken
            // off, any other against the element's box. Position and content are read for state 0,
            // so a hover rule does not change them here.
            const auto base = sheet.getPropertyValue ({ "position", 0, p }).valueAsString == "absolute" ? area : b;
            plan.pseudoBoxes[i].area = sheet.getPseudoArea (base, s, p);
            plan.pseudoBoxes[i].content = sheet.getPropertyValueString ({ "content", 0, p });
            ++i;
        }
    }

    return plan;
}
} // namespace

void Renderer::drawBackground (juce::Graphics& g, juce::Rectangle<float> area, StyleSheet::Ptr sheet, PseudoElementType element)
{
    if (sheet == nullptr || ! area.isFinite())
        return;

    const auto s = getDrawingState();

    // A repaint of an unchanged element reuses what the last paint read from its sheet; while
    // a transition runs on the sheet every paint reads afresh.
    const BoxPaintPlan::Key key { sheet.get(), sheet->getChangeCount(), s, area, applyMargin };
    auto* item = watcher->findItem (component, elementIndex);
    // Declared outside the branches because plan may point into it until the method ends.
    std::optional<BoxPaintPlan> fresh;
    const BoxPaintPlan* plan = nullptr;

    if (item != nullptr && ! isAnimating (*sheet))
    {
        // The clamp keeps the index within the three slots whatever the enum value is.
        auto& kept = item->paintPlans[(size_t) juce::jlimit (0, 2, (int) element)];

        if (! kept.has_value() || ! (kept->key == key))
        {
            kept = makeBoxPaintPlan (*sheet, area, s, element, applyMargin);
            // The builder does not fill in the key, so it is recorded here for the comparison at
            // the next paint.
            kept->key = key;
        }

        plan = &*kept;
    }
    else
    {
        fresh = makeBoxPaintPlan (*sheet, area, s, element, applyMargin);
        plan = &*fresh;
    }

    if (plan->hidden)
        return;

    // p stays valid while drawing: the pseudo-elements below only replace their own kept plans.
    const auto& p = *plan;

    // No state is saved in this method, so the transform also holds for the pseudo-elements below
    // and for what the caller draws next on the same graphics, such as the text.
    if (! p.transform.isIdentity())
        g.addTransform (p.transform);

    auto painted = false;

    if (p.imageURL.isNotEmpty())
    {
        // Without a root there is nobody to load the image from: the image is skipped and
        // the box is painted as if it had none.
        if (auto* root = CSSRootComponent::find (component))
        {
            std::unique_ptr<StyleSheet::Collection::DataProvider> provider (root->createDataProvider());

            if (provider != nullptr)
            {
                const auto image = provider->loadImage (p.imageURL);
                // The whole area is passed because drawImage takes off the margin itself. It also
                // paints shadows and border, which is why the plain box below is then skipped.
                drawImage (g, image, area, sheet, false);
                painted = true;
            }
        }
    }

    if (! painted)
    {
        // The order makes the layers: drop shadows lie under the fill, inset shadows on top of it,
        // and the border covers the edges of both.
        watcher->drawShadow (g, p.fillPath, component, elementIndex, p.dropShadows, false, p.fillIsOpaque);

        g.setFillType (p.fill);

        if (p.fillIsRectangle)
            g.fillRect (p.fillPath.getBounds());
        else
            g.fillPath (p.fillPath);

        watcher->drawShadow (g, p.outline, component, elementIndex, p.insetShadows, true);

        // Sides that differ cannot share one stroke, so the border data draws them itself.
        if (p.border.hasDifferentSides)
            p.border.draw (g);
        else if (p.borderWidth > 0.0f && ! p.strokePath.isEmpty())
        {
            g.setFillType (p.borderFill);
            g.strokePath (p.strokePath, juce::PathStrokeType (p.borderWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    // Ends the recursion: the calls below pass a pseudo-element, and those return here.
    if (element != PseudoElementType::None)
        return;

    const auto pseudoBoxes = p.pseudoBoxes;
    size_t i = 0;

    for (auto pe : { PseudoElementType::Before, PseudoElementType::After })
    {
        const auto& box = pseudoBoxes[i++];
        const auto r = box.area;

        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            continue;

        const auto previous = currentElement;
        // drawImage reads this to tell whether it paints the element itself, so it is set for the
        // nested call and put back afterwards. The saved graphics state keeps the transform of one
        // pseudo-element away from the next.
        currentElement = (int) pe;
        juce::Graphics::ScopedSaveState save (g);
        drawBackground (g, r, sheet, pe);

        if (box.content.isNotEmpty())
            renderText (g, r, box.content, sheet, pe, 0, true);

        currentElement = previous;
    }
}

// An image of 200 x 100 in a box of 100 x 100 gets scale 0.5 for contain, giving 100 x 50 placed
// 25 below the top. Cover gives scale 1, so the target is 200 wide and starts 50 left of the box.
// A fit outside 1 to 4 fills the box.
juce::Rectangle<float> Renderer::getImageTarget (int fit, juce::Rectangle<float> box, float iw, float ih)
{
    if (fit <= 0 || fit > 4)
        return box;

    auto scale = 1.0f;

    // An image without width or height keeps scale 1, which avoids dividing by zero and yields an
    // empty target.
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
        // The enclosing block ends before the pseudo-elements are painted, so the transform added
        // in it is undone by then.
        juce::Graphics::ScopedSaveState outer (g);

        const auto s = getDrawingState();
        const PseudoState state (s);

        auto box = sheet->getArea (area, { "margin", state });

        if (isContent)
            box = sheet->getArea (box, { "padding", state });

        if (currentElement == 0)
            box = sheet->truncateBeforeAndAfter (box, s);

        const auto o = sheet->getOpacity (s);
        // Written as a negated test so that a NaN opacity ends up as 0 too. An opacity of 0.5
        // gives 128.
        const auto alpha = ! (o > 0.0f) ? 0 : (o >= 1.0f ? 255 : juce::roundToInt (o * 255.0f));
        // The colour itself is not seen: its alpha is the opacity with which the image is drawn.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));

        const auto fit = sheet->getAsEnum ({ isContent ? "object-fit" : "background-size", s }, 0);
        const auto target = getImageTarget (fit, box, (float) image.getWidth(), (float) image.getHeight());

        // The part of the target inside the box.
        const auto vw = juce::jmax (0.0f, juce::jmin (box.getWidth(), target.getWidth()));
        const auto vh = juce::jmax (0.0f, juce::jmin (box.getHeight(), target.getHeight()));
        // A target that starts left of the box is cut at the box edge; a smaller one keeps its own
        // place. In a box from 0 to 100, a target 200 wide at -50 gives 0 with width 100, and one
        // 50 wide at 25 stays at 25.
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

        // The path follows the middle of the border, as in the box plan, and is emptied when the
        // border leaves no room for it.
        if (v.getWidth() - bw <= 0.0f || v.getHeight() - bw <= 0.0f)
            p.clear();
        else if (! p.getBounds().isEmpty())
            p.applyTransform (p.getTransformToScaleToFit (v.getX() + bw * 0.5f, v.getY() + bw * 0.5f, v.getWidth() - bw,
                                                         v.getHeight() - bw, false, juce::Justification::centred));

        const auto shadows = sheet->getShadow (v, { "box-shadow", state }, false);

        if (! shadows.empty())
            watcher->drawShadow (g, p, component, elementIndex, shadows, false);

        {
            // The clip has its own saved state because the inset shadows and the border must not
            // be cut by it.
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

    // Margins are off for both calls, so each pseudo-element is laid over the full visible image
    // box. The flag is part of the plan key, so plans built with a margin are not reused here, and
    // the old value returns when the method ends.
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

    // Room is left only for the element's own text; the text of a pseudo-element already has its
    // own box.
    if (element == PseudoElementType::None && roomForPseudoElements)
        b = sheet->truncateBeforeAndAfter (b, s);

    g.setFont (sheet->getFont (state, b));

    const auto shown = sheet->getText (text, state);

    // Zero means that the caller has no preference and the sheet decides, with horizontal centring
    // as the fallback.
    if (justification == 0)
        justification = sheet->getJustification (state, juce::Justification::horizontallyCentred);

    const auto shadows = sheet->getShadow (b, { "text-shadow", state }, false);

    // Shadows are drawn by the watcher's item and before the text, so they lie beneath it. Without
    // an item the text appears with no shadow.
    if (! shadows.empty())
        if (auto* item = watcher->findItem (component, elementIndex))
            item->drawTextShadows (g, b, juce::Justification (justification), shown, shadows);

    setFillFromProperty (g, sheet, b, { "color", state }, juce::Colour (0xff000000));
    g.drawText (shown, b, juce::Justification (justification), true);
}

} // namespace quor::simple_css
