/*
 * Turns the drawing calls of a script's paint routine into recorded actions that are replayed
 * later, so painting is kept apart from running the script. The calls convert their loosely typed
 * arguments, hold coordinates inside the renderer's range and pass an action to record. Effects on
 * a layer take the other path, through addPostAction, and need a layer opened by beginLayer or
 * beginBlendLayer first. Draw actions, post actions and layer starts share one counter, which caps
 * the size of a recording until flush or clearRecording resets it. The font calls also keep the
 * chosen font's values here, because getStringWidth has to answer at once, before anything is
 * replayed.
 */
#include "scripting/graphics/GraphicsObject.h"

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/graphics/GraphicsSources.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/ScriptedPostDrawActions.h"
#include "scripting/graphics/ScriptShader.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::ScriptingObjects
{

namespace
{
    namespace A = ScriptedDrawActions;
    namespace P = ScriptedPostDrawActions;

    // Upper limit for the radius of every shadow recorded here, and for the spread of a text
    // shadow.
    constexpr int maxShadowRadius = 254;
    constexpr float maxCoord = GraphicsObject::maxCoordinate;

    // A NaN would pass through jlimit unchanged, since its comparisons are false for NaN; isInside
    // below is the test that rejects one.
    float bounded (float v) noexcept { return juce::jlimit (-maxCoord, maxCoord, v); }
    // The lower limit is negative, so a negative thickness is kept and not raised to zero.
    float boundedThickness (float v) noexcept { return juce::jlimit (-GraphicsObject::maxThickness, GraphicsObject::maxThickness, v); }
    float cleanThickness (const juce::var& v) noexcept { return boundedThickness (cleanFloatFromVar (v)); }
    float cleanCoordinate (const juce::var& v) noexcept { return bounded (cleanFloatFromVar (v)); }

    bool isInside (float v) noexcept { return v >= -maxCoord && v <= maxCoord; }

    /** Whether all four edges lie inside the renderer's range (NaN edges do not). */
    bool isInside (juce::Rectangle<float> r) noexcept
    {
        return isInside (r.getX()) && isInside (r.getY()) && isInside (r.getRight()) && isInside (r.getBottom());
    }

    /** The area with its four edges held inside the renderer's range (an area inside it is
        returned as it is, so sane drawing keeps its exact values). */
    juce::Rectangle<float> boundedArea (juce::Rectangle<float> r) noexcept
    {
        // Rebuilding the width from the edges can lose precision: x 1000 with width 0.00001 has a
        // right edge of 1000 in float, so right minus left would give 0.
        if (isInside (r))
            return r;

        // Edges are limited, not position and size, so the part of the area inside the range stays
        // where it was. With limit L, an x of -L - 50 and width 150 ends at -L + 100; the result
        // starts at -L and is 100 wide. An area wholly outside collapses to zero size at the
        // border.
        const auto x1 = bounded (r.getX()), y1 = bounded (r.getY());
        const auto x2 = bounded (r.getRight()), y2 = bounded (r.getBottom());
        return { x1, y1, x2 - x1, y2 - y1 };
    }

    juce::Rectangle<float> cleanArea (const juce::var& v) { return boundedArea (getCleanedRectangleFromVar (v)); }

    juce::Rectangle<int> boundedArea (juce::Rectangle<int> r) noexcept
    {
        // Widened first: x + width of two large ints overflows.
        const auto limit = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) -maxCoord, (juce::int64) maxCoord, v); };
        const auto x1 = limit (r.getX()), y1 = limit (r.getY());
        // The far edges are summed here in 64 bits because getRight() and getBottom() would add in
        // int.
        const auto x2 = limit ((juce::int64) r.getX() + r.getWidth()), y2 = limit ((juce::int64) r.getY() + r.getHeight());
        return { x1, y1, x2 - x1, y2 - y1 };
    }

    // The optional result receives the outcome of the conversion, for a caller that must tell a
    // bad value from a real empty area. The returned area is bounded in either case.
    juce::Rectangle<int> cleanIntArea (const juce::var& v, juce::Result* r = nullptr) { return boundedArea (getIntRectangleFromVar (v, r)); }

    juce::Point<float> cleanPoint (const juce::var& v)
    {
        const auto p = getCleanedPointFromVar (v);
        return { bounded (p.x), bounded (p.y) };
    }

    // Checks the bounds, not each point. An empty path has a zero rectangle as its bounds and
    // therefore passes.
    bool hasBoundedExtent (const juce::Path& p) { return isInside (p.getBounds()); }

    // Works on its own copy and changes the thickness alone, so joint and end cap styles are kept.
    juce::PathStrokeType boundedStroke (juce::PathStrokeType s)
    {
        s.setStrokeThickness (boundedThickness (s.getStrokeThickness()));
        return s;
    }

    /** The bounds of the path land exactly on the area; false (path unchanged) when the path
        has no width or height to scale. */
    bool fitPathToArea (juce::Path& p, juce::Rectangle<float> area)
    {
        // Scale first, then move: the translation cancels where scaling puts the old corner. A
        // path spanning x 5 to 15, fitted to an area at x 100 with width 20, gets sx = 2 and a
        // shift of 100 - 5 * 2 = 90, so 5 lands on 100 and 15 on 120.
        const auto b = p.getBounds();

        // Guards the divisions below. A straight horizontal or vertical line ends here, and each
        // caller decides whether to drop such a path or keep it unscaled.
        if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
            return false;

        const auto sx = area.getWidth() / b.getWidth();
        const auto sy = area.getHeight() / b.getHeight();
        p.applyTransform (juce::AffineTransform (sx, 0.0f, area.getX() - b.getX() * sx,
                                                 0.0f, sy, area.getY() - b.getY() * sy));
        return true;
    }

    // Builds a triangle in the unit square with its tip at the top and turns it by an angle in
    // radians. The rotation is about the origin, not the centre, which moves the shape away; that
    // does no harm because callers pass it to fitPathToArea, which places it by its bounds. An
    // angle of pi puts the tip at the bottom.
    juce::Path makeTriangle (float angle)
    {
        juce::Path p;
        p.startNewSubPath (0.5f, 0.0f);
        p.lineTo (1.0f, 1.0f);
        p.lineTo (0.0f, 1.0f);
        p.closeSubPath();
        p.applyTransform (juce::AffineTransform::rotation (angle));
        return p;
    }

    /** Corner size, plain flag and the four corner flags from a number or an object. */
    struct CornerData
    {
        // A plain number is the size with all four corners rounded. An object supplies
        // "CornerSize" and, if it has an array under "Rounded", a flag for each corner; without
        // that array it is treated like the plain number.
        explicit CornerData (const juce::var& v)
        {
            if (v.getDynamicObject() != nullptr)
            {
                size = cleanThickness (v["CornerSize"]);

                if (auto* rounded = v["Rounded"].getArray())
                {
                    plain = false;

                    // A short array leaves the remaining corners square, and extra entries are
                    // ignored: [true, true] gives true, true, false, false.
                    for (int i = 0; i < 4; ++i)
                        corners[i] = i < rounded->size() && (bool) rounded->getReference (i);
                }
            }
            else
            {
                size = cleanThickness (v);
            }
        }

        float size = 0.0f;
        // Stays true while no per-corner flags were given; the actions receive it together with
        // the flags.
        bool plain = true;
        bool corners[4] = { true, true, true, true };
    };

    // The shadow has no offset of its own. A negative radius becomes 0 and one of 1000 becomes
    // 254.
    juce::DropShadow shadowFrom (const juce::var& colour, const juce::var& radius)
    {
        return juce::DropShadow (getColourFromVar (colour), juce::jlimit (0, maxShadowRadius, clampedIntFromVar (radius)), {});
    }

    // Shared by both blurs, so they accept the same range: -5 becomes 0 and 250 becomes 100.
    int blurAmountFrom (const juce::var& v) { return juce::jlimit (0, 100, clampedIntFromVar (v)); }
}

