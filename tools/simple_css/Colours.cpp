/*
 * Converts between CSS text and JUCE colours and linear gradients. parseColour() chooses between
 * hexadecimal, function and named notation, and parseGradient() calls it for each stop after
 * splitting the arguments at commas outside parentheses. gradientToString() goes the other way,
 * recovering a direction from the two end points. Nothing here reports an error: text that names
 * no colour ends up as transparent black, and callers that need to tell the difference use the
 * flag of getNamedColour(). No function keeps state between calls.
 */
#include "tools/simple_css/Colours.h"

#include "tools/text/ParserTextCheck.h"

namespace quor::simple_css
{

namespace
{
struct NamedColour
{
    const char* name;
    // Alpha sits in the top byte, then red, green and blue, which is the order juce::Colour takes.
    juce::uint32 argb;
};

// The sixteen basic colours, then every CSS named colour in alphabetical order, with
// "transparent" placed between "steelblue" and "tan".
constexpr NamedColour namedColours[] = {
    { "black", 0xff000000 }, { "silver", 0xffc0c0c0 }, { "gray", 0xff808080 }, { "white", 0xffffffff },
    { "maroon", 0xff800000 }, { "red", 0xffff0000 }, { "purple", 0xff800080 }, { "fuchsia", 0xffff00ff },
    { "green", 0xff008000 }, { "lime", 0xff00ff00 }, { "olive", 0xff808000 }, { "yellow", 0xffffff00 },
    { "navy", 0xff000080 }, { "blue", 0xff0000ff }, { "teal", 0xff008080 }, { "aqua", 0xff00ffff },

    { "aliceblue", 0xfff0f8ff }, { "antiquewhite", 0xfffaebd7 }, { "aqua", 0xff00ffff }, { "aquamarine", 0xff7fffd4 },
    { "azure", 0xfff0ffff }, { "beige", 0xfff5f5dc }, { "bisque", 0xffffe4c4 }, { "black", 0xff000000 },
    { "blanchedalmond", 0xffffebcd }, { "blue", 0xff0000ff }, { "blueviolet", 0xff8a2be2 }, { "brown", 0xffa52a2a },
    { "burlywood", 0xffdeb887 }, { "cadetblue", 0xff5f9ea0 }, { "chartreuse", 0xff7fff00 }, { "chocolate", 0xffd2691e },
    { "coral", 0xffff7f50 }, { "cornflowerblue", 0xff6495ed }, { "cornsilk", 0xfffff8dc }, { "crimson", 0xffdc143c },
    { "cyan", 0xff00ffff }, { "darkblue", 0xff00008b }, { "darkcyan", 0xff008b8b }, { "darkgoldenrod", 0xffb8860b },
    { "darkgray", 0xffa9a9a9 }, { "darkgreen", 0xff006400 }, { "darkgrey", 0xffa9a9a9 }, { "darkkhaki", 0xffbdb76b },
    { "darkmagenta", 0xff8b008b }, { "darkolivegreen", 0xff556b2f }, { "darkorange", 0xffff8c00 }, { "darkorchid", 0xff9932cc },
    { "darkred", 0xff8b0000 }, { "darksalmon", 0xffe9967a }, { "darkseagreen", 0xff8fbc8f }, { "darkslateblue", 0xff483d8b },
    { "darkslategray", 0xff2f4f4f }, { "darkslategrey", 0xff2f4f4f }, { "darkturquoise", 0xff00ced1 }, { "darkviolet", 0xff9400d3 },
    { "deeppink", 0xffff1493 }, { "deepskyblue", 0xff00bfff }, { "dimgray", 0xff696969 }, { "dimgrey", 0xff696969 },
    { "dodgerblue", 0xff1e90ff }, { "firebrick", 0xffb22222 }, { "floralwhite", 0xfffffaf0 }, { "forestgreen", 0xff228b22 },
    { "fuchsia", 0xffff00ff }, { "gainsboro", 0xffdcdcdc }, { "ghostwhite", 0xfff8f8ff }, { "gold", 0xffffd700 },
    { "goldenrod", 0xffdaa520 }, { "gray", 0xff808080 }, { "green", 0xff008000 }, { "greenyellow", 0xffadff2f },
    { "grey", 0xff808080 }, { "honeydew", 0xfff0fff0 }, { "hotpink", 0xffff69b4 }, { "indianred", 0xffcd5c5c },
    { "indigo", 0xff4b0082 }, { "ivory", 0xfffffff0 }, { "khaki", 0xfff0e68c }, { "lavender", 0xffe6e6fa },
    { "lavenderblush", 0xfffff0f5 }, { "lawngreen", 0xff7cfc00 }, { "lemonchiffon", 0xfffffacd }, { "lightblue", 0xffadd8e6 },
    { "lightcoral", 0xfff08080 }, { "lightcyan", 0xffe0ffff }, { "lightgoldenrodyellow", 0xfffafad2 }, { "lightgray", 0xffd3d3d3 },
    { "lightgreen", 0xff90ee90 }, { "lightgrey", 0xffd3d3d3 }, { "lightpink", 0xffffb6c1 }, { "lightsalmon", 0xffffa07a },
    { "lightseagreen", 0xff20b2aa }, { "lightskyblue", 0xff87cefa }, { "lightslategray", 0xff778899 }, { "lightslategrey", 0xff778899 },
    { "lightsteelblue", 0xffb0c4de }, { "lightyellow", 0xffffffe0 }, { "lime", 0xff00ff00 }, { "limegreen", 0xff32cd32 },
    { "linen", 0xfffaf0e6 }, { "magenta", 0xffff00ff }, { "maroon", 0xff800000 }, { "mediumaquamarine", 0xff66cdaa },
    { "mediumblue", 0xff0000cd }, { "mediumorchid", 0xffba55d3 }, { "mediumpurple", 0xff9370db }, { "mediumseagreen", 0xff3cb371 },
    { "mediumslateblue", 0xff7b68ee }, { "mediumspringgreen", 0xff00fa9a }, { "mediumturquoise", 0xff48d1cc }, { "mediumvioletred", 0xffc71585 },
    { "midnightblue", 0xff191970 }, { "mintcream", 0xfff5fffa }, { "mistyrose", 0xffffe4e1 }, { "moccasin", 0xffffe4b5 },
    { "navajowhite", 0xffffdead }, { "navy", 0xff000080 }, { "oldlace", 0xfffdf5e6 }, { "olive", 0xff808000 },
    { "olivedrab", 0xff6b8e23 }, { "orange", 0xffffa500 }, { "orangered", 0xffff4500 }, { "orchid", 0xffda70d6 },
    { "palegoldenrod", 0xffeee8aa }, { "palegreen", 0xff98fb98 }, { "paleturquoise", 0xffafeeee }, { "palevioletred", 0xffdb7093 },
    { "papayawhip", 0xffffefd5 }, { "peachpuff", 0xffffdab9 }, { "peru", 0xffcd853f }, { "pink", 0xffffc0cb },
    { "plum", 0xffdda0dd }, { "powderblue", 0xffb0e0e6 }, { "purple", 0xff800080 }, { "rebeccapurple", 0xff663399 },
    { "red", 0xffff0000 }, { "rosybrown", 0xffbc8f8f }, { "royalblue", 0xff4169e1 }, { "saddlebrown", 0xff8b4513 },
    { "salmon", 0xfffa8072 }, { "sandybrown", 0xfff4a460 }, { "seagreen", 0xff2e8b57 }, { "seashell", 0xfffff5ee },
    { "sienna", 0xffa0522d }, { "silver", 0xffc0c0c0 }, { "skyblue", 0xff87ceeb }, { "slateblue", 0xff6a5acd },
    { "slategray", 0xff708090 }, { "slategrey", 0xff708090 }, { "snow", 0xfffffafa }, { "springgreen", 0xff00ff7f },
    { "steelblue", 0xff4682b4 }, { "transparent", 0x00000000 }, { "tan", 0xffd2b48c }, { "teal", 0xff008080 },
    { "thistle", 0xffd8bfd8 }, { "tomato", 0xffff6347 }, { "turquoise", 0xff40e0d0 }, { "violet", 0xffee82ee },
    { "wheat", 0xfff5deb3 }, { "white", 0xffffffff }, { "whitesmoke", 0xfff5f5f5 }, { "yellow", 0xffffff00 },
    { "yellowgreen", 0xff9acd32 },
};

// Characters that are not hexadecimal digits are skipped instead of ending the number. Each digit
// shifts the value up by four bits, so with more than eight digits only the last eight remain.
juce::uint32 readHexDigits (const juce::String& text)
{
    juce::uint32 v = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto d = juce::CharacterFunctions::getHexDigitValue (*p);

        if (d >= 0)
            v = (v << 4) | (juce::uint32) d;
    }

