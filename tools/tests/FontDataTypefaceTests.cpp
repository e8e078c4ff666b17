// Typefaces made from font bytes by the one door for them: they set text as JUCE's own
// FreeType typeface of the same bytes does, and the in-place kind reads the bytes where they
// lie, holding them only through its holder.

#include "tools/markdown/MarkdownFonts.h"
#include "tools/platform/FontData.h"
#include "quor_test/TypefaceComparison.h"
#include "quor_test/HeldHeap.h"

#include <gtest/gtest.h>

#include <memory>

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
} // namespace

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
