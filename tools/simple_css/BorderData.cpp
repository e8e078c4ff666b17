/*
 * Works out and fills the four border strips of a rectangle. The constructor gives each side the
 * same width and paint, the setters then override single sides and record whether anything
 * deviated, and draw() turns each strip into a trapezoid. Side numbers run 0 top, 1 left, 2
 * bottom, 3 right throughout, and getSideIndex() maps property names onto them.
 */
#include "tools/simple_css/BorderData.h"

namespace quor::simple_css
{

namespace
{
bool sameGradient (const juce::ColourGradient& a, const juce::ColourGradient& b)
{
    // The equal stop counts checked here let the loop below index both gradients with one counter.
    if (a.point1 != b.point1 || a.point2 != b.point2 || a.isRadial != b.isRadial || a.getNumColours() != b.getNumColours())
        return false;

    for (int i = 0; i < a.getNumColours(); ++i)
        if (a.getColour (i) != b.getColour (i) || a.getColourPosition (i) != b.getColourPosition (i))
            return false;

    return true;
}
} // namespace

BorderData::BorderData (juce::Rectangle<float> area, float w, const ColourOrGradient& c)
    : totalArea (area), width (w), colour (c.first), gradient (c.second)
{
    for (int i = 0; i < 4; ++i)
        sides[(size_t) i] = { getStrip (area, i, w), c.first, c.second };
}

int BorderData::getSideIndex (const juce::String& name)
{
    if (! name.startsWith ("border-"))
        return 4;

    // Seven is the length of "border-": "border-top-width" leaves "top-width" and gives 0, while
    // "border-radius" leaves "radius", matches no side and gives 4.
    const auto rest = name.substring (7);

    if (rest.startsWith ("top")) return 0;
    if (rest.startsWith ("left")) return 1;
    if (rest.startsWith ("right")) return 3;
    if (rest.startsWith ("bottom")) return 2;
    return 4;
}

juce::Rectangle<float> BorderData::getStrip (juce::Rectangle<float> t, int side, float w)
{
    // A NaN or infinite width would spread into the strip's coordinates, so it counts as 0, as
    // does a negative one.
    w = std::isfinite (w) ? juce::jmax (0.0f, w) : 0.0f;
    // A strip never grows past the area: in a 100 x 10 area a width of 20 gives a top strip 10
    // high and a left strip 20 wide.
    const auto h = juce::jmin (t.getHeight(), w);
    const auto v = juce::jmin (t.getWidth(), w);

    switch (side)
    {
        case 0: return { t.getX(), t.getY(), t.getWidth(), h };
        case 1: return { t.getX(), t.getY(), v, t.getHeight() };
        case 2: return { t.getX(), t.getBottom() - h, t.getWidth(), h };
        case 3: return { t.getRight() - v, t.getY(), v, t.getHeight() };
        default: return {};
    }
}

void BorderData::setSideWidth (int side, float w)
{
    // Ignores the 4 that getSideIndex() returns for other names, which would index past the array.
    if (! juce::isPositiveAndBelow (side, 4))
        return;

    sides[(size_t) side].area = getStrip (totalArea, side, w);

    // Compares with the common width from the constructor, with a small tolerance for rounding.
    // The flag is only ever raised, so setting a side back does not clear it.
    if (std::abs (w - width) > 0.001f)
        hasDifferentSides = true;
}

void BorderData::setSideColour (int side, const ColourOrGradient& c)
{
    if (! juce::isPositiveAndBelow (side, 4))
        return;

    auto& s = sides[(size_t) side];

    // Has to run before the assignments below, which overwrite the values it compares with.
    if (s.colour != c.first || ! sameGradient (s.gradient, c.second))
        hasDifferentSides = true;

    s.colour = c.first;
    s.gradient = c.second;
}

void BorderData::draw (juce::Graphics& g) const
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& s = sides[(size_t) i];

        if (s.colour.getAlpha() == 0 && s.gradient.getNumColours() == 0)
            continue;

        const auto x = s.area.getX(), y = s.area.getY(), w = s.area.getWidth(), h = s.area.getHeight();
        juce::Point<float> p[4];

        switch (i)
        {
            // The inner edge is shortened by the strip's own thickness at both ends: a top strip
            // at 0, 0 of 100 x 4 runs from (0, 0) and (100, 0) to (96, 4) and (4, 4). With equal
            // widths the slanted ends of neighbouring sides coincide.
            case 0: p[0] = { x, y }; p[1] = { x + w, y }; p[2] = { x + w - h, y + h }; p[3] = { x + h, y + h }; break;
            case 1: p[0] = { x, y }; p[1] = { x + w, y + w }; p[2] = { x + w, y + h - w }; p[3] = { x, y + h }; break;
            case 2: p[0] = { x, y + h }; p[1] = { x + h, y }; p[2] = { x + w - h, y }; p[3] = { x + w, y + h }; break;
            default: p[0] = { x + w, y }; p[1] = { x + w, y + h }; p[2] = { x, y + h - w }; p[3] = { x, y + w }; break;
        }

        juce::Path path;
        path.startNewSubPath (p[0]);

        for (int k = 1; k < 4; ++k)
            path.lineTo (p[k]);

        path.closeSubPath();

        // A gradient with stops wins over the plain colour.
        if (s.gradient.getNumColours() > 0)
            g.setGradientFill (s.gradient);
        else
            g.setColour (s.colour);

        g.fillPath (path);
    }
}

} // namespace quor::simple_css
