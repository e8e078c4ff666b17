/*
 * Checks two helpers by value: names turned into documentation URLs, and font variants, some made
 * from an earlier variant to show which styles carry over.
 */
#include "tools/helpers/FontVariants.h"
#include "tools/text/DocumentationUrl.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
TEST (DocumentationUrl, Normalises)
{
    struct Case { const char* in; const char* out; };
    // Punctuation is dropped, not hyphenated, so a:b,c;d?e closes up to abcde; an inner slash
    // stays but a trailing one goes, so a lone slash gives an empty URL.
    const Case cases[] = {
        { "My Page.md", "my-page" },
        { "Getting Started (Intro).md", "getting-started-intro" },
        { "a:b,c;d?e", "abcde" },
        { "folder/sub/", "folder/sub" },
        { "", "" },
        { "/", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseDocumentationUrl (c.in), juce::String (c.out)) << c.in;
}

TEST (FontVariants, KeepHeightAndSwitchStyles)
{
    const juce::Font lato ("Lato", 17.0f, juce::Font::plain);

    const auto bold = getBoldVariant (lato);
    EXPECT_TRUE (bold.isBold());
    EXPECT_EQ (bold.getHeight(), 17.0f);
    EXPECT_EQ (getBoldVariant (bold).getTypefaceName(), "Lato");

    // Made from the bold font, not the plain one, so that losing bold would show.
    const auto italic = getItalicVariant (bold);
    EXPECT_TRUE (italic.isItalic());
    EXPECT_TRUE (italic.isBold());

    auto underlined = italic;
    underlined.setUnderline (true);
    // Plain clears bold and italic but must keep the underline.
    const auto plain = getPlainVariant (underlined);
    EXPECT_FALSE (plain.isBold());
    EXPECT_FALSE (plain.isItalic());
    EXPECT_TRUE (plain.isUnderlined());

    const auto source = getBoldVariant (juce::Font ("Source Code Pro", 17.0f, juce::Font::plain));
    EXPECT_EQ (source.getTypefaceName(), "Consolas");
    EXPECT_EQ (source.getHeight(), 17.0f);
    // Only the change of typeface is pinned here, not its replacement.
    EXPECT_NE (getPlainVariant (juce::Font ("Oxygen", 12.0f, juce::Font::plain)).getTypefaceName(), "Oxygen");
}

} // namespace
} // namespace quor
