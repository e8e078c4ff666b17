#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/widgets/TooltipBar.h"

using namespace quor;
using namespace quor::test;

namespace
{
struct Tipped : public juce::Component,
                public juce::SettableTooltipClient
{
};

/** An editor with the bar, a component with a tooltip, one without and an empty tooltip. */
struct Editor
{
    Editor()
    {
        for (auto* c : std::initializer_list<juce::Component*> { &bar, &tipped, &plain, &emptyTip })
            host.addAndMakeVisible (c);

        bar.setBounds (0, 770, 400, 24);
        tipped.setTooltip ("Drive amount");
        emptyTip.setTooltip ({});
    }

    ModalHost host;
    TooltipBar bar;
    Tipped tipped, emptyTip;
    juce::Component plain, outside;
};
} // namespace

TEST (TooltipBar, ShowingFadingAndClearing)
{
    Editor e;

    e.bar.updateFromComponentUnderMouse (&e.tipped);
    EXPECT_EQ (e.bar.getCurrentText(), "Drive amount");
    EXPECT_EQ (e.bar.getAlpha(), 3.0f);
    EXPECT_FALSE (e.bar.isFading());

    // A component of the editor without a tooltip starts the fade, the next ticks run it.
    e.bar.updateFromComponentUnderMouse (&e.plain);
    EXPECT_TRUE (e.bar.isFading());
    EXPECT_EQ (e.bar.getAlpha(), 3.0f);

    e.bar.updateFromComponentUnderMouse (&e.emptyTip); // an empty tooltip fades too
    EXPECT_NEAR (e.bar.getAlpha(), 2.9f, 1.0e-5f);

    // Outside the editor (or nothing under the mouse) the state holds.
    e.bar.updateFromComponentUnderMouse (&e.outside);
    e.bar.updateFromComponentUnderMouse (nullptr);
    e.bar.updateFromComponentUnderMouse (&e.host); // the window itself is not inside it
    EXPECT_NEAR (e.bar.getAlpha(), 2.9f, 1.0e-5f);

    // Re-hovering the source stops the fade at full strength.
    e.bar.updateFromComponentUnderMouse (&e.tipped);
    EXPECT_FALSE (e.bar.isFading());
    EXPECT_EQ (e.bar.getAlpha(), 3.0f);

    int ticks = 0;
    e.bar.updateFromComponentUnderMouse (&e.plain);
    while (e.bar.getCurrentText().isNotEmpty() && ticks < 100)
    {
        e.bar.updateFromComponentUnderMouse (&e.plain);
        ++ticks;
    }

    EXPECT_EQ (ticks, 30); // from 3.0 to 0 by 0.1
    EXPECT_EQ (e.bar.getAlpha(), 0.0f);
    EXPECT_FALSE (e.bar.isFading());

    e.bar.fadeStep(); // nothing shown: nothing to fade
    EXPECT_FALSE (e.bar.isFading());
}

TEST (TooltipBar, ABarOutsideAnEditorShowsNothing)
{
    TooltipBar bar;
    juce::Component parent;
    Tipped tipped;
    tipped.setTooltip ("tip");
    parent.addAndMakeVisible (bar);
    parent.addAndMakeVisible (tipped);

    bar.updateFromComponentUnderMouse (&tipped);
    EXPECT_TRUE (bar.getCurrentText().isEmpty());
}

TEST (TooltipBar, ColoursKeepTheirAlphaTimesTheFade)
{
    Editor e;
    e.bar.setColour (TooltipBar::backgroundColour, juce::Colours::transparentBlack); // probe icon and text alone

    const auto strongest = [] (const juce::Image& img, juce::Rectangle<int> area)
    {
        int a = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                a = juce::jmax (a, (int) img.getPixelAt (x, y).getAlpha());
        return a;
    };

    e.bar.showText ("Drive amount");
    auto img = paintToImage (e.bar);
    EXPECT_EQ (strongest (img, { 4, 4, 16, 16 }), 0x99);   // icon 0x33 x 3
    EXPECT_EQ (strongest (img, { 28, 0, 300, 24 }), 0xff); // text 0xcc x 3, clamped

    // At alpha 1 both read their own alpha; the background (restored) then is opaque.
    e.bar.fadeStep();
    for (int i = 0; i < 20; ++i)
        e.bar.fadeStep();
    ASSERT_NEAR (e.bar.getAlpha(), 1.0f, 1.0e-4f);
    img = paintToImage (e.bar);
    EXPECT_EQ (strongest (img, { 4, 4, 16, 16 }), 0x33);
    EXPECT_EQ (strongest (img, { 28, 0, 300, 24 }), 0xcc);

    e.bar.removeColour (TooltipBar::backgroundColour);
    e.bar.setColour (TooltipBar::backgroundColour, juce::Colour (0xff383838));
    img = paintToImage (e.bar);
    EXPECT_EQ (img.getPixelAt (200, 2).getARGB(), 0xff383838u);

    // Without the icon the text starts at x 4.
    e.bar.showInfoIcon = false;
    e.bar.setColour (TooltipBar::backgroundColour, juce::Colours::transparentBlack);
    img = paintToImage (e.bar);
    EXPECT_EQ (strongest (img, { 0, 0, 4, 24 }), 0);
    EXPECT_GT (strongest (img, { 4, 0, 16, 24 }), 0);
}