GraphicsObject::GraphicsObject (ScriptObjectOwner* owner, ConstScriptingObject* parentObject)
    : ConstScriptingObject (owner, 0),
      parent (parentObject)
{
    using namespace api_wrapper;
    // The strings are the names under which the methods are registered for scripts, so changing
    // one changes the scripting interface. Internal helpers such as record, recordTransform and
    // addPostAction are left out on purpose of keeping them callable from C++ alone.
    add<&GraphicsObject::fillAll> (*this, "fillAll");
    add<&GraphicsObject::setColour> (*this, "setColour");
    add<&GraphicsObject::setOpacity> (*this, "setOpacity");
    add<&GraphicsObject::drawRect> (*this, "drawRect");
    add<&GraphicsObject::fillRect> (*this, "fillRect");
    add<&GraphicsObject::drawRoundedRectangle> (*this, "drawRoundedRectangle");
    add<&GraphicsObject::fillRoundedRectangle> (*this, "fillRoundedRectangle");
    add<&GraphicsObject::drawLine> (*this, "drawLine");
    add<&GraphicsObject::drawHorizontalLine> (*this, "drawHorizontalLine");
    add<&GraphicsObject::drawVerticalLine> (*this, "drawVerticalLine");
    add<&GraphicsObject::setFont> (*this, "setFont");
    add<&GraphicsObject::setFontWithSpacing> (*this, "setFontWithSpacing");
    add<&GraphicsObject::drawText> (*this, "drawText");
    add<&GraphicsObject::drawAlignedText> (*this, "drawAlignedText");
    add<&GraphicsObject::drawAlignedTextShadow> (*this, "drawAlignedTextShadow");
    add<&GraphicsObject::drawFittedText> (*this, "drawFittedText");
    add<&GraphicsObject::drawMultiLineText> (*this, "drawMultiLineText");
    add<&GraphicsObject::drawMarkdownText> (*this, "drawMarkdownText");
    add<&GraphicsObject::drawSVG> (*this, "drawSVG");
    add<&GraphicsObject::setGradientFill> (*this, "setGradientFill");
    add<&GraphicsObject::drawEllipse> (*this, "drawEllipse");
    add<&GraphicsObject::fillEllipse> (*this, "fillEllipse");
    add<&GraphicsObject::drawImage> (*this, "drawImage");
    add<&GraphicsObject::drawDropShadow> (*this, "drawDropShadow");
    add<&GraphicsObject::drawDropShadowFromPath> (*this, "drawDropShadowFromPath");
    add<&GraphicsObject::addDropShadowFromAlpha> (*this, "addDropShadowFromAlpha");
    add<&GraphicsObject::drawTriangle> (*this, "drawTriangle");
    add<&GraphicsObject::fillTriangle> (*this, "fillTriangle");
    add<&GraphicsObject::fillPath> (*this, "fillPath");
    add<&GraphicsObject::drawPath> (*this, "drawPath");
    add<&GraphicsObject::rotate> (*this, "rotate");
    add<&GraphicsObject::drawFFTSpectrum> (*this, "drawFFTSpectrum");
    add<&GraphicsObject::beginLayer> (*this, "beginLayer");
    add<&GraphicsObject::gaussianBlur> (*this, "gaussianBlur");
    add<&GraphicsObject::boxBlur> (*this, "boxBlur");
    add<&GraphicsObject::desaturate> (*this, "desaturate");
    add<&GraphicsObject::addNoise> (*this, "addNoise");
    add<&GraphicsObject::applyMask> (*this, "applyMask");
    add<&GraphicsObject::flip> (*this, "flip");
    add<&GraphicsObject::applyHSL> (*this, "applyHSL");
    add<&GraphicsObject::applyGamma> (*this, "applyGamma");
    add<&GraphicsObject::applyGradientMap> (*this, "applyGradientMap");
    add<&GraphicsObject::applySharpness> (*this, "applySharpness");
    add<&GraphicsObject::applySepia> (*this, "applySepia");
    add<&GraphicsObject::applyVignette> (*this, "applyVignette");
    add<&GraphicsObject::applyShader> (*this, "applyShader");
    add<&GraphicsObject::endLayer> (*this, "endLayer");
    add<&GraphicsObject::beginBlendLayer> (*this, "beginBlendLayer");
    add<&GraphicsObject::getStringWidth> (*this, "getStringWidth");
    add<&GraphicsObject::drawRepaintMarker> (*this, "drawRepaintMarker");
}