    return v;
}

// Reads the comma-separated values between the first "(" and the next ")". Without a bracket there
// are no values, so the channels are 0 and the alpha stays 255.
juce::Colour parseFunctionColour (const juce::String& text)
{
    const auto inner = text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);

    juce::StringArray parts;
    parts.addTokens (inner, ",", "\"'");
    parts.trim();

    // A missing channel counts as 0, and only the leading integer of a value is used.
    auto channel = [&] (int i) { return i < parts.size() ? parts[i].getIntValue() : 0; };

    auto alpha = 255;

    if (parts.size() >= 4)
    {
        // Alpha is written as a fraction: 0.5 gives 127.5, which rounds to the even 128 in the
        // default rounding mode. The finite check comes before the cast because converting NaN or
        // infinity to int is undefined; such a value becomes 0.
        const auto a = std::nearbyint (parser_text::readNumber (parts[3]) * 255.0);
        alpha = std::isfinite (a) ? (int) juce::jlimit (0.0, 255.0, a) : 0;
    }

    if (text.startsWith ("hsl"))
        return juce::Colour::fromHSL ((float) channel (0) / 255.0f, (float) channel (1) / 255.0f,
                                      (float) channel (2) / 255.0f, (float) alpha / 255.0f);

    // Channels out of range are clamped rather than wrapped (300 reads as 255, not 44).
    auto clamped = [&] (int i) { return (juce::uint8) juce::jlimit (0, 255, channel (i)); };
    return juce::Colour (clamped (0), clamped (1), clamped (2), (juce::uint8) alpha);
}

