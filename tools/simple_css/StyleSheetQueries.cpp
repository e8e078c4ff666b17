/*
 * Answers what layout and painting ask of one sheet: lengths, fonts, text, boxes, colours,
 * transforms, shadows and borders. Queries that can animate look for an active transition first,
 * then for the stored property, and end with a default. Texts are evaluated with a context that
 * says whether percentages measure the width or the height of an area, and lengths then pass
 * through sanitise. Larger answers are built from smaller ones: getBorderData uses getPixelValue
 * and getColourOrGradient, and truncateBeforeAndAfter uses getPseudoArea, which uses getBounds.
 * Keyword queries need the keyword database and return a fixed default when it is null.
 */
#include "tools/simple_css/BorderData.h"
#include "tools/simple_css/Colours.h"
#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/StyleSheet.h"
#include "tools/simple_css/TransitionEvaluator.h"
#include "tools/image/PathData.h"

namespace quor::simple_css
{

namespace
{
// Decides which side of the area a percentage measures. "top" and "bottom" match anywhere in the
// name, so "padding-top" and also "border-top-left-radius" are taken from the height.
bool isVertical (const juce::String& name)
{
    return name.contains ("top") || name.contains ("bottom") || name == "font-size" || name == "height"
           || name == "min-height" || name == "max-height";
}

/** Lengths, radii and offsets are kept within this many pixels either way, so that hostile
    values (1e9, inf) cannot make paths or images of absurd size. */
constexpr float maxLength = 1.0e6f;

float sanitise (float v)
{
    // The finite test comes first because clamping cannot repair NaN. An infinite value therefore
    // becomes 0, while 1e9 becomes 1e6.
    return std::isfinite (v) ? juce::jlimit (-maxLength, maxLength, v) : 0.0f;
}

using ColourOrGradient = StyleSheet::ColourOrGradient;

// Reads one colour text. A result whose gradient has no colours is a plain colour; callers tell
// the two apart by that count.
ColourOrGradient readColourText (const juce::String& t, juce::Rectangle<float> area, juce::Colour defaultColour)
{
    if (t.startsWith ("color-mix"))
    {
        const auto inner = t.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        // Only commas outside parentheses split the text. The first part, such as "in srgb", is
        // not used, and a missing part reads as an empty string.
        const auto parts = splitOutsideParentheses (inner, ',');
        const auto first = parts[1].trim();
        const auto second = parts[2].trim();
        const auto c1 = parseColour (first.upToFirstOccurrenceOf (" ", false, false));
        const auto shareText = first.containsChar (' ') ? first.fromFirstOccurrenceOf (" ", false, false).trim() : juce::String();
        const auto share = shareText.isEmpty() ? 0.0f
                                               : ExpressionParser::evaluate (shareText, { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f });
        const auto c2 = parseColour (second.upToFirstOccurrenceOf (" ", false, false));
        // The share belongs to the first colour but interpolatedWith expects the second one's,
        // hence the subtraction: "red 30%" mixed with blue moves 0.7 of the way to blue.
        return { c1.interpolatedWith (c2, juce::jlimit (0.0f, 1.0f, 1.0f - share)), {} };
    }

    if (t.startsWith ("linear-gradient"))
    {
        const auto inner = t.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        return { defaultColour, parseGradient (area, inner) };
    }

    if (t.startsWith ("rgb"))
        return { parseColour (t), {} };

    // Other colours are read as hexadecimal digits in the order alpha, red, green, blue, which is
    // also what juce::Colour::toString writes: "ffff0000" is opaque red.
    return { juce::Colour ((juce::uint32) t.getHexValue32()), {} };
}

// Blends two colours, two gradients, or one of each. A plain colour facing a gradient acts as a
// gradient that has this colour at every stop.
ColourOrGradient interpolateColours (const ColourOrGradient& a, const ColourOrGradient& b, float t)
{
    const auto n1 = a.second.getNumColours();
    const auto n2 = b.second.getNumColours();

    if (n1 == 0 && n2 == 0)
        return { a.first.interpolatedWith (b.first, t), {} };

    juce::ColourGradient g;
    g.isRadial = false;

    if (n1 > 0 && n2 > 0)
    {
        // Two gradients also move their end points, so the direction turns gradually during the
        // transition.
        g.point1 = a.second.point1 + (b.second.point1 - a.second.point1) * t;
        g.point2 = a.second.point2 + (b.second.point2 - a.second.point2) * t;
    }
    else
    {
        // A plain colour has no geometry, so the gradient's end points stay fixed and only the
        // colours change.
        const auto& source = n1 > 0 ? a.second : b.second;
        g.point1 = source.point1;
        g.point2 = source.point2;
    }

    // The stops come from the side with more of them, and from the first on a tie. With stops at 0
    // and 1 against 0, 0.5 and 1, the result has three, and the shorter gradient is sampled at
    // 0.5.
    const auto& more = n1 >= n2 ? a.second : b.second;

    for (int i = 0; i < juce::jmax (n1, n2); ++i)
    {
        const auto pos = more.getColourPosition (i);
        const auto from = n1 == 0 ? a.first : a.second.getColourAtPosition (pos);
        const auto to = n2 == 0 ? b.first : b.second.getColourAtPosition (pos);
        g.addColour (pos, from.interpolatedWith (to, t));
    }

    return { juce::Colour(), g };
}

// The reverse of readColourText: it gives the transition evaluator a text form of a blended value.
// The area is needed because gradient points are written relative to it.
juce::String colourToText (const ColourOrGradient& c, juce::Rectangle<float> area)
{
    return c.second.getNumColours() == 0 ? c.first.toString() : gradientToString (area, c.second);
}
} // namespace

// Lengths ---------------------------------------------------------------------------------

float StyleSheet::convertLength (const PropertyKey& key, juce::Rectangle<float> area, const juce::String& text) const
{
    // -1 marks "auto" and must be returned before evaluation. Callers that use the number directly
    // have to treat it themselves, as getArea does for the left margin.
    if (text == "auto")
        return -1.0f;

    return sanitise (ExpressionParser::evaluate (text, { ! isVertical (key.name), area, defaultFontSize }));
}

// Differs from getPixelValue in telling "not written" from 0, which getBounds needs: "left: 0"
// places a box, while a missing "left" leaves it where it is.
std::optional<float> StyleSheet::getOptionalLength (const PropertyKey& key, bool useWidth, juce::Rectangle<float> area) const
{
    const ExpressionParser::Context context { useWidth, area, defaultFontSize };
    auto convert = [context] (const juce::String& text) { return sanitise (ExpressionParser::evaluate (text, context)); };

    if (const auto t = getTransitionValue (key); t.active)
        return sanitise (makeFloatEvaluator (*this, key, t, convert).evaluate());

    if (getPropertyValue (key).isValid())
        return convert (getPropertyValueString (key));

    return std::nullopt;
}

float StyleSheet::getPixelValue (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue) const
{
    // An active transition wins over the stored value. Its start and end texts are converted with
    // the same key and area, so a change from "10px" to "50%" blends pixels with pixels.
    if (const auto t = getTransitionValue (key); t.active)
    {
        auto convert = [this, key, area] (const juce::String& text) { return convertLength (key, area, text); };
        return sanitise (makeFloatEvaluator (*this, key, t, convert).evaluate());
    }

    if (getPropertyValue (key).isValid())
        return convertLength (key, area, getPropertyValueString (key));

    return defaultValue;
}

// Shrinks the area by the four lengths of a key such as "padding" or "margin"; expandArea goes the
// other way.
juce::Rectangle<float> StyleSheet::getArea (juce::Rectangle<float> area, const PropertyKey& key) const
{
    // All four lengths are read against the full area before anything is removed, so a percentage
    // on one side does not depend on the others.
    const auto l = getPixelValue (area, key.withSuffix ("left"), 0.0f);
    const auto t = getPixelValue (area, key.withSuffix ("top"), 0.0f);
    const auto b = getPixelValue (area, key.withSuffix ("bottom"), 0.0f);
    const auto r = getPixelValue (area, key.withSuffix ("right"), 0.0f);

    auto result = area;
    // Each side can take only what is left. In an area 100 wide, a left length of 80 and a right
    // one of 40 remove 80 and then 20, which leaves a width of 0 and not a negative one.
    result.removeFromLeft (juce::jmin (l, result.getWidth()));
    result.removeFromTop (juce::jmin (t, result.getHeight()));
    result.removeFromBottom (juce::jmin (b, result.getHeight()));
    result.removeFromRight (juce::jmin (r, result.getWidth()));

    // An "auto" left margin would read as -1 and move the box by one pixel: it counts as 0.
    if (key.name == "margin" && getPropertyValueString (key.withSuffix ("left")) == "auto")
    {
        // Starts again from the full area and puts its size back at the end, so here the top
        // margin moves the box without making it lower.
        result = area;
        result.removeFromTop (juce::jmin (t, result.getHeight()));
        result = result.withSize (area.getWidth(), area.getHeight());
    }

    return result;
}

juce::Rectangle<float> StyleSheet::expandArea (juce::Rectangle<float> area, const PropertyKey& key) const
{
    const auto l = getPixelValue (area, key.withSuffix ("left"), 0.0f);
    const auto r = getPixelValue (area, key.withSuffix ("right"), 0.0f);
    const auto t = getPixelValue (area, key.withSuffix ("top"), 0.0f);
    const auto b = getPixelValue (area, key.withSuffix ("bottom"), 0.0f);

    auto x = area.getX(), y = area.getY(), right = area.getRight(), bottom = area.getBottom();
    // Negative lengths pull the edges inwards, and an edge may not cross the opposite one. For a
    // box from 0 to 10 with a left length of -30, the left edge goes to 30, the right edge follows
    // to 30, and the width is 0.
    x -= l;
    right = juce::jmax (x, right + r);
    x = juce::jmin (x, right);
    y -= t;
    bottom = juce::jmax (y, bottom + b);
    y = juce::jmin (y, bottom);
    return { x, y, juce::jmax (0.0f, right - x), juce::jmax (0.0f, bottom - y) };
}

// Fonts, alignment, cursor ----------------------------------------------------------------

juce::Font StyleSheet::getFont (PseudoState state, juce::Rectangle<float> area) const
{
    auto family = getPropertyValueString ({ "font-family", state });

    // The embedded fonts are asked for by family name; the global look-and-feel resolves them.
    if (family.isEmpty() || family == "sans-serif")
        family = "Lato";
    else if (family == "monospace")
        family = "Source Code Pro";

    // The lower limit also protects the letter-spacing division further down: the size is at least
    // 1, so it can never divide by 0.
    const auto size = juce::jlimit (1.0f, 1000.0f, getPixelValue (area, { "font-size", state }, defaultFontSize));
    // Both tests work on positions in the keyword database, not on written numbers, so reordering
    // its "font-weight" or "font-style" keywords changes which fonts come out bold or italic.
    const auto bold = keywordDatabase != nullptr && getAsEnum ({ "font-weight", state }, 1) > 3;
    const auto italic = keywordDatabase != nullptr && getAsEnum ({ "font-style", state }, 0) != 0;
    const auto flags = (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0);

    juce::Font f (family, size, flags);

    // The comparison uses the family after the substitution above, so a custom font registered as
    // "Lato" also serves "sans-serif". The first match wins.
    for (const auto& [name, font] : customFonts)
    {
        if (name == family)
        {
            // The copy brings its own height and style, so both must be set again from the sheet.
            f = font;
            f.setHeight (size);
            f.setStyleFlags (flags);
            break;
        }
    }

    if (getPropertyValue ({ "font-stretch", state }).isValid())
    {
        // Measured against 1, so that "150%" gives a horizontal scale of 1.5. The limits keep the
        // scale above 0.
        const auto scale = ExpressionParser::evaluate (getPropertyValueString ({ "font-stretch", state }),
                                                       { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f });
        f.setHorizontalScale (juce::jlimit (0.01f, 100.0f, scale));
    }

    const PropertyKey spacing ("letter-spacing", state);

    if (getPropertyValue (spacing).isValid() && getPropertyValueString (spacing) != "normal")
    {
        // JUCE expects extra kerning as a proportion of the font height, so the pixel value is
        // divided by the size: 2 pixels at size 16 give 0.125.
        const auto v = ExpressionParser::evaluate (getPropertyValueString (spacing), { false, { 0.0f, 0.0f, size, size }, size });
        f.setExtraKerningFactor (juce::jlimit (-10.0f, 10.0f, v / size));
    }

    return f;
}

// Combines one horizontal and one vertical flag. An unknown "text-align" word keeps the caller's
// flags, and an unknown "vertical-align" word keeps the text vertically centred.
int StyleSheet::getJustification (PseudoState state, int defaultHorizontalFlags) const
{
    auto h = defaultHorizontalFlags;
    const PropertyKey align ("text-align", state);

    if (getPropertyValue (align).isValid())
    {
        const auto t = getPropertyValueString (align);

        if (t == "start" || t == "left")
            h = juce::Justification::left;
        else if (t == "end" || t == "right")
            h = juce::Justification::right;
        else if (t == "center")
            h = juce::Justification::horizontallyCentred;
    }

    auto v = (int) juce::Justification::verticallyCentred;
    const PropertyKey vertical ("vertical-align", state);

    if (getPropertyValue (vertical).isValid())
    {
        const auto t = getPropertyValueString (vertical);

        if (t == "top" || t == "text-top")
            v = juce::Justification::top;
        else if (t == "bottom" || t == "text-bottom")
            v = juce::Justification::bottom;
    }

    return h | v;
}

juce::MouseCursor StyleSheet::getMouseCursor() const
{
    for (const auto& p : getProperties (PseudoElementType::None))
    {
        if (p.name != "cursor")
            continue;

        for (const auto& e : p.values)
        {
            // Only the value written for the plain state counts, so a cursor given for a
            // pseudo-class is passed over.
            if (e.state != 0 || ! e.value.isValid() || keywordDatabase == nullptr)
                continue;

            // The entries must stay in the order of the database's "cursor" keywords, since the
            // keyword's index picks the type. An index outside the table gives the default cursor.
            static const juce::MouseCursor::StandardCursorType types[] = {
                juce::MouseCursor::NormalCursor,  juce::MouseCursor::PointingHandCursor, juce::MouseCursor::WaitCursor,
                juce::MouseCursor::CrosshairCursor, juce::MouseCursor::IBeamCursor,      juce::MouseCursor::CopyingCursor,
                juce::MouseCursor::DraggingHandCursor
            };

            const auto index = keywordDatabase->getKeywordIndex ("cursor", e.value.getValue (varProperties.get()));
            return juce::isPositiveAndBelow (index, (int) std::size (types)) ? juce::MouseCursor (types[index])
                                                                              : juce::MouseCursor();
        }

        break;
    }

    return {};
}

// Bounds and text ------------------------------------------------------------------------

juce::Rectangle<float> StyleSheet::getBounds (juce::Rectangle<float> area, PseudoState state) const
{
    // Sizes are read from the stored property alone, while the offsets at the end go through
    // getOptionalLength and so follow a transition.
    auto value = [&] (const char* name, bool useWidth) -> std::optional<float>
    {
        const PropertyKey key (name, state);

        if (! getPropertyValue (key).isValid())
            return std::nullopt;

        return sanitise (ExpressionParser::evaluate (getPropertyValueString (key), { useWidth, area, defaultFontSize }));
    };

    auto r = area;
    auto w = area.getWidth();

    // The minimum is applied last and therefore beats the maximum: width 300, max-width 200 and
    // min-width 250 give 250. The result is still held to the width of the area below.
    if (auto v = value ("width", true)) w = *v;
    if (auto v = value ("max-width", true)) w = juce::jmin (w, *v);
    if (auto v = value ("min-width", true)) w = juce::jmax (w, *v);

    if (state.element == PseudoElementType::None || state.element == PseudoElementType::Before)
        r = r.withWidth (juce::jmax (0.0f, juce::jmin (r.getWidth(), w)));
    else if (state.element == PseudoElementType::After)
    {
        // The "after" box sits at the right edge: 20 wide in an area from 0 to 100, it starts at
        // 80.
        const auto width = juce::jmax (0.0f, juce::jmin (area.getWidth(), w));
        r = r.withX (area.getRight() - width).withWidth (width);
    }

    auto h = r.getHeight();

    if (auto v = value ("height", false)) h = *v;
    if (auto v = value ("max-height", false)) h = juce::jmin (h, *v);
    if (auto v = value ("min-height", false)) h = juce::jmax (h, *v);

    r = r.withHeight (juce::jmax (0.0f, juce::jmin (r.getHeight(), h)));

    // Offsets move the box without resizing it, and they need the final size: with a height of 20
    // in an area 100 high, "bottom: 10" gives y = 70. When both sides of an axis are written,
    // "bottom" beats "top" and "right" beats "left".
    if (auto v = getOptionalLength ({ "top", state }, false, area)) r.setY (area.getY() + *v);
    if (auto v = getOptionalLength ({ "left", state }, true, area)) r.setX (area.getX() + *v);
    if (auto v = getOptionalLength ({ "bottom", state }, false, area)) r.setY (area.getBottom() - *v - r.getHeight());
    if (auto v = getOptionalLength ({ "right", state }, true, area)) r.setX (area.getRight() - *v - r.getWidth());

    return r;
}

juce::String StyleSheet::getText (const juce::String& text, PseudoState state) const
{
    auto result = text;

    // "content" replaces the text before the transform runs, so "uppercase" applies to the
    // replacement as well.
    if (getPropertyValue ({ "content", state }).isValid())
        result = getPropertyValueString ({ "content", state });

    const PropertyKey transform ("text-transform", state);

    if (getPropertyValue (transform).isValid())
    {
        const auto t = getPropertyValueString (transform);

        if (t == "uppercase")
            result = result.toUpperCase();
        else if (t == "lowercase")
            result = result.toLowerCase();
    }

    return result;
}

int StyleSheet::getPositionType (PseudoState state) const
{
    // The result is an index into the "position" keywords. Callers compare it with 2 and 3, so
    // those places in the database must not shift.
    return keywordDatabase != nullptr ? getAsEnum ({ "position", state }, 0) : 0;
}

// Gives the box of a "before" or "after" element. An element without "content" has an empty area,
// so callers need only test its width and height.
juce::Rectangle<float> StyleSheet::getPseudoArea (juce::Rectangle<float> area, int stateFlags, PseudoElementType element) const
{
    if (getPropertyValueString ({ "display", 0, element }) == "none")
        return {};

    for (const auto& p : getProperties (element))
    {
        if (p.name == "content")
            return getBounds (area, PseudoState (stateFlags, element));

        if (p.name == "display")
            return {};
    }

    return {};
}

// Cuts the room taken by the two pseudo-elements off the area. The second is measured in what the
// first leaves: in 0 to 100, a "before" of 20 leaves 20 to 100, and an "after" of 30 then leaves
// 20 to 70.
juce::Rectangle<float> StyleSheet::truncateBeforeAndAfter (juce::Rectangle<float> area, int stateFlags) const
{
    for (auto element : { PseudoElementType::Before, PseudoElementType::After })
    {
        const auto r = getPseudoArea (area, stateFlags, element);

        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || getPositionType (PseudoState (stateFlags, element)) == 2)
            continue;

        const auto g = juce::jmin (area.getWidth(), r.getWidth());

        // Only an element that still touches an edge takes room away. One that an offset has moved
        // off the edge leaves the area as it is.
        if (r.getX() == area.getX())
            area = area.withTrimmedLeft (g);
        else if (r.getRight() == area.getRight())
            area = area.withTrimmedRight (g);
    }