GraphicsObject::~GraphicsObject() = default;

const juce::Identifier& GraphicsObject::getStaticObjectName()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const juce::Identifier id ("Graphics");
    return id;
}

//==============================================================================
MainController* GraphicsObject::getMainController() const
{
    // The owner need not be a controlled object. The result is then null, and findFont and
    // getStringWidth each have a fallback for that.
    auto* c = dynamic_cast<ControlledObject*> (getOwner());
    return c != nullptr ? c->getMainController() : nullptr;
}

juce::Font GraphicsObject::findFont (const juce::String& name, float size) const
{
    if (auto* mc = getMainController())
        return mc->getFontHandler().findFontByName (name, size);

    // Without a controller there is no font table to search, so the name is ignored and JUCE's
    // default typeface is used at the requested size.
    return juce::Font (size);
}

// Ends a recording by handing over to the handler's flush. The count, the combined transform and
// the report flag belong to one recording and must be reset together, or the next one would start
// with part of its budget used or with a stale transform. The current font values are not reset.
void GraphicsObject::flush()
{
    numRecorded = 0;
    recordedTransform = {};
    capReported = false;
    drawActionHandler.flush();
}

// Resets the same state as flush, but has the handler clear its draw actions instead of flushing
// them.
void GraphicsObject::clearRecording()
{
    numRecorded = 0;
    recordedTransform = {};
    capReported = false;
    drawActionHandler.clearDrawActions();
}

// Entry point for actions built elsewhere; they pass through record and so count towards the same
// cap.
void GraphicsObject::addDrawAction (DrawActions::ActionBase* action)
{
    record (action);
}

void GraphicsObject::record (DrawActions::ActionBase* action)
{
    // Takes hold of the action before the cap is tested, so a newly allocated action that gets
    // dropped is released on return and does not leak.
    DrawActions::ActionBase::Ptr owned (action);

    // The counter also includes post actions and layer starts, so a routine can reach the cap with
    // fewer draw actions than the maximum.
    if (numRecorded >= maxActionsPerRecording)
    {
        // One message per recording is enough: a loop that runs far past the cap would otherwise
        // raise an error for each further call.
        if (! capReported)
            raiseScriptError ("Graphics: more than " + juce::String (maxActionsPerRecording)
                              + " drawing calls in one paint routine; the rest are dropped");

        capReported = true;
        return;
    }

    ++numRecorded;
    drawActionHandler.addDrawAction (owned.get());
}

