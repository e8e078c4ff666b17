/*
 * Computes script colours as 32-bit ARGB numbers. Functions that take a colour read it with
 * colourFromVar, work on a juce::Colour and, toVec4 apart, return the packed bits as a signed int.
 * Opaque results are therefore negative, but colourFromVar restores the same bits, so calls can be
 * chained. The hue, saturation and brightness functions share one path: getHSB splits the colour,
 * one part is replaced or scaled, and rebuild joins the parts again. The constructor fills the
 * constants from the names table and registers the functions under their script names.
 */
#include "scripting/api_objects/ScriptingApiColours.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingApi
{

// The count 139 also stands in the header's declaration and in the constructor's ApiClass
// argument; adding or removing a name means changing all three.
const char* const Colours::names[139] = {
    "transparentBlack", "transparentWhite", "aliceblue", "antiquewhite", "aqua", "aquamarine",
    "azure", "beige", "bisque", "black", "blanchedalmond", "blue",
    "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse", "chocolate",
    "coral", "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue",
    "darkcyan", "darkgoldenrod", "darkgrey", "darkgreen", "darkkhaki", "darkmagenta",
    "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen",
    "darkslateblue", "darkslategrey", "darkturquoise", "darkviolet", "deeppink", "deepskyblue",
    "dimgrey", "dodgerblue", "firebrick", "floralwhite", "forestgreen", "fuchsia",
    "gainsboro", "gold", "goldenrod", "grey", "green", "greenyellow",
    "honeydew", "hotpink", "indianred", "indigo", "ivory", "khaki",
    "lavender", "lavenderblush", "lemonchiffon", "lightblue", "lightcoral", "lightcyan",
    "lightgoldenrodyellow", "lightgreen", "lightgrey", "lightpink", "lightsalmon", "lightseagreen",
    "lightskyblue", "lightslategrey", "lightsteelblue", "lightyellow", "lime", "limegreen",
    "linen", "magenta", "maroon", "mediumaquamarine", "mediumblue", "mediumorchid",
    "mediumpurple", "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise", "mediumvioletred",
    "midnightblue", "mintcream", "mistyrose", "navajowhite", "navy", "oldlace",
    "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod",
    "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru",
    "pink", "plum", "powderblue", "purple", "red", "rosybrown",
    "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen", "seashell",
    "sienna", "silver", "skyblue", "slateblue", "slategrey", "snow",
    "springgreen", "steelblue", "tan", "teal", "thistle", "tomato",
    "turquoise", "violet", "wheat", "white", "whitesmoke", "yellow",
    "yellowgreen",
};

namespace
{
juce::Colour colourOf (const juce::var& v) { return juce::Colour (Colours::colourFromVar (v)); }
// White, 0xffffffff, comes out as -1.
int toInt (juce::Colour c) { return (int) c.getARGB(); }
float unitClamp (float v) { return juce::jlimit (0.0f, 1.0f, v); }

// Hue, saturation and brightness carry no alpha, so it is taken over from the source colour;
// without it a half-transparent colour would turn opaque.
juce::Colour rebuild (juce::Colour c, float h, float s, float b)
{
    return juce::Colour (h, s, b, c.getAlpha());
}
} // namespace

Colours::Colours()
    : ApiClass (139)
{
    // JUCE's colour table holds the CSS keywords with the "grey" spellings, and darkgrey
    // as 0xff555555, which is the value this table must have.
    for (auto* name : names)
    {
        const juce::String n (name);
        // A name the lookup does not know becomes transparent black without any error, so a
        // misspelt entry in the table would go unnoticed.
        const auto c = n == "transparentWhite" ? juce::Colour (0x00ffffffu)
                                               : juce::Colours::findColourForName (n, juce::Colour (0x00000000u));
        addConstant (n, (juce::int64) c.getARGB());
    }

    using C = Colours;
    api_wrapper::add<&C::withAlpha> (*this, "withAlpha");
    api_wrapper::add<&C::withHue> (*this, "withHue");
    api_wrapper::add<&C::withBrightness> (*this, "withBrightness");
    api_wrapper::add<&C::withSaturation> (*this, "withSaturation");
    api_wrapper::add<&C::withMultipliedAlpha> (*this, "withMultipliedAlpha");
    api_wrapper::add<&C::withMultipliedBrightness> (*this, "withMultipliedBrightness");
    api_wrapper::add<&C::withMultipliedSaturation> (*this, "withMultipliedSaturation");
    api_wrapper::add<&C::mix> (*this, "mix");
    api_wrapper::add<&C::toVec4> (*this, "toVec4");
    api_wrapper::add<&C::fromVec4> (*this, "fromVec4");

    for (auto* m : { "withAlpha", "withHue", "withBrightness", "withSaturation", "withMultipliedAlpha",
                     "withMultipliedBrightness", "withMultipliedSaturation", "mix", "toVec4", "fromVec4" })
        constantMethods.add (juce::Identifier (m));
}

Colours::~Colours() = default;

juce::uint32 Colours::colourFromVar (const juce::var& v)
{
    // The low 32 bits count, so the constant 4294967295 and the function result -1 both read as
    // 0xffffffff.
    if (v.isInt() || v.isInt64())
        return (juce::uint32) (juce::int64) v;

    if (v.isString())
    {
        // Trimmed first, since a leading blank would hide the 0x prefix and send the text down the
        // decimal path.
        const auto s = v.toString().trim();

        if (s.startsWithIgnoreCase ("0x"))
            return (juce::uint32) s.substring (2).getHexValue64();

        return (juce::uint32) s.getLargeIntValue();
    }

    return 0;
}

int Colours::withAlpha (juce::var colour, float alpha) const
{
    // The ends are decided before rounding, so the cast to a byte cannot wrap. An alpha of 0.5
    // gives 127.5, which rounds to 128.
    const int a = alpha <= 0.0f ? 0 : (alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f));
    return toInt (colourOf (colour).withAlpha ((juce::uint8) a));
}