// Since y grows downwards, a positive angle in radians turns clockwise on screen: (0, -1) about
// the origin by a quarter turn goes to (1, 0), from the top to the right.
juce::Point<float> rotateAbout (juce::Point<float> p, juce::Point<float> c, double theta)
{
    const auto dx = (double) (p.x - c.x), dy = (double) (p.y - c.y);
    return { (float) (c.x + dx * std::cos (theta) - dy * std::sin (theta)),
             (float) (c.y + dx * std::sin (theta) + dy * std::cos (theta)) };
}
} // namespace

// Cuts the text at each delimiter that is not inside brackets and trims the parts: "rgb(1,2,3) 0%,
// red" split at commas gives "rgb(1,2,3) 0%" and "red". Empty parts are kept, so the result has
// one part more than there are delimiters outside brackets, and empty text gives one empty part.
juce::StringArray splitOutsideParentheses (const juce::String& text, juce::juce_wchar delimiter)
{
    juce::StringArray parts;
    int depth = 0;
    auto partStart = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // The depth is updated before the delimiter test, so a comma right after a closing bracket
        // splits. A stray ")" cannot push the depth below 0, which would stop later splits.
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = juce::jmax (0, depth - 1);

        if (c == delimiter && depth == 0)
        {
            parts.add (juce::String (partStart, p).trim());
            partStart = p + 1;
        }
    }

    parts.add (juce::String (partStart).trim());
    return parts;
}

int getNumNamedColours() { return (int) std::size (namedColours); }

// Walks the table as it stands, so the sixteen basic names come up twice, with equal values. An
// index out of range gives an empty name and transparent black.
std::pair<juce::String, juce::Colour> getNamedColourEntry (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumNamedColours()))
        return {};

    return { namedColours[index].name, juce::Colour (namedColours[index].argb) };
}

