/*
 * Turns shadow declarations into a compact text form and back into numbers that can be drawn and
 * blended. parseTokens collects the lengths as strings in values, and toString writes those
 * strings. parseText reads the text again but fills the integer fields and leaves values empty, so
 * its result has no lengths for toString to write. shadowParametersToString therefore rebuilds
 * values from the numbers before it calls toString.
 */
#include "tools/simple_css/ShadowData.h"

#include "tools/simple_css/Colours.h"
#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/ValueTypes.h"

#include <cmath>

namespace quor::simple_css
{

namespace
{
// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4. The
// limit keeps the cast to int in range, and NaN or infinity gives 0.
int roundEven (double v)
{
    const auto r = std::nearbyint (v);
    return std::isfinite (r) ? (int) juce::jlimit (-1.0e9, 1.0e9, r) : 0;
}

// Computed in double so that large ints stay exact until rounding. From 0 to 10 at alpha 0.25 is
// 2.5, which rounds to 2.
int blendInt (int a, int b, float alpha)
{
    return roundEven ((double) a * (1.0 - (double) alpha) + (double) b * (double) alpha);
}

// Leading zeros are not written, so 0x00ff0000 becomes "ff0000". readHex copes because it shifts
// in however many digits it finds.
juce::String hexColour (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb);
}

juce::uint32 readHex (const juce::String& text)
{
    juce::uint32 v = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto d = juce::CharacterFunctions::getHexDigitValue (*p); d >= 0)
            v = (v << 4) | (juce::uint32) d;

    return v;
}
} // namespace

ShadowData::List ShadowData::parseTokens (const juce::StringArray& tokens)
{
    List result;
    ShadowData c;

    // Pads to the four lengths that parseText expects: "2px 2px" becomes "2px 2px 0px 0px".
    // Without clear() the values, colour and inset flag would carry over into the next entry.
    auto finish = [&]
    {
        if (c.started)
        {
            while (c.values.size() < 3)
                c.values.add ("0px");

            if (c.values.size() < 4)
                c.values.add ("0px");
        }

        result.push_back (c);
        c.clear();
    };

    for (auto t : tokens)
    {
        // A comma may sit at either end of a token. A lone "," is empty once it is cut here, so
        // the test for a trailing comma does not close a second entry.
        if (t.startsWithChar (','))
        {
            t = t.substring (1);
            finish();
        }

        const auto finishAfter = t.endsWithChar (',');

        if (finishAfter)
            t = t.dropLastCharacters (1);

        if (t == "inset")
            c.inset = true;

        const auto type = getValueType (t);

        if (type == ValueType::Colour)
            c.colour = parseColour (t).getARGB();
        else if (type == ValueType::Size || type == ValueType::Number)
            c.values.add (t);

        c.started = true;

        if (finishAfter)
            finish();
    }

    finish();
    return result;
}

juce::String ShadowData::toString (const List& shadows)
{
    // A stream: appending to a juce::String copies it each time, quadratic in a long list.
    juce::MemoryOutputStream s;

    for (const auto& d : shadows)
    {
        s << "t:" << (d.inset ? "inset;" : "outer;") << "c:" << hexColour (d.colour) << ";p:[ ";

        for (const auto& v : d.values)
            s << v << " ";

        s << "]|";
    }

    return s.toString();
}

ShadowData::List ShadowData::parseText (const juce::String& text, juce::Rectangle<float> area)
{
    if (text == "none")
        return {};

    List result;
    const auto parts = juce::StringArray::fromTokens (text, "|", "");

    ExpressionParser::Context context { false, area, 16.0f };

    // Empty parts are passed over here: removing them from the array one by one would move
    // the rest each time, quadratic in a long list.
    for (const auto& part : parts)
    {
        // toString ends each entry with "|", so splitting its text leaves an empty last part.
        if (part.isEmpty() || part.startsWith ("none"))
            continue;

        const auto pieces = juce::StringArray::fromTokens (part, ";", "");
        ShadowData d;
        d.inset = pieces[0].contains ("inset");
        d.colour = readHex (pieces[1].trim().substring (2));

        // Splitting "[ 2px 2px 4px 0px ]" at the spaces puts the bracket at index 0 and the
        // lengths at 1 to 4. An index past the end reads as an empty string and counts as 0.
        const auto numbers = juce::StringArray::fromTokens (pieces[2].substring (2), " ", "");
        auto number = [&] (int i) { return numbers[i].isEmpty() ? 0 : roundEven (ExpressionParser::evaluate (numbers[i], context)); };

        d.offsetX = number (1);
        d.offsetY = number (2);
        d.blur = number (3);
        d.spread = number (4);
        result.push_back (d);
    }

    return result;
}

blur::ShadowParameters ShadowData::toShadowParameters() const
{
    blur::ShadowParameters p;
    p.colour = juce::Colour (colour);
    p.radius = blur;
    p.offset = { offsetX, offsetY };
    p.spread = spread;
    p.inner = inset;
    return p;
}

ShadowData::ParameterList ShadowData::getShadowParameters (const List& shadows, bool insetFlag)
{
    ParameterList list;

    for (const auto& s : shadows)
        if (s.inset == insetFlag)
            list.push_back (s.toShadowParameters());

    return list;
}

// Blends the drawing fields only; values and started keep their defaults. When just one of the two
// is inset, the result is inset for the whole blend, even at alpha 0.
ShadowData ShadowData::interpolate (const ShadowData& other, float alpha) const
{
    ShadowData d;
    d.inset = inset || other.inset;
    d.offsetX = blendInt (offsetX, other.offsetX, alpha);
    d.offsetY = blendInt (offsetY, other.offsetY, alpha);
    d.blur = blendInt (blur, other.blur, alpha);
    d.spread = blendInt (spread, other.spread, alpha);
    d.colour = juce::Colour (colour).interpolatedWith (juce::Colour (other.colour), alpha).getARGB();
    return d;
}

ShadowData::ParameterList interpolateShadowParameters (const ShadowData::ParameterList& a,
                                                       const ShadowData::ParameterList& b, float alpha)
{
    if (a.size() != b.size() || a.empty())
        return {};

    ShadowData::ParameterList result;

    for (size_t i = 0; i < a.size(); ++i)
    {
        blur::ShadowParameters p;
        p.inner = a[i].inner || b[i].inner;
        p.radius = blendInt (a[i].radius, b[i].radius, alpha);
        p.offset = { blendInt (a[i].offset.x, b[i].offset.x, alpha), blendInt (a[i].offset.y, b[i].offset.y, alpha) };
        p.spread = blendInt (a[i].spread, b[i].spread, alpha);
        p.colour = a[i].colour.interpolatedWith (b[i].colour, alpha);
        result.push_back (p);
    }

    return result;
}

juce::String shadowParametersToString (const ShadowData::ParameterList& list)
{
    ShadowData::List shadows;

    for (const auto& p : list)
    {
        ShadowData d;
        d.inset = p.inner;
        d.colour = p.colour.getARGB();
        // The order must be the one parseText reads: x, y, blur, spread. The numbers carry no
        // unit.
        d.values = { juce::String (p.offset.x), juce::String (p.offset.y), juce::String (p.radius), juce::String (p.spread) };
        shadows.push_back (d);
    }

    return ShadowData::toString (shadows);
}

} // namespace quor::simple_css
