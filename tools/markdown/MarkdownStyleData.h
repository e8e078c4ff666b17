#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** How rendered markdown looks: body and bold font, base size, the colours of text, code,
    links, headlines, tables and background, and the size factors of the four headline levels.
    Held by value by every parser, renderer and layout; copying shares the font data.

    The object form (toDynamicObject / fromDynamicObject) is how scripts, style sheets and
    dialogs configure it: "Font", "BoldFont", "FontSize", "UseSpecialBoldFont" and the colour
    keys, colours as ARGB integers or hexadecimal strings ("ff333333", also "#..."/"0x...").
    The embedded faces are named "Lato" (regular at 13, bold at 14); fonts are referred to by
    name only here.
*/
struct MarkdownStyleData
{
    MarkdownStyleData();

    /** The preset for light backgrounds. */
    static MarkdownStyleData createBrightStyle();

    /** The bold font of the text: boldFont when useSpecialBoldFont is set, else the bold
        variant of font, at fontSize. */
    juce::Font getBoldFont() const;

    /** font at fontSize. */
    juce::Font getRegularFont() const;

    static juce::Font getEmbeddedRegularFont();
    static juce::Font getEmbeddedBoldFont();

    /** Colours as ARGB integers, or as lower-case hex strings without leading zeros. */
    juce::var toDynamicObject (bool coloursAsHexStrings) const;

    using FontLoader = std::function<juce::Font (const juce::String&)>;

    /** Reads the object form in place. Missing keys keep their values (the font names fall
        back to the embedded faces). Values of the wrong type (arrays, objects, NaN, a size
        that is not positive, a colour text that is not hexadecimal) are ignored and named in
        the failed result; everything valid is still applied. */
    juce::Result fromDynamicObject (const juce::var& obj, const FontLoader& fontLoader);

    juce::Font font;
    juce::Font boldFont;
    float fontSize = 18.0f;
    juce::Colour codeBgColour { 0x33888888u };
    juce::Colour linkBgColour { 0x008888ffu };
    juce::Colour textColour { 0xffffffffu };
    juce::Colour codeColour { 0xffffffffu };
    juce::Colour linkColour { 0xffaaaaffu };
    juce::Colour headlineColour { 0xff90ffb1u };
    juce::Colour bgColour { 0xff333333u };
    juce::Colour tableBgColour { 0x33808080u };
    juce::Colour tableHeaderBgColour { 0x33808080u };
    juce::Colour tableLineColour { 0x33808080u };
    bool useSpecialBoldFont = false;
    float headlineFontSize[4] = { 2.375f, 1.9375f, 1.5f, 1.2f };
};

/** Space above and below headlines of one element type, as a style sheet gives them; the
    entries are filled in order for the levels that have a rule (all zero otherwise). Kept
    beside the style data, not in it: the style data is copied into every parser, renderer
    and layout pass, and stays a small record. */
struct MarkdownHeadlineMargins
{
    struct Entry
    {
        int elementType = 0;
        float top = 0.0f;
        float bottom = 0.0f;
    };

    Entry entries[4];
};

} // namespace quor