// The comparison is exact and case-sensitive, and the first match wins. The flag separates
// "transparent", which is found with the value 0, from an unknown name, which gives the same
// colour with false.
std::pair<bool, juce::Colour> getNamedColour (const juce::String& name)
{
    for (const auto& c : namedColours)
        if (name == c.name)
            return { true, juce::Colour (c.argb) };

    return { false, juce::Colour() };
}

juce::Colour parseColour (const juce::String& text)
{
    if (text.startsWithChar ('#'))
    {
        // The FF in front supplies the alpha when the text has none. "#f80" is doubled to ff8800
        // and reads as 0xffff8800. Eight digits push the FF out at the top, so "#80ff0000" is read
        // alpha first, the order gradientToString() writes.
        juce::String hex ("0xFF");

        if (text.length() == 4)
            for (int i = 1; i < 4; ++i)
                hex << juce::String::charToString (text[i]) << juce::String::charToString (text[i]);
        else
            hex << text.substring (1);

        // "0x" contributes nothing: only hexadecimal digits shift into the value.
        return juce::Colour (readHexDigits (hex.substring (2)));
    }

    if (text.startsWith ("rgb") || text.startsWith ("hsl"))
        return parseFunctionColour (text);

    // The found flag is dropped here, so an unknown name is simply transparent black.
    return getNamedColour (text).second;
}

// Builds a linear gradient across the area from the text between the brackets of a gradient
// function. An optional first argument sets the direction, and the remaining ones are colour stops
// with or without percentages. The result has at least two stops, whatever the input.
juce::ColourGradient parseGradient (juce::Rectangle<float> area, const juce::String& arguments)
{
    // Blank text has to be caught here because the splitter would return one empty part, which
    // would then count as a stop. Reading parts[0] of an empty StringArray is allowed and gives an
    // empty string.
    const auto parts = arguments.trim().isEmpty() ? juce::StringArray() : splitOutsideParentheses (arguments, ',');
    const auto p0 = parts[0];

    const auto L = area.getX(), T = area.getY(), R = area.getRight(), B = area.getBottom();
    // With no direction given, the gradient runs from top to bottom and the first argument is
    // already a stop, hence firstStop 0.
    juce::Point<float> start (L, T), end (L, B);
    int firstStop = 0;

    if (p0.startsWith ("to "))
    {
        const auto rest = p0.substring (3);
        // One bit per side makes the order of the words irrelevant: "to top right" and "to right
        // top" both give 1 + 8 = 9 and run from the bottom left to the top right corner.
        const int mask = (rest.contains ("top") ? 1 : 0) | (rest.contains ("left") ? 2 : 0)
                       | (rest.contains ("bottom") ? 4 : 0) | (rest.contains ("right") ? 8 : 0);

        switch (mask)
        {
            case 2: start = { R, T }; end = { L, T }; break;
            case 8: start = { L, T }; end = { R, T }; break;
            case 1: start = { L, B }; end = { L, T }; break;
            case 4: start = { L, T }; end = { L, B }; break;
            case 1 | 2: start = { R, B }; end = { L, T }; break;
            case 1 | 8: start = { L, B }; end = { R, T }; break;
            case 4 | 2: start = { R, T }; end = { L, B }; break;
            case 4 | 8: start = { L, T }; end = { R, B }; break;
            default: start = {}; end = {}; break;
        }

        firstStop = 1;
    }
    else if (p0.endsWith ("deg"))
    {
        // The line is as long as the longer side of the area, whatever the angle.
        const auto m = juce::jmax (area.getWidth(), area.getHeight());
        const auto centre = area.getCentre();
        // The start point is placed above the centre, so half a turn is added to make 0deg point
        // upwards. For 90deg in a 100 x 40 area at the origin, the line runs from about (0, 20) to
        // (100, 20). The angle is read as an integer, so a fraction of a degree is dropped.
        const auto theta = p0.getIntValue() * juce::MathConstants<double>::pi / 180.0 + juce::MathConstants<double>::pi;
        start = rotateAbout ({ centre.x, centre.y - m / 2.0f }, centre, theta);
        end = rotateAbout ({ centre.x, centre.y + m / 2.0f }, centre, theta);
        firstStop = 1;
    }

    juce::ColourGradient gradient;
    gradient.point1 = start;
    gradient.point2 = end;
    gradient.isRadial = false;

    const auto numStops = parts.size() - firstStop;
    // Declared outside the loop because the filling step at the end reuses the colour of the last
    // stop.
    juce::Colour c;

    for (int i = firstStop; i < parts.size(); ++i)
    {
        // Splitting outside brackets keeps "rgb(1, 2, 3) 50%" as two pieces, the colour and its
        // position.
        const auto pieces = splitOutsideParentheses (parts[i], ' ');

        if (pieces.size() >= 2)
        {
            c = parseColour (pieces[0]);

            // The first stop's colour is also put at 0, so that "red 20%" starts solid red instead
            // of leaving the start of the gradient without a colour.
            if (gradient.getNumColours() == 0)
                gradient.addColour (0.0, c);

            // Several positions repeat the colour and make a flat band: "blue 10% 30%" adds blue
            // at 0.1 and at 0.3.
            for (int k = 1; k < pieces.size(); ++k)
                gradient.addColour (juce::jlimit (0.0, 1.0, pieces[k].getIntValue() / 100.0), c);
        }
        else
        {
            c = parseColour (parts[i]);
            // Stops without a position are spread by their index: three of them land at 0, 0.5 and
            // 1. A single stop would divide by 0, so the divisor is at least 1 and the stop lands
            // at 0.
            auto pos = (double) (i - firstStop) / (double) juce::jmax (numStops - 1, 1);
            pos = std::isnormal (pos) ? juce::jlimit (0.0, 1.0, pos) : 0.0;
            gradient.addColour (pos, c);
        }
    }

    // A lone "red" becomes red at both ends, and no stops at all become two transparent ones.
    while (gradient.getNumColours() < 2)
        gradient.addColour (1.0, c);

    return gradient;
}