// Attaches an effect to the layer that is open now, instead of adding it to the handler's list of
// draw actions. Returns true only if the effect was added; with no open layer it raises the
// caller's message and returns false.
bool GraphicsObject::addPostAction (DrawActions::PostActionBase* action, const char* errorWithoutLayer)
{
    // Held from the start for the same reason as in record: both early returns below must release
    // the action.
    DrawActions::PostActionBase::Ptr owned (action);
    auto layer = drawActionHandler.getCurrentLayer();

    if (layer == nullptr)
    {
        raiseScriptError (errorWithoutLayer);
        return false;
    }

    // Dropped without a message, as the report about the cap is raised in record alone.
    if (numRecorded >= maxActionsPerRecording)
        return false;

    ++numRecorded;
    layer->addPostAction (owned.get());
    return true;
}

//==============================================================================
void GraphicsObject::fillAll (const juce::var& colour) { record (new A::fillAll (getColourFromVar (colour))); }
void GraphicsObject::setColour (const juce::var& colour) { record (new A::setColour (getColourFromVar (colour))); }

void GraphicsObject::setOpacity (const juce::var& alphaValue)
{
    // Values outside the range are held at its ends, so 1.5 gives full opacity and -1 full
    // transparency.
    record (new A::setOpacity (juce::jlimit (0.0f, 1.0f, cleanFloatFromVar (alphaValue))));
}

void GraphicsObject::drawRect (const juce::var& area, const juce::var& borderSize)
{
    record (new A::drawRect (cleanArea (area), cleanThickness (borderSize)));
}

void GraphicsObject::fillRect (const juce::var& area) { record (new A::fillRect (cleanArea (area))); }

void GraphicsObject::drawRoundedRectangle (const juce::var& area, const juce::var& cornerData, const juce::var& borderSize)
{
    const auto r = cleanArea (area);
    const auto border = cleanThickness (borderSize);
    const CornerData c (cornerData);
    record (new A::drawRoundedRectangle (r, c.size, border, c.plain, c.corners));
}

void GraphicsObject::fillRoundedRectangle (const juce::var& area, const juce::var& cornerData)
{
    const CornerData c (cornerData);
    record (new A::fillRoundedRect (cleanArea (area), c.size, c.plain, c.corners));
}

// Note the order of the arguments: both x values come before the y values. A call with 0, 100, 10,
// 50 draws from (0, 10) to (100, 50).
void GraphicsObject::drawLine (const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2,
                               const juce::var& lineThickness)
{
    // The script passes x1, x2, y1, y2; the record holds the line's two points.
    record (new A::drawLine (cleanCoordinate (x1), cleanCoordinate (y1), cleanCoordinate (x2), cleanCoordinate (y2),
                             cleanThickness (lineThickness)));
}

void GraphicsObject::drawHorizontalLine (const juce::var& y, const juce::var& x1, const juce::var& x2)
{
    // The row is a whole number while the two ends may be fractional. It passes through float only
    // to share the coordinate limit.
    record (new A::drawHorizontalLine ((int) bounded ((float) clampedIntFromVar (y)), cleanCoordinate (x1), cleanCoordinate (x2)));
}

void GraphicsObject::drawVerticalLine (const juce::var& x, const juce::var& y1, const juce::var& y2)
{
    record (new A::drawVerticalLine ((int) bounded ((float) clampedIntFromVar (x)), cleanCoordinate (y1), cleanCoordinate (y2)));
}

//==============================================================================
void GraphicsObject::setFont (const juce::var& fontName, const juce::var& fontSize)
{
    // Goes through the method below with no extra spacing, so the values used for measuring are
    // updated here too.
    setFontWithSpacing (fontName, fontSize, 0.0);
}

void GraphicsObject::setFontWithSpacing (const juce::var& fontName, const juce::var& fontSize, const juce::var& spacing)
{
    const auto name = fontName.toString();
    const auto size = cleanFloatFromVar (fontSize);
    const auto kerning = cleanFloatFromVar (spacing);

    auto f = findFont (name, size);
    f.setExtraKerningFactor (kerning);

    // These values describe the font to getStringWidth, which runs while the script is still
    // recording and cannot ask the replay. They are set before record, so measuring follows the
    // latest font call even when the cap drops the action.
    currentFont = f;
    currentFontName = name;
    currentKerningFactor = kerning;
    currentFontHeight = size;
    record (new A::setFont (f));
}

double GraphicsObject::getStringWidth (const juce::var& text)
{
    // Without an engine (a graphics object of a test or a tool) the default tables measure.
    static const CustomFontHandler defaultFonts;
    auto* mc = getMainController();
    const auto& fonts = mc != nullptr ? mc->getFontHandler() : defaultFonts;
    // Measures with the values of the last font call. Nothing is recorded, and transforms recorded
    // so far do not affect the width.
    return (double) fonts.getStringWidth (text.toString(), currentFontName, currentFontHeight, currentKerningFactor);
}

void GraphicsObject::drawText (const juce::var& text, const juce::var& area)
{
    record (new A::drawText (text.toString(), cleanArea (area), juce::Justification::centred));
}