    return area;
}

// Paint -----------------------------------------------------------------------------------

StyleSheet::ColourOrGradient StyleSheet::getColourOrGradient (juce::Rectangle<float>& area, PropertyKey key,
                                                              juce::Colour defaultColour) const
{
    // The area is a reference and comes back resized and moved by "background-size" and
    // "background-position". A caller that needs its rectangle afterwards must pass a copy.
    if (! key.name.endsWith ("color"))
        key = key.withSuffix ("color");

    // A default with all bits 0 means the caller has no colour of its own; only then is the
    // sheet's table of default colours asked.
    if (defaultColour.getARGB() == 0)
        if (const auto it = defaultColours.find (key.name); it != defaultColours.end())
            defaultColour = juce::Colour (it->second);

    const PropertyKey size ("background-size", key.state, key.element);
    const ExpressionParser::Context heightContext { false, area, 16.0f }, widthContext { true, area, 16.0f };

    if (const auto t = getTransitionValue (size); t.active)
    {
        const auto p = (float) t.progress;
        const auto h = (1.0f - p) * ExpressionParser::evaluate (t.startValue, heightContext)
                       + p * ExpressionParser::evaluate (t.endValue, heightContext);
        // One text serves both dimensions and is evaluated once against each: "50%" of 200 by 100
        // gives 100 by 50. In a transition both ends are evaluated and mixed by progress.
        const auto w = (1.0f - p) * ExpressionParser::evaluate (t.startValue, widthContext)
                       + p * ExpressionParser::evaluate (t.endValue, widthContext);
        area = area.withSize (sanitise (w), sanitise (h));
    }
    else if (getPropertyValue (size).isValid())
    {
        const auto v = getPropertyValueString (size);
        const auto h = ExpressionParser::evaluate (v, heightContext);
        const auto w = ExpressionParser::evaluate (v, widthContext);
        area = area.withSize (sanitise (w), sanitise (h));
    }

    const PropertyKey position ("background-position", key.state, key.element);
    // Built after the resize, so percentages refer to the new size: if 200 by 100 has become 100
    // by 50, a position of "10%" moves it by 10 and 5.
    const ExpressionParser::Context posH { false, area, 16.0f }, posW { true, area, 16.0f };

    if (const auto t = getTransitionValue (position); t.active)
    {
        const auto p = (float) t.progress;
        const auto dx = (1.0f - p) * ExpressionParser::evaluate (t.startValue, posW) + p * ExpressionParser::evaluate (t.endValue, posW);
        const auto dy = (1.0f - p) * ExpressionParser::evaluate (t.startValue, posH) + p * ExpressionParser::evaluate (t.endValue, posH);
        area = area.translated (sanitise (dx), sanitise (dy));
    }
    else if (getPropertyValue (position).isValid())
    {
        const auto v = getPropertyValueString (position);
        area = area.translated (sanitise (ExpressionParser::evaluate (v, posW)), sanitise (ExpressionParser::evaluate (v, posH)));
    }

    // Taken once size and position are applied, so gradients are laid out in the final box. The
    // callbacks below hold this copy and not the caller's reference.
    const auto a = area;

    if (const auto t = getTransitionValue (key); t.active)
    {
        TransitionEvaluator<ColourOrGradient> e { this, animator, key.name, t,
                                                  [a, defaultColour] (const juce::String& text) { return readColourText (text, a, defaultColour); },
                                                  interpolateColours,
                                                  [a] (const ColourOrGradient& c) { return colourToText (c, a); } };
        return e.evaluate();
    }

    if (getPropertyValue (key).isValid())
        return readColourText (getPropertyValueString (key), a, defaultColour);

    return { defaultColour, {} };
}

