/*
 * Checks the embedded Lato and Source Code Pro faces against the installed font files,
 * fontconfig's reading of those files, and JUCE's own font objects. One table of expected names
 * drives the first two tests, and its face value selects both the embedded bytes and the path of
 * the file on disk. Each test first asks whether all the fonts are embedded and skips itself if
 * one is absent, so a machine without the font files reports skips instead of failures.
 */
#include "WidgetTestSupport.h"
#include "components/look_and_feel/FrameworkFonts.h"

#ifndef QUOR_FONT_FILES
 #define QUOR_FONT_FILES "|||"
#endif

namespace quor
{
namespace
{
using Face = FrameworkFonts::Face;

struct FontCase
{
    Face face;
    const char* family;
    const char* style;
    const char* format; // fontconfig's name of the outline format
};

const FontCase fontCases[] = {
    { Face::latoRegular, "Lato", "Regular", "TrueType" },
    { Face::latoBold, "Lato", "Bold", "TrueType" },
    { Face::sourceCodeProRegular, "Source Code Pro", "Regular", "CFF" },
    { Face::sourceCodeProBold, "Source Code Pro", "Bold", "CFF" },
};

// The enum value is the index into the "|"-separated path list, so the build's list must follow
// the order of Face. The order of the rows in fontCases does not matter here.
juce::File getFontFile (Face f)
{
    const auto paths = juce::StringArray::fromTokens (QUOR_FONT_FILES, "|", "");
    return juce::File (paths[(int) f]);
}

// A reported size of zero counts as not embedded, and a single such face is enough to return
// false.
bool allFontsEmbedded()
{
    for (const auto& c : fontCases)
    {
        size_t n = 0;
        FrameworkFonts::getFontData (c.face, n);

        if (n == 0)
            return false;
    }

    return true;
}

TEST (FrameworkFonts, EmbeddedBytesAreTheInstalledFiles)
{
    if (! allFontsEmbedded())
        GTEST_SKIP() << "font files not installed (scripts/setup.sh)";

    for (const auto& c : fontCases)
    {
        juce::MemoryBlock fileData;
        ASSERT_TRUE (getFontFile (c.face).loadFileAsData (fileData)) << c.family << " " << c.style;

        size_t n = 0;
        const auto* data = FrameworkFonts::getFontData (c.face, n);
        EXPECT_EQ (n, fileData.getSize());
        EXPECT_EQ (std::memcmp (data, fileData.getData(), n), 0) << c.family << " " << c.style;
    }
}

// fontconfig reads the same files independently: family, style and outline format must
// match what JUCE's typeface made from the embedded bytes reports.
TEST (FrameworkFonts, FontconfigAndTheTypefacesAgreeOnNamesAndStyles)
{
    if (! allFontsEmbedded() || ! test::hasProgram ("fc-scan"))
        GTEST_SKIP() << "font files or fc-scan missing (scripts/setup.sh)";

    for (const auto& c : fontCases)
    {
        // The format has two separators and no line break, so a file with one face gives exactly
        // three fields, such as "Lato|Regular|TrueType". The [0] takes the first name where a font
        // lists several.
        const auto scanned = test::runCommand ({ "fc-scan", "--format", "%{family[0]}|%{style[0]}|%{fontformat}",
                                                 getFontFile (c.face).getFullPathName() });
        const auto fields = juce::StringArray::fromTokens (scanned, "|", "");
        ASSERT_EQ (fields.size(), 3) << scanned;
        EXPECT_EQ (fields[0], c.family);
        EXPECT_EQ (fields[1], c.style);
        EXPECT_EQ (fields[2], c.format);

        auto t = FrameworkFonts::getTypeface (c.face);
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->getName(), fields[0]);
        EXPECT_EQ (t->getStyle(), fields[1]);

        const auto f = FrameworkFonts::getFont (c.face, 14.0f);
        EXPECT_EQ (f.getTypefaceName(), c.family);
        EXPECT_EQ (f.getTypefaceStyle(), c.style);
        // This compares pointers, not names: the font must hold the same typeface object that
        // getTypeface returned above, so that call has to give the same instance each time.
        EXPECT_EQ (f.getTypefacePtr(), t);
        EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
    }
}

TEST (FrameworkFonts, FontsKeepTheirFaceAtAnyHeightAndNamesResolveToTheEmbeddedFaces)
{
    if (! allFontsEmbedded())
        GTEST_SKIP() << "font files not installed (scripts/setup.sh)";

    // JUCE clamps heights; the face stays the embedded one
    EXPECT_FLOAT_EQ (FrameworkFonts::getLatoBold (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (FrameworkFonts::getLatoBold (1.0e6f).getHeight(), 10000.0f);
    EXPECT_EQ (FrameworkFonts::getLatoBold (50.0f).getTypefacePtr(), FrameworkFonts::getTypeface (Face::latoBold));

    // bold text is wider than regular text of the same height, monospace is monospaced
    const auto regular = FrameworkFonts::getLatoRegular (14.0f).getStringWidthFloat ("MMMMMM");
    const auto bold = FrameworkFonts::getLatoBold (14.0f).getStringWidthFloat ("MMMMMM");
    EXPECT_GT (bold, regular);
    const auto code = FrameworkFonts::getSourceCodeProRegular (14.0f);
    // Narrow and wide letters must advance equally, which a proportional fallback face would not
    // do.
    EXPECT_FLOAT_EQ (code.getStringWidthFloat ("iiiiii"), code.getStringWidthFloat ("MMMMMM"));

    EXPECT_EQ (FrameworkFonts::findTypefaceFor (juce::Font ("Lato", 13.0f, juce::Font::bold)), FrameworkFonts::getTypeface (Face::latoBold));
    EXPECT_EQ (FrameworkFonts::findTypefaceFor (juce::Font ("Source Code Pro", 13.0f, 0)), FrameworkFonts::getTypeface (Face::sourceCodeProRegular));
    // An unknown family gives null instead of the nearest embedded face.
    EXPECT_EQ (FrameworkFonts::findTypefaceFor (juce::Font ("Some Face", 13.0f, 0)), nullptr);
}

} // namespace
} // namespace quor
