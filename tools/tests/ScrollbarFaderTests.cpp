/*
 * Drives the fader by hand, calling scrollBarMoved and timerCallback directly, so no test waits
 * for real time. A move lights up the registered bars and starts a long wait; the first tick after
 * it switches to short steps that dim them until the timer stops. The tests also cover bars with
 * nothing to scroll, bars deleted while registered, and the drawing of the thumb.
 */
#include "tools/helpers/ScrollbarFader.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// visible is the part of the 0 to 100 range in view: 10 leaves room to scroll, 100 leaves none.
std::unique_ptr<juce::ScrollBar> makeBar (double visible)
{
    auto bar = std::make_unique<juce::ScrollBar> (true);
    bar->setBounds (0, 0, 12, 200);
    bar->setRangeLimits (0.0, 100.0, juce::dontSendNotification);
    bar->setCurrentRange (0.0, visible, juce::dontSendNotification);
    return bar;
}

TEST (ScrollbarFader, WaitsThenFadesToATenth)
{
    ScrollbarFader fader;
    auto moved = makeBar (10.0);
    auto other = makeBar (10.0);
    fader.addScrollBarToAnimate (*moved);
    fader.addScrollBarToAnimate (*moved);   // registered once as listener, drawn by the fader
    fader.addScrollBarToAnimate (*other);
    EXPECT_EQ (&moved->getLookAndFeel(), &fader.laf);

    moved->setAlpha (0.1f);
    other->setAlpha (0.1f);
    // Only one bar moves, but both light up, as they share one timer and one fade.
    fader.scrollBarMoved (moved.get(), 5.0);
    EXPECT_EQ (moved->getAlpha(), 1.0f);
    EXPECT_EQ (other->getAlpha(), 1.0f);
    EXPECT_TRUE (fader.isTimerRunning());
    EXPECT_EQ (fader.getTimerInterval(), ScrollbarFader::waitMs);

    fader.timerCallback();
    EXPECT_TRUE (fader.fading);
    EXPECT_EQ (fader.getTimerInterval(), ScrollbarFader::stepMs);
    // The tick that ends the wait already takes the first step of 0.05. Stored in 8 bits, 0.95
    // becomes 242 / 255 = 0.94902, just within the tolerance.
    EXPECT_NEAR (moved->getAlpha(), 0.95f, 1.0e-3);

    // a move during the fade lights the bars up again and waits anew
    fader.scrollBarMoved (other.get(), 6.0);
    EXPECT_EQ (moved->getAlpha(), 1.0f);
    EXPECT_FALSE (fader.fading);
    EXPECT_EQ (fader.getTimerInterval(), ScrollbarFader::waitMs);

    int steps = 0;
    // The cap ends the loop if the timer never stops.
    while (fader.isTimerRunning() && steps < 100)
    {
        fader.timerCallback();
        ++steps;
    }

    // From 1.0 down to 0.1 in steps of 0.05 is 0.9 / 0.05 = 18 ticks, counting the one that ends
    // the wait.
    EXPECT_EQ (steps, 18);
    EXPECT_NEAR (moved->getAlpha(), 0.1f, 1.0 / 255.0);   // components keep alpha in 8 bits
    EXPECT_NEAR (other->getAlpha(), 0.1f, 1.0 / 255.0);
    EXPECT_FALSE (fader.fading);
}

TEST (ScrollbarFader, NothingToScrollAndDeletedBars)
{
    auto whole = makeBar (100.0);
    auto gone = makeBar (10.0);
    auto kept = makeBar (10.0);
    {
        ScrollbarFader fader;
        fader.addScrollBarToAnimate (*whole);
        fader.addScrollBarToAnimate (*gone);
        fader.addScrollBarToAnimate (*kept);
        whole->setAlpha (0.1f);
        // Read back because 8-bit rounding means it need not equal 0.1f exactly.
        const auto dimmed = whole->getAlpha();
        fader.scrollBarMoved (whole.get(), 0.0);
        EXPECT_EQ (whole->getAlpha(), dimmed);
        EXPECT_FALSE (fader.isTimerRunning());

        // Deleted while still registered: the next move and tick must skip it and still fade the
        // remaining bar.
        gone.reset();
        fader.scrollBarMoved (kept.get(), 1.0);
        fader.timerCallback();
        EXPECT_NEAR (kept->getAlpha(), 0.95f, 1.0e-3);
    }

    // the fader's look-and-feel is taken off the bars it leaves behind
    EXPECT_EQ (&kept->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST (ScrollbarFader, ThumbHasRoundedEndsInsideTheBar)
{
    ScrollbarFader::Laf laf;
    juce::ScrollBar bar (true);
    juce::Image image (juce::Image::ARGB, 12, 200, true);
    juce::Graphics g (image);
    // The thumb starts at 50 and is 60 long, covering y 50 to 110, so 80 lies inside and 30 above
    // it. The image starts transparent, so untouched pixels have alpha 0.
    laf.drawScrollbar (g, bar, 0, 0, 12, 200, true, 50, 60, false, false);

    EXPECT_EQ (image.getPixelAt (6, 80).getAlpha(), (juce::uint8) juce::roundToInt (0.3f * 255.0f));
    EXPECT_EQ (image.getPixelAt (6, 30).getAlpha(), 0);   // outside the thumb
    EXPECT_EQ (image.getPixelAt (1, 80).getAlpha(), 0);   // inset by 4 on a 12-wide bar
}
} // namespace
} // namespace quor