// Without a "transform" the result is the identity, which a caller can apply without a check.
juce::AffineTransform StyleSheet::getTransform (juce::Rectangle<float> area, PseudoState state) const
{
    const PropertyKey key ("transform", state);
    TransformParser::List list;

    if (const auto t = getTransitionValue (key); t.active)
        list = makeTransformEvaluator (*this, key, t, area).evaluate();
    else if (getPropertyValue (key).isValid())
        list = TransformParser (getPropertyValueString (key)).parse (area, 16.0f);
    else
        return {};

    return TransformParser::toTransform (list, area.getCentre());
}

ShadowData::ParameterList StyleSheet::getShadow (juce::Rectangle<float> area, const PropertyKey& key, bool inset) const
{
    if (const auto t = getTransitionValue (key); t.active)
        return makeShadowEvaluator (*this, key, t, area, inset).evaluate();

    if (! getPropertyValue (key).isValid())
        return {};

    // Takes the raw text, because getPropertyValueString would not give the separate tokens of the
    // stored form. Variables are therefore resolved one token at a time below.
    const auto stored = getPropertyValue (key).valueAsString;

    if (stored.startsWithChar ('|'))
    {
        auto pieces = juce::StringArray::fromTokens (stored, "|", "");
        juce::StringArray tokens;

        for (int i = 0; i < pieces.size(); ++i)
        {
            // A token is cut to 127 characters, which bounds the work for each piece.
            auto piece = pieces[i].substring (0, 127);

            // The leading separator and doubled ones leave empty pieces, which are dropped, but an
            // empty last piece is kept: "|2px|red|" yields "2px", "red" and an empty token.
            if (piece.isEmpty() && i != pieces.size() - 1)
                continue;

            if (piece.startsWith ("var(--"))
            {
                juce::String resolved;

                // Without a variable table the reference becomes an empty token instead of
                // reaching the parser unresolved.
                if (varProperties != nullptr)
                    resolveVariableReferences (piece, *varProperties, resolved);

                piece = resolved;
            }

            tokens.add (piece);
        }

        const auto list = ShadowData::parseTokens (tokens);
        // Writing the tokens out as text and parsing them again brings this form to the same
        // area-dependent step as the plain text below.
        return ShadowData::getShadowParameters (ShadowData::parseText (ShadowData::toString (list), area), inset);
    }

    // Text that already contains "p:[" is parsed as it stands; any other is cut to 4096 characters
    // and split into tokens first.
    auto text = getPropertyValueString (key);

    // A variable holds the shadow as written ("2px 3px 4px red"), not in the stored form.
    if (! text.contains ("p:["))
        text = ShadowData::toString (ShadowData::parseTokens (juce::StringArray::fromTokens (text.substring (0, 4096), " ", "()")));

    return ShadowData::getShadowParameters (ShadowData::parseText (text, area), inset);
}