int Colours::withHue (juce::var colour, float hue) const
{
    // A grey has saturation 0, so a new hue leaves its look unchanged.
    auto c = colourOf (colour);
    float h, s, b;
    c.getHSB (h, s, b);
    return toInt (rebuild (c, unitClamp (hue), s, b));
}

int Colours::withBrightness (juce::var colour, float brightness) const
{
    auto c = colourOf (colour);
    float h, s, b;
    c.getHSB (h, s, b);
    return toInt (rebuild (c, h, s, unitClamp (brightness)));
}

int Colours::withSaturation (juce::var colour, float saturation) const
{
    auto c = colourOf (colour);
    float h, s, b;
    c.getHSB (h, s, b);
    return toInt (rebuild (c, h, unitClamp (saturation), b));
}

int Colours::withMultipliedAlpha (juce::var colour, float factor) const
{
    auto c = colourOf (colour);
    // The cap comes before the byte cast: alpha 200 times 1.5 is 300, which becomes 255 here but
    // would wrap to 44 without it.
    const int a = juce::jmin (255, juce::roundToInt (c.getAlpha() * juce::jmax (0.0f, factor)));
    return toInt (c.withAlpha ((juce::uint8) a));
}

int Colours::withMultipliedBrightness (juce::var colour, float factor) const
{
    auto c = colourOf (colour);
    float h, s, b;
    c.getHSB (h, s, b);
    // The factor has no upper limit, the product does: 0.8 times 1.5 is held at 1.0. Black has
    // brightness 0 and stays black for a finite factor.
    return toInt (rebuild (c, h, s, juce::jmin (1.0f, b * juce::jmax (0.0f, factor))));
}

int Colours::withMultipliedSaturation (juce::var colour, float factor) const
{
    auto c = colourOf (colour);
    float h, s, b;
    c.getHSB (h, s, b);
    return toInt (rebuild (c, h, juce::jmin (1.0f, s * juce::jmax (0.0f, factor)), b));
}

int Colours::mix (juce::var colour1, juce::var colour2, float alpha) const
{
    // An alpha of 0 gives colour1 and 1 gives colour2.
    return toInt (colourOf (colour1).interpolatedWith (colourOf (colour2), unitClamp (alpha)));
}

juce::var Colours::toVec4 (juce::var colour) const
{
    auto c = colourOf (colour);
    // The order is red, green, blue, alpha, while the packed number has alpha first; fromVec4
    // expects this same order.
    return juce::Array<juce::var> { (double) (c.getRed() / 255.0f), (double) (c.getGreen() / 255.0f),
                                    (double) (c.getBlue() / 255.0f), (double) (c.getAlpha() / 255.0f) };
}

int Colours::fromVec4 (juce::var vec4) const
{
    auto* a = vec4.getArray();

    if (a == nullptr || a->size() != 4)
        return 0;

    juce::uint32 bytes[4];

    // Components are meant to lie in 0 to 1. The mask keeps the low eight bits and does not clamp:
    // 2.0 gives 510, which leaves 254.
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint32) (juce::int64) std::nearbyint ((float) parser_text::toDouble ((*a)[i]) * 255.0f) & 0xffu;

    // The shifts are done on unsigned values because alpha reaches the top bit. The list 1, 0, 0,
    // 1 packs to 0xffff0000, returned as -65536.
    return (int) ((bytes[3] << 24) | (bytes[0] << 16) | (bytes[1] << 8) | bytes[2]);
}

} // namespace quor::ScriptingApi
