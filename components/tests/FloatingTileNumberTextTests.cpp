// Numbers a floating tile reads from its layout, given as texts: JUCE's number reader sums an
// exponent's digits in an int without a check, so a layout holding "1e4294967306" must build
// the tile the text "0" builds.

#include "WidgetTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContent.h"

#include <functional>

namespace quor
{
namespace tile_number_text_tests
{
const char* const overflowingText = "1e4294967306";

struct Case
{
    const char* layout; // $ stands for the text
    std::function<juce::String (FloatingTile&)> shown;
};

juce::String tileWithText (const Case& c, const char* text)
{
    juce::var layout;
    EXPECT_TRUE (juce::JSON::parse (juce::String (c.layout).replace ("$", juce::String ("\"") + text + "\""), layout).wasOk()) << c.layout;
    FloatingTile tile (nullptr, nullptr, layout);
    tile.setSize (300, 300);
    return c.shown (tile);
}

TEST (FloatingTileNumberText, LayoutsReadAnOverflowingExponentAsTheTextZero)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const auto fontSize = [] (FloatingTile& t) { return juce::String (t.getCurrentFloatingPanel()->getFontSize()); };
    const auto exported = [] (FloatingTile& t) { return t.exportAsJSON(); };

    const Case cases[] = {
        { "{\"Type\": \"Spacer\", \"FontSize\": $}", fontSize },
        { "{\"Type\": \"Spacer\", \"LayoutData\": {\"Size\": $}}", [] (FloatingTile& t) { return juce::String (t.getLayoutData().getCurrentSize()); } },
        { "{\"Type\": \"MarkdownPanel\", \"FixTocWidth\": $}", exported },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tileWithText (c, overflowingText), tileWithText (c, "0")) << c.layout;
}
} // namespace tile_number_text_tests
} // namespace quor