void GraphicsObject::drawAlignedText (const juce::var& text, const juce::var& area, const juce::var& alignment)
{
    record (new A::drawText (text.toString(), cleanArea (area), getJustificationFromVar (alignment.toString())));
}

void GraphicsObject::drawAlignedTextShadow (const juce::var& text, const juce::var& area, const juce::var& alignment,
                                            const juce::var& shadowData)
{
    auto shadow = getShadowParametersFromVar (shadowData);
    // Only radius and spread are limited here; the other shadow values are passed on as they were
    // converted.
    shadow.radius = juce::jlimit (0, maxShadowRadius, shadow.radius);
    shadow.spread = juce::jlimit (0, maxShadowRadius, shadow.spread);

    record (new A::drawTextShadow (text.toString(), cleanArea (area),
                                   getJustificationFromVar (alignment.toString()), shadow));
}

void GraphicsObject::drawFittedText (const juce::var& text, const juce::var& area, const juce::var& alignment,
                                     const juce::var& maxLines, const juce::var& scale)
{
    // The area is converted here, on the recording thread (the painting thread must not read
    // the script's array); a value that is no array of four finite numbers draws nothing.
    auto r = juce::Result::ok();
    const auto intArea = cleanIntArea (area, &r);

    // The action gets the area together with the flag that says whether its conversion worked. At
    // least one line is allowed, so a maximum of 0 or below becomes 1.
    record (new A::drawFittedText (text.toString(), intArea, r.wasOk(), getJustificationFromVar (alignment.toString()),
                                   juce::jlimit (1, 1024, clampedIntFromVar (maxLines)), cleanFloatFromVar (scale)));
}

void GraphicsObject::drawMultiLineText (const juce::var& text, const juce::var& xy, const juce::var& maxWidth,
                                        const juce::var& alignment, const juce::var& leading)
{
    // The casts to int below cut off fractions towards zero, so a start of (10.9, -10.9) becomes
    // (10, -10). The limit has to come first, since casting a float outside the range of int is
    // undefined.
    const auto start = cleanPoint (xy);

    // The action skips a layout that runs out of the renderer's range (many lines).
    record (new A::drawMultiLineText (text.toString(), (int) start.x, (int) start.y, (int) cleanCoordinate (maxWidth),
                                      getJustificationFromVar (alignment.toString()), cleanThickness (leading)));
}

void GraphicsObject::drawMarkdownText (const juce::var& markdownRenderer)
{
    // Anything that is not an object gives a null pointer, which the cast passes on, so numbers
    // and strings end in the same error as an object of another kind.
    auto* source = dynamic_cast<MarkdownSource*> (markdownRenderer.getObject());

    if (source == nullptr)
    {
        raiseScriptError ("not a markdown renderer");
        return;
    }

    if (source->getTextBounds().isEmpty())
        raiseScriptError ("You have to call setTextBounds() before using this method");

    // The renderer object supplies the finished action itself; like the others it is still subject
    // to the cap.
    record (source->getMarkdownAction());
}

void GraphicsObject::drawSVG (const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity)
{
    if (dynamic_cast<SvgSource*> (svgObject.getObject()) == nullptr)
    {
        raiseScriptError ("not a SVG object");
        return;
    }

    // The cast above only checks the kind of object. The action is given the script value itself,
    // not the pointer from the cast.
    record (new A::drawSVG (juce::jlimit (0.0f, 1.0f, cleanFloatFromVar (opacity)), cleanArea (bounds), svgObject));
}

void GraphicsObject::setGradientFill (const juce::var& gradientData)
{
    auto* a = gradientData.getArray();

    if (a == nullptr)
    {
        raiseScriptError ("Gradient Data is not sufficient");
        return;
    }

    // Two colours with a point each are the minimum. A shorter array records nothing and raises no
    // error, unlike a value that is no array.
    if (a->size() < 6)
        return;

    // Access is unchecked, so each index used below must be covered by a size test.
    auto at = [a] (int i) -> const juce::var& { return a->getReference (i); };

    // The array holds colour, x, y for the start, the same for the end, and an optional flag for a
    // radial gradient.
    juce::ColourGradient gradient (getColourFromVar (at (0)), cleanCoordinate (at (1)), cleanCoordinate (at (2)),
                                   getColourFromVar (at (3)), cleanCoordinate (at (4)), cleanCoordinate (at (5)),
                                   a->size() >= 7 && (bool) at (6));

    // Further entries are pairs of colour and position. If the last colour has no position it gets
    // 0: with ten entries, 7 and 8 form a pair and 9 is placed at 0. JUCE lets a colour at 0
    // replace the start colour.
    for (int i = 7; i < a->size(); i += 2)
    {
        const auto proportion = i + 1 < a->size() ? juce::jlimit (0.0f, 1.0f, cleanFloatFromVar (at (i + 1))) : 0.0f;
        gradient.addColour ((double) proportion, getColourFromVar (at (i)));
    }

    record (new A::setGradientFill (gradient));
}

