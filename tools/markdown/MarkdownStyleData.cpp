/*
 * Converts a markdown style to and from a script object and resolves the fonts used for text. Two
 * tables of key names and member pointers drive the colour loops, one for writing and one for
 * reading. Reading checks each value separately and collects the keys it had to ignore, so one bad
 * value does not stop the others. The fonts are chosen after both names and the bold flag are
 * read, because a default bold name changes that flag.
 */
#include "MarkdownStyleData.h"

#include "tools/helpers/FontVariants.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{
namespace
{
// The member pointer lets one loop handle colours of any name. A new colour needs a row in both
// tables, or it is written but not read back, or the reverse.
struct ColourKey
{
    const char* name;
    juce::Colour MarkdownStyleData::* member;
};

// Writing order of the object form.
const ColourKey writeOrder[] = {
    { "bgColour", &MarkdownStyleData::bgColour },
    { "codeBgColour", &MarkdownStyleData::codeBgColour },
    { "linkBgColour", &MarkdownStyleData::linkBgColour },
    { "textColour", &MarkdownStyleData::textColour },
    { "codeColour", &MarkdownStyleData::codeColour },
    { "linkColour", &MarkdownStyleData::linkColour },
    { "tableHeaderBgColour", &MarkdownStyleData::tableHeaderBgColour },
    { "tableLineColour", &MarkdownStyleData::tableLineColour },
    { "tableBgColour", &MarkdownStyleData::tableBgColour },
    { "headlineColour", &MarkdownStyleData::headlineColour },
};

// Reading order of the object form.
const ColourKey readOrder[] = {
    { "codeBgColour", &MarkdownStyleData::codeBgColour },
    { "linkBgColour", &MarkdownStyleData::linkBgColour },
    { "textColour", &MarkdownStyleData::textColour },
    { "codeColour", &MarkdownStyleData::codeColour },
    { "linkColour", &MarkdownStyleData::linkColour },
    { "headlineColour", &MarkdownStyleData::headlineColour },
    { "bgColour", &MarkdownStyleData::bgColour },
    { "tableBgColour", &MarkdownStyleData::tableBgColour },
    { "tableHeaderBgColour", &MarkdownStyleData::tableHeaderBgColour },
    { "tableLineColour", &MarkdownStyleData::tableLineColour },
};

// A colour value: an integer (low 32 bits are ARGB), a finite double, or a hex text.
std::optional<juce::uint32> readColour (const juce::var& v)
{
    // Narrowing to 32 bits lets signed and unsigned forms meet: -1 becomes 0xffffffff, the same as
    // 4294967295.
    if (v.isInt() || v.isInt64() || v.isBool())
        return (juce::uint32) (juce::uint64) (juce::int64) v;

    if (v.isDouble())
    {
        const auto d = quor::parser_text::toDouble (v);

        // NaN and infinity have no integer value, so they must be refused before the cast below.
        if (! std::isfinite (d))
            return std::nullopt;

        return (juce::uint32) (juce::uint64) (juce::int64) d;
    }

    if (v.isString())
    {
        auto s = v.toString().trim();

        if (s.startsWithChar ('#'))
            s = s.substring (1);
        else if (s.startsWithIgnoreCase ("0x"))
            s = s.substring (2);

        // Eight digits are the most that fit 32 bits. Shorter texts are numbers with leading zeros
        // dropped, not shorthand: "8888ff" reads as 0x008888ff, which is how the writer's output
        // for that colour comes back, and "fff" becomes 0x00000fff with alpha 0.
        if (s.isEmpty() || s.length() > 8 || ! s.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;

        return (juce::uint32) s.getHexValue32();
    }

    return std::nullopt;
}

juce::String readFontName (const juce::DynamicObject* obj, const char* key, juce::StringArray& problems)
{
    // A missing key and a value that is not an object both give "default" without a problem entry;
    // a value of the wrong type gives the same name but is reported.
    if (obj == nullptr || ! obj->hasProperty (key))
        return "default";

    const auto& v = obj->getProperty (key);

    if (! v.isString())
    {
        problems.add (key);
        return "default";
    }

    return v.toString();
}
} // namespace

// boldFont stays a plain default font here, since getBoldFont does not look at it until
// useSpecialBoldFont is set.
MarkdownStyleData::MarkdownStyleData()
    : font (getEmbeddedRegularFont()),
      boldFont()
{
}

juce::Font MarkdownStyleData::getEmbeddedRegularFont() { return juce::Font ("Lato", 13.0f, juce::Font::plain); }
juce::Font MarkdownStyleData::getEmbeddedBoldFont()    { return juce::Font ("Lato", 14.0f, juce::Font::bold); }

MarkdownStyleData MarkdownStyleData::createBrightStyle()
{
    MarkdownStyleData s;
    s.textColour = juce::Colour (0xff333333u);
    s.headlineColour = juce::Colour (0xff444444u);
    s.bgColour = juce::Colour (0xffeeeeeeu);
    s.linkColour = juce::Colour (0xff000044u);
    s.codeColour = juce::Colour (0xff333333u);
    s.tableHeaderBgColour = juce::Colour (0x33808080u);
    s.tableLineColour = juce::Colour (0x33808080u);
    return s;
}

juce::Font MarkdownStyleData::getRegularFont() const
{
    // The height stored in the font is replaced, so the 13 of the embedded face has no effect on
    // rendered text.
    return font.withHeight (fontSize);
}

juce::Font MarkdownStyleData::getBoldFont() const
{
    if (useSpecialBoldFont)
        return boldFont.withHeight (fontSize);

    return getBoldVariant (font.withHeight (fontSize));
}

juce::var MarkdownStyleData::toDynamicObject (bool coloursAsHexStrings) const
{
    auto* obj = new juce::DynamicObject();
    // The var takes shared ownership at once, so the raw pointer stays valid for as long as result
    // lives and needs no delete.
    juce::var result (obj);

    obj->setProperty ("Font", font.getTypefaceName());
    obj->setProperty ("BoldFont", boldFont.getTypefaceName());
    obj->setProperty ("FontSize", (double) fontSize);

    for (const auto& c : writeOrder)
    {
        const auto argb = (this->*(c.member)).getARGB();

        if (coloursAsHexStrings)
            obj->setProperty (c.name, juce::String::toHexString ((juce::int64) argb));
        else
            obj->setProperty (c.name, (juce::int64) argb);
    }

    obj->setProperty ("UseSpecialBoldFont", useSpecialBoldFont);
    return result;
}

juce::Result MarkdownStyleData::fromDynamicObject (const juce::var& v, const FontLoader& fontLoader)
{
    // For a value that is not an object this is null and every key counts as missing: size and
    // colours stay, both fonts become the embedded faces, and the result is ok.
    auto* obj = v.getDynamicObject();
    juce::StringArray problems;

    const auto fontName = readFontName (obj, "Font", problems);
    const auto boldName = readFontName (obj, "BoldFont", problems);

    if (obj != nullptr && obj->hasProperty ("UseSpecialBoldFont"))
    {
        const auto& b = obj->getProperty ("UseSpecialBoldFont");

        if (b.isBool() || b.isInt() || b.isInt64())
            useSpecialBoldFont = (bool) b;
        else
            problems.add ("UseSpecialBoldFont");
    }

    if (obj != nullptr && obj->hasProperty ("FontSize"))
    {
        const auto& s = obj->getProperty ("FontSize");
        // The -1 stands for a wrong type and fails the range check below, so both kinds of bad
        // size are reported in one place.
        const auto size = (s.isInt() || s.isInt64() || s.isDouble()) ? quor::parser_text::toDouble (s) : -1.0;

        if (std::isfinite (size) && size > 0.0 && size < 10000.0)
            fontSize = (float) size;
        else
            problems.add ("FontSize");
    }

    // "default" is answered before the loader is looked at, so an empty loader is a problem just
    // for styles that name a font.
    const auto load = [&] (const juce::String& name, juce::Font fallback)
    {
        if (name == "default")
            return fallback;

        if (! fontLoader)
        {
            problems.add ("font loader missing for " + name);
            return fallback;
        }

        return fontLoader (name);
    };

    font = load (fontName, getEmbeddedRegularFont());

    if (boldName == "default")
    {
        // The flag is set along with the face, since getBoldFont would otherwise derive a bold
        // variant of font. This replaces any flag value read above, so it has to come after that
        // step.
        boldFont = getEmbeddedBoldFont();
        useSpecialBoldFont = true;
    }
    else
    {
        // A named bold font leaves the flag as it is, so it shows in the text when
        // UseSpecialBoldFont is set as well.
        boldFont = load (boldName, getEmbeddedBoldFont());
    }

    if (obj != nullptr)
    {
        for (const auto& c : readOrder)
        {
            if (! obj->hasProperty (c.name))
                continue;

            if (auto argb = readColour (obj->getProperty (c.name)))
                this->*(c.member) = juce::Colour (*argb);
            else
                problems.add (c.name);
        }
    }

    if (problems.isEmpty())
        return juce::Result::ok();

    return juce::Result::fail ("Ignored style values: " + problems.joinIntoString (", "));
}

} // namespace quor
