/*
 * Registered bars share one alpha: a move sets them all to full opacity and starts the waiting
 * period, after which the same timer switches to short steps and lowers them together to the
 * minimum. The fading flag tells the timer callback which of the two phases it is in. Each bar is
 * given the fader's own look-and-feel, so the destructor has to take it back from the bars that
 * still exist before that member dies.
 */
#include "ScrollbarFader.h"

namespace quor
{

ScrollbarFader::~ScrollbarFader()
{
    for (auto& b : fadedBars)
    {
        if (auto* bar = b.getComponent())
        {
            bar->removeListener (this);

            // A bar keeps only a reference to its look-and-feel, so one that outlives the fader
            // must let go of laf here. A bar that was given another look-and-feel since then keeps
            // it.
            if (&bar->getLookAndFeel() == &laf)
                bar->setLookAndFeel (nullptr);
        }
    }

    stopTimer();
}

void ScrollbarFader::addScrollBarToAnimate (juce::ScrollBar& bar)
{
    bar.removeListener (this);
    bar.addListener (this);

    if (&bar.getLookAndFeel() != &laf)
    {
        bar.setLookAndFeel (&laf);
        bar.sendLookAndFeelChange();
    }

    fadedBars.add (&bar);
}

void ScrollbarFader::scrollBarMoved (juce::ScrollBar* bar, double)
{
    // A bar whose visible range covers its whole limit has nothing to scroll, so it does not light
    // up the others.
    if (bar == nullptr || bar->getCurrentRange() == bar->getRangeLimit())
        return;

    bar->setAlpha (1.0f);

    for (auto& b : fadedBars)
        if (auto* s = b.getComponent())
            s->setAlpha (1.0f);

    fading = false;
    // Starting a running timer again restarts its interval, so continuous scrolling keeps
    // postponing the fade.
    startTimer (waitMs);
}

void ScrollbarFader::timerCallback()
{
    // The first tick after the wait changes to the short interval and goes on to take the first
    // fading step in the same call.
    if (! fading)
    {
        fading = true;
        startTimer (stepMs);
    }

    // The first bar's alpha stands for all of them, as they are set together. From 1.0 it goes to
    // 0.95, 0.9 and so on, reaching 0.1 after about 18 steps, a little over half a second.
    auto* first = fadedBars.isEmpty() ? nullptr : fadedBars.getReference (0).getComponent();
    const auto alpha = juce::jmax (minimumAlpha, (first != nullptr ? first->getAlpha() : minimumAlpha) - step);

    for (auto& b : fadedBars)
        if (auto* s = b.getComponent())
            s->setAlpha (alpha);

    if (alpha <= minimumAlpha)
    {
        fading = false;
        stopTimer();
    }
}

void ScrollbarFader::Laf::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
{
    g.setColour (bg);
    g.fillRect (x, y, width, height);
    g.setColour (juce::Colours::white.withAlpha (isMouseDown ? 0.5f : (isMouseOver ? 0.4f : 0.3f)));

    const auto size = juce::jmax (0, thumbSize);
    auto thumb = isScrollbarVertical
                   ? juce::Rectangle<float> ((float) x, (float) (y + juce::jmin (height, thumbStartPosition)), (float) width, (float) size)
                   : juce::Rectangle<float> ((float) (x + juce::jmin (width, thumbStartPosition)), (float) y, (float) size, (float) height);

    // A vertical bar 12 units wide gets an inset of 4 and so a thumb 4 wide; one 8 units wide gets
    // an inset of 2 and also ends up 4 wide.
    const auto inset = thumb.getWidth() > 10.0f ? 4.0f : 2.0f;
    thumb = thumb.withSizeKeepingCentre (juce::jmax (0.0f, thumb.getWidth() - 2.0f * inset),
                                         juce::jmax (0.0f, thumb.getHeight() - 2.0f * inset));
    g.fillRoundedRectangle (thumb, juce::jmin (thumb.getWidth(), thumb.getHeight()) * 0.5f);
}

} // namespace quor