float StyleSheet::getOpacity (int stateFlags) const
{
    const PropertyKey key ("opacity", stateFlags);
    // Measured against 1, so "50%" and "0.5" both mean half opacity.
    auto convert = [] (const juce::String& text) { return ExpressionParser::evaluate (text, { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f }); };

    if (const auto t = getTransitionValue (key); t.active)
        return makeFloatEvaluator (*this, key, t, convert).evaluate();

    if (getPropertyValue (key).isValid())
        return convert (getPropertyValueString (key));

    return 1.0f;
}

juce::Path StyleSheet::getBorderPath (juce::Rectangle<float> area, PseudoState state) const
{
    auto radius = [&] (const char* name) { return juce::jmax (0.0f, getPixelValue (area, { name, state }, 0.0f)); };
    // The order top left, top right, bottom left, bottom right is that of the corner flags passed
    // to addRoundedRectangle below.
    const float radii[] = { radius ("border-top-left-radius"), radius ("border-top-right-radius"),
                            radius ("border-bottom-left-radius"), radius ("border-bottom-right-radius") };

    juce::Path p;
    const auto image = getPropertyValueString ({ "background-image", state });

    // Path data is base64 text; "none" and other words are no path and leave the box as it is.
    if (image.isNotEmpty() && ! image.startsWith ("linear-gradient") && ! image.startsWith ("url") && image != "none"
        && image.containsChar ('.'))
    {
        // Path data that cannot be read is no error for the caller: control falls through to the
        // ordinary box.
        if (path_data::readBase64 (image, path_data::maxIconBytes, p).wasOk())
        {
            const auto b = p.getBounds();

            // Scaling divides by the size of the path, so an empty path, or an area without a
            // finite positive size, skips it. Proportions are kept: a path of 10 by 20 in 100 by
            // 100 becomes 50 by 100, centred.
            if (area.isFinite() && area.getWidth() > 0.0f && area.getHeight() > 0.0f && ! b.isEmpty())
                p.applyTransform (p.getTransformToScaleToFit (area, true, juce::Justification::centred));

            return p;
        }
    }

    // JUCE's rounded rectangle has one corner size and a switch for each corner. Radii of 8, 8, 0
    // and 0 round the top corners by 8 and leave the bottom ones square; unequal radii above 0 all
    // take the largest.
    const auto maxRadius = juce::jmax (0.0f, radii[0], radii[1], juce::jmax (radii[2], radii[3]));

    if (maxRadius <= 0.0f)
        p.addRectangle (area);
    else if (radii[0] == radii[1] && radii[1] == radii[2] && radii[2] == radii[3])
        p.addRoundedRectangle (area, radii[0]);
    else
        p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), maxRadius, maxRadius,
                               radii[0] > 0.0f, radii[1] > 0.0f, radii[2] > 0.0f, radii[3] > 0.0f);

    return p;
}

