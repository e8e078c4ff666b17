#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace quor::test
{

/** The first difference between how two typefaces set text, in words; empty when they set it
    the same: name, style, ascent and descent, each printable ASCII character's advance, the
    advances of kerned pairs and of some characters above ASCII, and the pixels of lines of
    text drawn at small, medium and large heights with JUCE's software renderer (glyph
    outlines, vertical hinting and kerning together). */
inline std::string firstDifferenceInSetting (juce::Typeface& expected, juce::Typeface& actual)
{
    if (expected.getName() != actual.getName())
        return "name " + actual.getName().toStdString() + " instead of " + expected.getName().toStdString();

    if (expected.getStyle() != actual.getStyle())
        return "style " + actual.getStyle().toStdString() + " instead of " + expected.getStyle().toStdString();

    if (expected.getAscent() != actual.getAscent() || expected.getDescent() != actual.getDescent())
        return "ascent or descent differs";

    juce::StringArray texts;

    for (int c = 32; c <= 126; ++c)
        texts.add (juce::String::charToString ((juce::juce_wchar) c));

    texts.addArray ({ "AV", "To", "Wa", "Ty", "LT", "fi", "r.", "y,", "Yo", "P.", "11", "\xc3\xa9\xc3\xa8\xc3\xbc\xc3\x9f",
                      "\xe2\x82\xac\xe2\x80\x93\xe2\x80\x9c\xe2\x80\x9d" });

    for (const auto& text : texts)
        if (expected.getStringWidth (text) != actual.getStringWidth (text))
            return "the advance of \"" + text.toStdString() + "\" differs";

    const juce::String lines[] = { "The quick brown fox jumps over the lazy dog 0123456789",
                                   "AVAWATAVoToYoWa fi fl -6.0 dB | Ceiling @ 130 %",
                                   juce::String::fromUTF8 ("\xc3\x84rger \xc3\xbc""ber \xe2\x82\xac 12,50 \xe2\x80\x93 caf\xc3\xa9") };

    for (const auto height : { 9.0f, 13.0f, 24.0f, 61.5f })
    {
        for (const auto& line : lines)
        {
            const auto width = (int) (height * 40.0f), rows = (int) (height * 1.6f);
            juce::Image a (juce::Image::ARGB, width, rows, true, juce::SoftwareImageType());
            juce::Image b (juce::Image::ARGB, width, rows, true, juce::SoftwareImageType());

            const auto draw = [&] (juce::Image& image, juce::Typeface& typeface)
            {
                // JUCE's glyph cache knows fonts by name, style and height, not by typeface:
                // without emptying it the second drawing would show the first one's glyphs.
                juce::Typeface::clearTypefaceCache();
                juce::Graphics g (image);
                g.setColour (juce::Colours::black);
                g.setFont (juce::Font (juce::Typeface::Ptr (&typeface)).withHeight (height));
                g.drawText (line, 2, 0, width - 4, rows, juce::Justification::centredLeft, false);
            };

            draw (a, expected);
            draw (b, actual);

            const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
            int inked = 0;

            for (int y = 0; y < rows; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto pa = da.getPixelColour (x, y).getARGB(), pb = db.getPixelColour (x, y).getARGB();

                    if (pa != pb)
                        return "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ") of \"" + line.toStdString() + "\" at height "
                               + std::to_string (height) + " differs";

                    inked += pa != 0 ? 1 : 0;
                }
            }

            if (inked == 0)
                return "nothing was drawn of \"" + line.toStdString() + "\" at height " + std::to_string (height);
        }
    }

    return {};
}

} // namespace quor::test
