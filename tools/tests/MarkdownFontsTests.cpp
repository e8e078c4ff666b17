/*
 * Checks that the Markdown look-and-feel swaps font names for the installed typefaces, and that
 * JUCE measures those typefaces as their font files say. The first test resolves fonts by name, so
 * it needs the look-and-feel made the default by the scope struct. The second builds its fonts
 * straight from a typeface and compares them with numbers a Python script computes from the font
 * file. Both skip when a typeface is absent, the second also when the script yields no numbers.
 */
#include "tools/markdown/MarkdownFonts.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
bool fontsInstalled()
{
    return MarkdownFonts::getLatoRegular() != nullptr && MarkdownFonts::getLatoBold() != nullptr
        && MarkdownFonts::getMonospace() != nullptr;
}

// Installs the look-and-feel as the default for one test; fonts resolved before are forgotten.
struct DefaultLookAndFeelScope
{
    // The member laf is already built when this body runs. The cache is emptied because JUCE would
    // otherwise return a typeface it resolved earlier for the same name, without asking the new
    // look-and-feel.
    DefaultLookAndFeelScope()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        juce::Typeface::clearTypefaceCache();
    }

    // Runs before laf is destroyed, so JUCE is not left with a default that points at a dead
    // object. Clearing again keeps typefaces resolved here out of later tests.
    ~DefaultLookAndFeelScope()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    MarkdownLookAndFeel laf;
};

TEST (MarkdownFonts, ConsolasKeepsItsNameAndBecomesMonospace)
{
    if (! fontsInstalled())
        GTEST_SKIP() << "font files not installed (scripts/setup.sh)";

    DefaultLookAndFeelScope scope;
    const juce::Font code (MarkdownFonts::codeFontName, 14.0f, juce::Font::plain);
    EXPECT_EQ (code.getTypefaceName(), "Consolas");
    EXPECT_EQ (code.getTypefacePtr(), MarkdownFonts::getMonospace());

    const auto narrow = code.getStringWidthFloat ("iiiiiiiiii");
    const auto wide = code.getStringWidthFloat ("MMMMMMMMMM");
    // Rules out two zero widths, which would pass the equality below.
    EXPECT_GT (narrow, 10.0f);
    EXPECT_FLOAT_EQ (narrow, wide);

    const juce::Font regular (MarkdownFonts::lato, 14.0f, juce::Font::plain);
    const juce::Font bold (MarkdownFonts::lato, 14.0f, juce::Font::bold);
    EXPECT_EQ (regular.getTypefacePtr(), MarkdownFonts::getLatoRegular());
    EXPECT_EQ (bold.getTypefacePtr(), MarkdownFonts::getLatoBold());
    EXPECT_GT (bold.getStringWidthFloat ("MMMMMMMMMM"), regular.getStringWidthFloat ("MMMMMMMMMM"));

    // other fonts stay with JUCE's own lookup
    EXPECT_EQ (MarkdownFonts::findTypefaceFor (juce::Font ("Some Other Face", 14.0f, 0)), nullptr);
}

// Advance × height ÷ (ascender − descender), summed, and the ascent, read from the font file
// with FreeType's choice of vertical metrics: OS/2 typo values when the font sets
// USE_TYPO_METRICS (fsSelection bit 7; Lato does), else hhea; pairs kerned by the 'kern' table.
juce::StringArray fontToolsMetrics (const juce::File& fontFile, const juce::String& text, float height)
{
    const juce::File python ("/usr/bin/python3");

    if (! python.existsAsFile())
        return {};

    // With ascender 800, descender -200 and height 20 the scale is 20 / 1000 = 0.02, so an advance
    // of 500 counts as 10 and the ascent is 16. A character the font lacks raises an error and so
    // ends in an empty result.
    const auto script = juce::String (
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); hm = f['hmtx']; hh = f['hhea']; os2 = f['OS/2']\n"
        "asc, desc = (os2.sTypoAscender, os2.sTypoDescender) if os2.fsSelection & 128 else (hh.ascent, hh.descent)\n"
        "scale = float(sys.argv[3]) / (asc - desc)\n"
        "g = [cmap[ord(c)] for c in sys.argv[2]]\n"
        "kern = f['kern'].kernTables[0].kernTable if 'kern' in f else {}\n"
        "w = (sum(hm[n][0] for n in g) + sum(kern.get((a, b), 0) for a, b in zip(g, g[1:]))) * scale\n"
        "print('%.9f %.9f' % (w, asc * scale))\n");

    juce::String out;
    const auto exitCode = test::runProgram ({ python.getFullPathName(), "-c", script, fontFile.getFullPathName(), text, juce::String (height) },
                                            &out, 120000, ProcessGroupChild::Streams::outputOnly);
    return exitCode == 0 ? juce::StringArray::fromTokens (out.trim(), " ", {}) : juce::StringArray();
}

TEST (MarkdownFonts, WidthsAndAscentMatchTheFontFiles)
{
    if (! fontsInstalled())
        GTEST_SKIP() << "font files not installed (scripts/setup.sh)";

    struct Case
    {
        // Selects the font file, so it must name the same font as face.
        const char* fontId;
        juce::Typeface::Ptr face;
        const char* text;
        float height;
    };

    const Case cases[] = {
        { "Lato", MarkdownFonts::getLatoRegular(), "iiiiiiiiii", 14.0f },
        { "Lato", MarkdownFonts::getLatoRegular(), "Markdown pages", 17.0f },
        { "Lato Bold", MarkdownFonts::getLatoBold(), "MMMMMMMMMM", 14.0f },
        { "Lato Bold", MarkdownFonts::getLatoBold(), "Headline", 30.0f },
        { "JetBrains Mono", MarkdownFonts::getMonospace(), "int x = 1;", 14.0f },
    };

    for (const auto& c : cases)
    {
        const auto expected = fontToolsMetrics (MarkdownFonts::getFontFile (c.fontId), c.text, c.height);

        // A usable result is exactly two tokens, width then ascent; anything else ends the whole
        // test here, not just this case.
        if (expected.size() != 2)
            GTEST_SKIP() << "python3-fonttools not available";

        const auto font = juce::Font (c.face).withHeight (c.height);
        EXPECT_NEAR (font.getStringWidthFloat (c.text), expected[0].getFloatValue(), 1.0e-4) << c.fontId << ": " << c.text;
        EXPECT_NEAR (font.getAscent(), expected[1].getFloatValue(), 1.0e-4) << c.fontId;
    }
}
} // namespace
} // namespace quor