void GraphicsObject::drawEllipse (const juce::var& area, const juce::var& lineThickness)
{
    record (new A::drawEllipse (cleanArea (area), cleanThickness (lineThickness)));
}

void GraphicsObject::fillEllipse (const juce::var& area) { record (new A::fillEllipse (cleanArea (area))); }

//==============================================================================
void GraphicsObject::recordImagePlaceholder (juce::Rectangle<float> area)
{
    // Draws a grey box with a black border and a text in place of an image. These are ordinary
    // actions, so one placeholder uses six of the recording's budget, and the colour and font set
    // here stay in force for the calls that follow.
    record (new A::setColour (juce::Colour (0xFF808080)));
    record (new A::fillRect (area));
    record (new A::setColour (juce::Colour (0xFF000000)));
    record (new A::drawRect (area, 1.0f));
    record (new A::setFont (juce::Font (14.0f)));
    record (new A::drawText ("XXX", area, juce::Justification::centred));
}

void GraphicsObject::drawImage (const juce::var& imageName, const juce::var& area, const juce::var& /*xOffset*/,
                                const juce::var& yOffset)
{
    const auto name = imageName.toString();
    const auto r = cleanArea (area);
    // Images come from the parent object, so a graphics object whose parent cannot supply them has
    // nothing to look up.
    auto* source = dynamic_cast<LoadedImageSource*> (parent.get());

    if (source == nullptr)
    {
        raiseScriptError ("drawImage is only allowed in a panel's paint routine");
    }
    else
    {
        const auto image = source->getLoadedImage (name);

        if (image.isValid())
        {
            // The width is the divisor of the scale, so an area without width records nothing. The
            // scale is image pixels per unit of area: an image 200 wide in an area 100 wide gives
            // 2.0.
            if (r.getWidth() != 0.0f)
                record (new A::drawImage (image, r, (float) ((double) image.getWidth() / (double) r.getWidth()),
                                          clampedIntFromVar (yOffset)));

            return;
        }
    }

    // Reached both when the parent has no images and when the name is unknown, so the gap is
    // visible in the drawing as well as in the error.
    recordImagePlaceholder (r);
    raiseScriptError ("Image " + name + " not found");
}

void GraphicsObject::drawDropShadow (const juce::var& area, const juce::var& colour, const juce::var& radius)
{
    record (new A::drawDropShadow (cleanIntArea (area), shadowFrom (colour, radius)));
}

void GraphicsObject::drawDropShadowFromPath (const juce::var& path, const juce::var& area, const juce::var& colour,
                                             const juce::var& radius, const juce::var& offset)
{
    auto* p = PathObject::fromVar (path);

    if (p == nullptr)
        return;

    const auto r = cleanIntArea (area).toFloat();
    const auto o = cleanPoint (offset);

    // The offset can push an area that was already limited out of range again, so the moved area
    // is limited a second time. The path is passed as it is and not fitted here.
    record (new A::drawDropShadowFromPath (boundedArea (r.translated (o.x, o.y)), p->getPath(), getColourFromVar (colour),
                                           juce::jlimit (0, maxShadowRadius, clampedIntFromVar (radius))));
}

void GraphicsObject::addDropShadowFromAlpha (const juce::var& colour, const juce::var& radius)
{
    record (new A::addDropShadowFromAlpha (shadowFrom (colour, radius)));
}

void GraphicsObject::drawTriangle (const juce::var& area, const juce::var& angle, const juce::var& lineThickness)
{
    auto p = makeTriangle (cleanFloatFromVar (angle));
    // The result needs no check: a triangle has width and height at any finite angle.
    fitPathToArea (p, cleanArea (area));
    record (new A::drawPath (p, juce::PathStrokeType (cleanThickness (lineThickness))));
}

void GraphicsObject::fillTriangle (const juce::var& area, const juce::var& angle)
{
    auto p = makeTriangle (cleanFloatFromVar (angle));
    fitPathToArea (p, cleanArea (area));
    record (new A::fillPath (p));
}

void GraphicsObject::fillPath (const juce::var& path, const juce::var& area)
{
    auto* source = PathObject::fromVar (path);

    if (source == nullptr)
        return;

    // A copy, so fitting it to the area leaves the script's path object unchanged and the same
    // path can be drawn again elsewhere.
    auto p = source->getPath();
    const auto b = p.getBounds();

    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    // The area is optional. Any value that is no array means the path is filled at its own
    // coordinates.
    if (area.isArray())
        fitPathToArea (p, cleanArea (area));

    // Tested after the fitting, because a path used at its own coordinates has not been limited by
    // anything so far.
    if (hasBoundedExtent (p))
        record (new A::fillPath (p));
}

