// The screen check the on-screen tests share: the suite's display is shared with other test
// programs and has no window manager, so a window of another program can lie over the one a
// test reads for as long as it stays open. JUCE's toFront asks a window manager to raise the
// window, which nobody answers there; the check raises it itself.

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace
{
struct PlainWindow : public juce::Component
{
    explicit PlainWindow (juce::Colour c) : colour (c)
    {
        setOpaque (true);
        setBounds (40, 40, 160, 100);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    const juce::Colour colour;
};

bool allOf (const juce::Image& picture, juce::Colour colour)
{
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getARGB() != colour.getARGB())
                return false;

    return true;
}
} // namespace

TEST (ScreenGrab, AWindowCoveredByAnotherProgramsIsRaisedUntilItsPictureShows)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! quor::test::isProgramAvailable ({ "xdotool", "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

    // Colours that none of the on-screen tests beside this one looks for: neither dark nor light
    // (their brightness between 0.35 and 0.5), and far from the colours they count.
    const auto ours = juce::Colour (0xff7a4a5a), theirs = juce::Colour (0xff4a5a7a);
    PlainWindow covered (ours);
    const auto area = covered.getScreenBounds().reduced (10);
    const auto showsOnly = [] (juce::Colour c) { return [c] (const juce::Image& p) { return allOf (p, c); }; };
    ASSERT_TRUE (quor::test::screenShowsWithin (covered, area, showsOnly (ours), 30000)) << "the window shows";

    // Another window over it, as another test program's window lies over this one's.
    PlainWindow cover (theirs);
    ASSERT_TRUE (quor::test::screenShowsWithin (cover, area, showsOnly (theirs), 30000)) << "the cover shows";

    // The shared check raises it after the first picture that fails, and then reads it.
    juce::Image picture;
    EXPECT_TRUE (quor::test::screenShowsWithin (covered, area, showsOnly (ours), 30000, &picture));
    EXPECT_TRUE (picture.isValid() && allOf (picture, ours));

    // A check that never passes gives up when its time is out, with the last picture read.
    juce::Image last;
    EXPECT_FALSE (quor::test::screenShowsWithin (covered, area, [] (const juce::Image&) { return false; }, 500, &last));
    EXPECT_EQ (last.getBounds(), area.withZeroOrigin());
}
