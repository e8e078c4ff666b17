#include "WidgetTestSupport.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"

namespace quor
{
namespace
{
int countPixels (const juce::Image& img, juce::Rectangle<int> area, std::function<bool (juce::Colour)> pred)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pred (img.getPixelAt (x, y)))
                ++n;
    return n;
}

TEST (NodeflowComboBoxLookAndFeel, APillWithOutlineAndAnArrowInTheTextColour)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    NodeflowComboBoxLookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.addItem ("", 1); // an empty text keeps the label's pixels out of the checks
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xFF00FF00));
    box.setSize (120, 24);

    const auto img = test::paintToImage (box);
    box.setLookAndFeel (nullptr);

    // The body in the middle, the outline at the top edge, the rounded ends leave the corners clear.
    EXPECT_EQ (img.getPixelAt (40, 12).getARGB(), 0xFF262626u);
    EXPECT_EQ (img.getPixelAt (60, 0).getARGB(), 0xFF060609u);
    EXPECT_EQ (img.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (119, 23).getAlpha(), 0);

    // The arrow: green pixels only inside its square (96 + 8, 8, 8, 8), wider at the top than at the bottom.
    const auto area = NodeflowComboBoxLookAndFeel::getArrowArea (120.0f, 24.0f);
    EXPECT_EQ (area, juce::Rectangle<float> (104.0f, 8.0f, 8.0f, 8.0f));

    auto green = [] (juce::Colour c) { return c.getGreen() > 120 && c.getRed() < 100; };
    EXPECT_GT (countPixels (img, { 104, 8, 8, 8 }, green), 10);
    EXPECT_EQ (countPixels (img, { 0, 0, 103, 24 }, green), 0);
    EXPECT_EQ (countPixels (img, { 0, 17, 120, 7 }, green), 0);
    EXPECT_GT (countPixels (img, { 104, 8, 8, 2 }, green), countPixels (img, { 104, 14, 8, 2 }, green));

    // The text is Lato Bold 14, its label shows it in 0xFFAAAAAA whatever the box's colour.
    EXPECT_EQ (laf.getComboBoxFont (box).getHeight(), 14.0f);
    EXPECT_EQ (laf.getComboBoxFont (box).getTypefaceStyle(), FrameworkFonts::getLatoBold (14.0f).getTypefaceStyle());
    std::unique_ptr<juce::Label> label (laf.createComboBoxTextBox (box));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xFFAAAAAAu);
    EXPECT_TRUE (label->getText().isEmpty());
    EXPECT_TRUE (label->getName().isEmpty());
}

TEST (NodeflowComboBoxLookAndFeel, TheArrowSquareFollowsTheNarrowerSide)
{
    // (w, h) -> arrow area; a box narrower than 2/3 of its height has no arrow.
    const struct { float w, h; juce::Rectangle<float> expected; } cases[] = {
        { 120.0f, 24.0f, { 104.0f, 8.0f, 8.0f, 8.0f } },
        { 18.0f, 30.0f, { 10.0f, 10.0f, 0.0f, 10.0f } },
        { 24.0f, 24.0f, { 8.0f, 8.0f, 8.0f, 8.0f } },
        { 15.0f, 24.0f, { 8.0f, 8.0f, 0.0f, 8.0f } },
        { 0.0f, 0.0f, { 0.0f, 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NodeflowComboBoxLookAndFeel::getArrowArea (c.w, c.h), c.expected) << c.w << " x " << c.h;

    // A narrow box paints its pill and nothing in its text colour.
    NodeflowComboBoxLookAndFeel laf;
    juce::ComboBox box;
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xFF00FF00));
    box.setSize (15, 24);
    const auto img = test::drawToImage (15, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 15, 24, false, 0, 0, 15, 24, box); });
    EXPECT_EQ (img.getPixelAt (7, 12).getARGB(), 0xFF262626u);
    EXPECT_EQ (countPixels (img, img.getBounds(), [] (juce::Colour c) { return c.getGreen() > 120; }), 0);
}

TEST (NodeflowComboBoxLookAndFeel, DarkBackgroundsRoundedOrSquare)
{
    const auto rounded = test::drawToImage (100, 20, [] (juce::Graphics& g)
                                            { NodeflowComboBoxLookAndFeel::drawNodeflowDarkBackground (g, { 0, 0, 100, 20 }, true); });
    const auto square = test::drawToImage (100, 20, [] (juce::Graphics& g)
                                           { NodeflowComboBoxLookAndFeel::drawNodeflowDarkBackground (g, { 0, 0, 100, 20 }, false); });

    EXPECT_EQ (rounded.getPixelAt (50, 10).getARGB(), 0xFF262626u);
    EXPECT_EQ (rounded.getPixelAt (50, 0).getARGB(), 0xFF060609u);
    EXPECT_EQ (rounded.getPixelAt (0, 0).getAlpha(), 0);

    EXPECT_EQ (square.getPixelAt (50, 10).getARGB(), 0xFF262626u);
    for (const auto& p : { juce::Point<int> (0, 0), { 99, 19 }, { 0, 10 }, { 50, 19 } })
        EXPECT_EQ (square.getPixelAt (p.x, p.y).getARGB(), 0xFF060609u) << p.toString();
}

} // namespace
} // namespace quor