void GraphicsObject::drawPath (const juce::var& path, const juce::var& area, const juce::var& strokeStyle)
{
    auto* source = PathObject::fromVar (path);

    if (source == nullptr)
        return;

    // No test for an empty width or height follows here, unlike in fillPath: a straight line has
    // no area to fill but can still be stroked.
    auto p = source->getPath();

    if (area.isArray())
    {
        const auto r = cleanArea (area);

        // With an area given, a straight line is dropped, since it has no extent to scale in one
        // direction. An area without width or height drops the path as well.
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || ! fitPathToArea (p, r))
            return;
    }

    if (hasBoundedExtent (p))
        record (new A::drawPath (p, boundedStroke (PathObject::getStrokeTypeFromVar (strokeStyle))));
}

void GraphicsObject::rotate (const juce::var& angleInRadian, const juce::var& center)
{
    const auto c = cleanPoint (center);
    // The angle is in radians, and the centre is limited first because it feeds the translation
    // that recordTransform checks.
    recordTransform (juce::AffineTransform::rotation (cleanFloatFromVar (angleInRadian), c.x, c.y));
}

// Keeps a running product of the transforms so that it can refuse one that moves the drawing out
// of range. Flipping over width 100 and then 300 maps x to 300 - x and then to 100 - (300 - x) = x
// - 200, so repeated calls can add up although each one is harmless.
void GraphicsObject::recordTransform (const juce::AffineTransform& t)
{
    // The replay adds t to what the earlier calls added: points go through t first.
    const auto combined = t.followedBy (recordedTransform);

    // A refused call leaves both the running product and the recording untouched. Only the
    // translation is tested, since rotating and flipping do not change lengths; a NaN fails the
    // test too.
    if (! isInside (combined.getTranslationX()) || ! isInside (combined.getTranslationY()))
        return;

    recordedTransform = combined;
    record (new A::addTransform (t));
}

void GraphicsObject::flip (const juce::var& horizontally, const juce::var& totalArea)
{
    const auto r = cleanIntArea (totalArea);

    // Mirrors about the middle of a space that starts at 0: with width 200, x 30 goes to 200 - 30
    // = 170. Only the size of the area is used, its position is ignored.
    if ((bool) horizontally)
        recordTransform (juce::AffineTransform (-1.0f, 0.0f, (float) r.getWidth(), 0.0f, 1.0f, 0.0f));
    else
        recordTransform (juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, (float) r.getHeight()));
}

void GraphicsObject::drawFFTSpectrum (const juce::var& fftObject, const juce::var& area)
{
    auto* source = dynamic_cast<SpectrumSource*> (fftObject.getObject());

    if (source == nullptr)
    {
        raiseScriptError ("not a FFT object");
        return;
    }

    // Quality and image are fetched while recording, so the action does not depend on asking the
    // script object for them later.
    record (new A::drawFFTSpectrum (source->getSpectrumResamplingQuality(), source->getSpectrumImage(),
                                    cleanArea (area)));
}

bool GraphicsObject::applyShader (const juce::var& shader, const juce::var& area)
{
    auto* s = dynamic_cast<ScriptingObjects::ScriptShader*> (shader.getObject());

    // Returns false without raising an error, so a script can test the result. True means that the
    // argument was a shader object.
    if (s == nullptr)
        return false;

    // Limited before the rounding, so the conversion to int cannot overflow.
    const auto a = cleanArea (area);
    record (new A::addShader (&drawActionHandler, s, { juce::roundToInt (a.getX()), juce::roundToInt (a.getY()),
                                                       juce::roundToInt (a.getWidth()), juce::roundToInt (a.getHeight()) }));
    return true;
}

//==============================================================================
void GraphicsObject::beginLayer (const juce::var& drawOnParent)
{
    // Layers go straight to the handler and bypass record, so the cap is tested and counted by
    // hand.
    if (numRecorded >= maxActionsPerRecording)
        return;

    ++numRecorded;
    drawActionHandler.beginLayer ((bool) drawOnParent);
}

void GraphicsObject::beginBlendLayer (const juce::var& blendMode, const juce::var& alpha)
{
    const auto name = blendMode.toString();

    if (name.isEmpty() || numRecorded >= maxActionsPerRecording)
        return;

    // The handler may decline to start the layer, so only a layer that was really started is
    // counted.
    if (drawActionHandler.beginBlendLayer (juce::Identifier (name), juce::jlimit (0.0f, 1.0f, cleanFloatFromVar (alpha))))
        ++numRecorded;
}

// Neither counted nor capped, so a layer that was opened before the cap was reached can still be
// closed.
void GraphicsObject::endLayer() { drawActionHandler.endLayer(); }

void GraphicsObject::gaussianBlur (const juce::var& blurAmount)
{
    addPostAction (new P::guassianBlur (blurAmountFrom (blurAmount)), "You need to create a layer for gaussian blur");
}

void GraphicsObject::boxBlur (const juce::var& blurAmount)
{
    addPostAction (new P::boxBlur (blurAmountFrom (blurAmount)), "You need to create a layer for box blur");
}

void GraphicsObject::desaturate() { addPostAction (new P::desaturate(), "You need to create a layer for desaturating"); }
void GraphicsObject::applySepia() { addPostAction (new P::applySepia(), "You need to create a layer for applySepia"); }