BorderData StyleSheet::getBorderData (juce::Rectangle<float> area, PseudoState state) const
{
    const auto& list = getProperties (state.element);

    // A sheet with no property that names a border side gets an empty BorderData before any length
    // or colour is evaluated.
    if (std::none_of (list.begin(), list.end(), [] (const Property& p) { return BorderData::getSideIndex (p.name) < 4; }))
        return {};

    const auto width = getPixelValue (area, { "border-width", state }, 0.0f);
    // getColourOrGradient may resize and move the rectangle it is given, so it works on a copy and
    // the area stays intact for the sides.
    auto colourArea = area;
    BorderData data (area, width, getColourOrGradient (colourArea, { "border-color", state }, {}));

    static const char* const widthNames[] = { "border-top-width", "border-left-width", "border-right-width", "border-bottom-width" };
    static const char* const colourNames[] = { "border-top-color", "border-left-color", "border-right-color", "border-bottom-color" };

    for (auto* name : widthNames)
    {
        const auto side = BorderData::getSideIndex (name);
        const PropertyKey key (name, state);
        // Percentages measure the area's width for sides 1 and 3 and its height for the other two.
        const ExpressionParser::Context context { side == 1 || side == 3, area, defaultFontSize };
        auto convert = [context] (const juce::String& text) { return sanitise (ExpressionParser::evaluate (text, context)); };

        // A side with neither a transition nor a value of its own keeps the common "border-width"
        // given to the constructor.
        if (const auto t = getTransitionValue (key); t.active)
            data.setSideWidth (side, makeFloatEvaluator (*this, key, t, convert).evaluate());
        else if (getPropertyValue (key).isValid())
            data.setSideWidth (side, convert (getPropertyValueString (key)));
    }

    for (auto* name : colourNames)
    {
        // A fresh copy for each side, or the background size and position would be applied again
        // on top of the previous side's result. The common border colour is the fallback.
        auto a = area;
        data.setSideColour (BorderData::getSideIndex (name), getColourOrGradient (a, { name, state }, data.colour));
    }

    return data;
}

} // namespace quor::simple_css
