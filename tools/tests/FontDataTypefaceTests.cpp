// Typefaces made from font bytes by the one door for them: they set text as JUCE's own
// FreeType typeface of the same bytes does, and the in-place kind reads the bytes where they
// lie, holding them only through its holder.

#include "tools/markdown/MarkdownFonts.h"
#include "tools/platform/FontData.h"
#include "quor_test/TypefaceComparison.h"
#include "quor_test/HeldHeap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace quor
{
namespace
{
juce::MemoryBlock loadFont (const juce::String& fontId)
{
    juce::MemoryBlock data;
    const auto file = MarkdownFonts::getFontFile (fontId);

    if (file.existsAsFile())
        file.loadFileAsData (data);

    return data;
}
/** The font's bytes with the line height its glyphs are scaled by (the ascender minus the
    descender that FreeType takes from the horizontal header, or from the OS/2 table's
    typographic or Windows metrics) set to one font unit in all three: every glyph then
    stands a thousand line heights and more tall, as in a damaged or hostile file. */
juce::MemoryBlock withLineHeightOfOneUnit (juce::MemoryBlock font)
{
    auto* bytes = static_cast<juce::uint8*> (font.getData());
    const auto read16 = [bytes] (size_t at) { return (size_t) ((bytes[at] << 8) | bytes[at + 1]); };
    const auto read32 = [bytes] (size_t at) { return (size_t) (((juce::uint32) bytes[at] << 24) | ((juce::uint32) bytes[at + 1] << 16) | ((juce::uint32) bytes[at + 2] << 8) | bytes[at + 3]); };
    const juce::uint8 oneAndZero[] = { 0, 1, 0, 0 }; // an ascender of 1 and a descender of 0
    int changed = 0;

    for (size_t t = 0; t < read16 (4); ++t)
    {
        const auto record = 12 + 16 * t;
        const auto table = read32 (record + 8);

        if (std::memcmp (bytes + record, "hhea", 4) == 0)
        {
            std::memcpy (bytes + table + 4, oneAndZero, sizeof (oneAndZero));
            ++changed;
        }
        else if (std::memcmp (bytes + record, "OS/2", 4) == 0)
        {
            std::memcpy (bytes + table + 68, oneAndZero, sizeof (oneAndZero)); // typographic
            std::memcpy (bytes + table + 74, oneAndZero, sizeof (oneAndZero)); // Windows
            ++changed;
        }
    }

    return changed == 2 ? font : juce::MemoryBlock();
}
} // namespace

// A glyph far outside its line (several hundred line heights here; the installed fonts'
// glyphs reach at most 3.6) is left out by both kinds of typeface: drawn, each glyph's edge
// table spans its height in pixels, so one such glyph of a damaged font file (a glyph of
// 33,000 line heights, among the fuzz program's findings) asked for 4.6 GB when text was drawn.
TEST (FontDataTypeface, AGlyphFarOutsideItsLineIsLeftOutByBothKinds)
{
    const auto original = loadFont ("JetBrains Mono");

    if (original.isEmpty())
        GTEST_SKIP() << "font file not installed (scripts/setup.sh)";

    const auto hostile = withLineHeightOfOneUnit (original);
    ASSERT_FALSE (hostile.isEmpty()) << "no horizontal header or OS/2 table in the font";
    auto held = std::make_shared<juce::MemoryBlock> (hostile);

    const std::pair<const char*, juce::Typeface::Ptr> kinds[] = {
        { "copied", FontData::createTypeface (hostile.getData(), hostile.getSize()) },
        { "in place", FontData::createTypefaceInPlace (held->getData(), held->getSize(), held) },
    };

    for (const auto& [kind, typeface] : kinds)
    {
        SCOPED_TRACE (kind);
        ASSERT_NE (typeface, nullptr);

        for (const auto c : juce::String ("AHMgx$|"))
        {
            juce::Path outline;
            const auto glyph = (int) c;
            typeface->getOutlineForGlyph (glyph, outline);
            const auto bounds = outline.getBounds();
            EXPECT_LE (juce::jmax (std::abs (bounds.getY()), std::abs (bounds.getBottom()), std::abs (bounds.getX()), std::abs (bounds.getRight())),
                       (float) FontData::maxGlyphExtent)
                << juce::String::charToString (c);
        }
    }
}

// Every installed font the build knows outside the product's own set (quadratic TrueType
// outlines, a bold and a monospaced face among them), each through both factories, against
// JUCE's typeface of the same bytes.
TEST (FontDataTypeface, BothKindsSetTextAsJUCEsOwnTypefaceOfTheSameBytes)
{
    int compared = 0;

    for (const auto* fontId : { MarkdownFonts::lato, "Lato Bold", "JetBrains Mono" })
    {
        SCOPED_TRACE (fontId);
        const auto data = loadFont (fontId);

        if (data.isEmpty())
            continue;

        auto reference = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        ASSERT_NE (reference, nullptr);

        auto copied = FontData::createTypeface (data.getData(), data.getSize());
        auto held = std::make_shared<juce::MemoryBlock> (data);
        auto inPlace = FontData::createTypefaceInPlace (held->getData(), held->getSize(), held);
        ASSERT_NE (copied, nullptr);
        ASSERT_NE (inPlace, nullptr);

        EXPECT_EQ (test::firstDifferenceInSetting (*reference, *copied), "") << "copied";
        EXPECT_EQ (test::firstDifferenceInSetting (*reference, *inPlace), "") << "in place";
        ++compared;
    }

    if (compared == 0)
        GTEST_SKIP() << "font files not installed (scripts/setup.sh)";
}

// The in-place typeface adds no copy of the bytes to the heap (the copying one adds at least
// one), keeps its holder while it lives and lets it go with it.
TEST (FontDataTypeface, TheInPlaceKindHoldsTheBytesThroughItsHolderOnly)
{
    const auto data = loadFont ("JetBrains Mono");

    if (data.isEmpty())
        GTEST_SKIP() << "font file not installed (scripts/setup.sh)";

    const auto size = (long long) data.getSize();
    auto held = std::make_shared<juce::MemoryBlock> (data);
    std::weak_ptr<juce::MemoryBlock> watch = held;

    auto before = quor::test::heldHeapBytes();
    auto inPlace = FontData::createTypefaceInPlace (held->getData(), held->getSize(), held);
    const auto inPlaceGrowth = quor::test::heldHeapBytes() - before;
    ASSERT_NE (inPlace, nullptr);

    before = quor::test::heldHeapBytes();
    auto copied = FontData::createTypeface (data.getData(), data.getSize());
    const auto copyGrowth = quor::test::heldHeapBytes() - before;
    ASSERT_NE (copied, nullptr);

    if (quor::test::heapIsGlibcs)
    {
        EXPECT_LT (inPlaceGrowth, size / 2) << "the font has " << size << " bytes";
        EXPECT_GE (copyGrowth, size);
    }

    held = nullptr;
    EXPECT_FALSE (watch.expired()) << "the typeface let its bytes go while it lives";

    // Glyphs load from the held bytes after the caller let them go.
    EXPECT_GT (inPlace->getStringWidth ("W"), 0.0f);
    EXPECT_EQ (inPlace->getStringWidth ("Wa"), copied->getStringWidth ("Wa"));

    inPlace = nullptr;
    EXPECT_TRUE (watch.expired()) << "the holder outlived its typeface";
}

// Bytes that are no font give no typeface through either door, with the reason in words.
TEST (FontDataTypeface, BytesThatAreNoFontGiveNoTypefaceAndAReason)
{
    const juce::MemoryBlock notAFont ("this is no font at all, only text", 33);
    const struct
    {
        const void* data;
        size_t size;
        const char* reasonStart;
    } cases[] = {
        { nullptr, 0, "the font data is empty" },
        { notAFont.getData(), 0, "the font data is empty" },
        { notAFont.getData(), notAFont.getSize(), "the data is no font FreeType can read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reasonStart);
        juce::String copiedProblem, inPlaceProblem;

        EXPECT_EQ (FontData::createTypeface (c.data, c.size, &copiedProblem), nullptr);
        EXPECT_EQ (FontData::createTypefaceInPlace (c.data, c.size, nullptr, &inPlaceProblem), nullptr);
        EXPECT_TRUE (copiedProblem.startsWith (c.reasonStart)) << copiedProblem;
        EXPECT_TRUE (inPlaceProblem.startsWith (c.reasonStart)) << inPlaceProblem;
    }
}

} // namespace quor