void GraphicsObject::applySharpness (const juce::var& delta)
{
    addPostAction (new P::applySharpness (clampedIntFromVar (delta)), "You need to create a layer for applySharpness");
}

void GraphicsObject::applyGamma (const juce::var& gamma)
{
    addPostAction (new P::applyGamma (cleanFloatFromVar (gamma)), "You need to create a layer for applying gamma");
}

void GraphicsObject::applyHSL (const juce::var& hue, const juce::var& saturation, const juce::var& lightness)
{
    addPostAction (new P::applyHSL (cleanFloatFromVar (hue), cleanFloatFromVar (saturation), cleanFloatFromVar (lightness)),
                   "You need to create a layer for applying HSL");
}

void GraphicsObject::applyGradientMap (const juce::var& darkColour, const juce::var& brightColour)
{
    addPostAction (new P::applyGradientMap (getColourFromVar (darkColour), getColourFromVar (brightColour)),
                   "You need to create a layer for applyGradientMap");
}

void GraphicsObject::applyVignette (const juce::var& amount, const juce::var& radius, const juce::var& falloff)
{
    addPostAction (new P::applyVignette (cleanFloatFromVar (amount), cleanFloatFromVar (radius), cleanFloatFromVar (falloff)),
                   "You need to create a layer for applying a vignette");
}

void GraphicsObject::applyMask (const juce::var& path, const juce::var& area, const juce::var& invert)
{
    // Tested first, although addPostAction does so again, so that a missing layer is reported
    // ahead of a bad path and no path is copied for nothing.
    if (drawActionHandler.getCurrentLayer() == nullptr)
    {
        raiseScriptError ("You need to create a layer for applying a mask");
        return;
    }

    auto* source = PathObject::fromVar (path);

    if (source == nullptr)
    {
        raiseScriptError ("No valid path object supplied");
        return;
    }

    auto p = source->getPath();
    // A path without width or height stays at its own coordinates, which is why the extent is
    // tested afterwards.
    fitPathToArea (p, cleanArea (area));

    if (! hasBoundedExtent (p))
        return;

    addPostAction (new P::applyMask (p, (bool) invert), "You need to create a layer for applying a mask");
}

void GraphicsObject::addNoise (const juce::var& noiseAmount)
{
    auto* component = dynamic_cast<ScriptComponent*> (parent.get());

    // The default area covers the whole component in its own coordinates, starting at 0, 0. A
    // parent that is no component gives an empty area, which leads to the error further down.
    auto componentArea = [component]() -> juce::Rectangle<int>
    {
        if (component == nullptr)
            return {};

        return { 0, 0, clampedIntFromVar (component->getPropertyValueAt (ScriptComponent::width)),
                 clampedIntFromVar (component->getPropertyValueAt (ScriptComponent::height)) };
    };

    float alpha = 0.0f, scale = 1.0f;
    bool monochromatic = false;
    juce::Rectangle<int> area;

    // Any number is an amount: 1 as much as 0.5 (an integer used to record nothing).
    if (noiseAmount.isDouble() || noiseAmount.isInt() || noiseAmount.isInt64())
    {
        // A bare number sets the strength alone; scale stays at 1, the noise is not monochromatic
        // and it covers the component.
        alpha = cleanFloatFromVar (noiseAmount);
        area = componentArea();
    }
    else if (noiseAmount.getDynamicObject() != nullptr)
    {
        alpha = cleanFloatFromVar (noiseAmount["alpha"]);
        monochromatic = (bool) noiseAmount["monochromatic"];

        if (noiseAmount.hasProperty ("scaleFactor"))
        {
            // A scale factor of exactly -1 stands for the handler's own scale factor. Either value
            // is still limited when the action is recorded, so 3 becomes 2.
            const auto s = parser_text::toDouble (noiseAmount["scaleFactor"]);
            scale = s == -1.0 ? drawActionHandler.getScaleFactor() : cleanFloatFromVar (noiseAmount["scaleFactor"]);
        }

        // An area that is given but unusable does not fall back to the component; it is caught by
        // the size test below.
        area = noiseAmount["area"].isArray() ? cleanIntArea (noiseAmount["area"]) : componentArea();
    }
    else
    {
        // Values that are neither a number nor an object are ignored without an error.
        return;
    }

    if (area.getWidth() < 1 || area.getHeight() < 1)
    {
        raiseScriptError ("No valid area for noise map specified");
        return;
    }

    // Recorded through record and not through addPostAction, so noise keeps its place among the
    // draw actions and needs no open layer.
    record (new P::addNoise (juce::jlimit (0.0f, 1.0f, alpha), juce::jlimit (0.125f, 2.0f, scale), area, monochromatic));
}

// The argument is accepted but has no effect on what is recorded.
void GraphicsObject::drawRepaintMarker (const juce::var&)
{
    record (new A::drawRepaintMarker());
}

} // namespace quor::ScriptingObjects