// Writes the direction and the colour of each stop. The stop positions are not part of the text,
// so parsing it again spreads the colours evenly.
juce::String gradientToString (juce::Rectangle<float> area, const juce::ColourGradient& g)
{
    const auto L = area.getX(), T = area.getY(), R = area.getRight(), B = area.getBottom();
    const juce::Point<float> lt (L, T), rt (R, T), lb (L, B), rb (R, B);
    const auto s = g.point1, e = g.point2;

    juce::String direction;

    // The end corner is looked up first, then the start corner decides between an edge and a
    // diagonal: from the bottom right to the top left gives "to left top". Exact comparison works
    // for lines that parseGradient() laid on the corners of the same area. Any other end point is
    // written as an angle in whole degrees, with 0 upwards and 90 to the right as in
    // parseGradient(); leftward lines come out negative, such as -90deg.
    if (e == lt)
        direction = s == lb ? "to top" : s == rb ? "to left top" : "to left";
    else if (e == rt)
        direction = s == lt ? "to right" : s == lb ? "to right top" : "to top";
    else if (e == lb)
        direction = s == lt ? "to bottom" : s == rt ? "to left bottom" : s == rb ? "to left" : "to bottom";
    else if (e == rb)
        direction = s == lt ? "to right bottom" : s == rt ? "to bottom" : "to right";
    else
        direction = juce::String (juce::roundToInt (std::atan2 ((double) (e.x - s.x), (double) (s.y - e.y)) * 57.295776)) + "deg";

    juce::String text ("linear-gradient(");
    text << direction;

    // The value is written as ARGB in hexadecimal: opaque red becomes "#ffff0000", which
    // parseColour() reads back as the same colour.
    for (int i = 0; i < g.getNumColours(); ++i)
        text << ", #" << juce::String::toHexString ((int) g.getColourAtPosition (g.getColourPosition (i)).getARGB());

    return text + ")";
}

} // namespace quor::simple_css
