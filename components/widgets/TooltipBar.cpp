/*
 * Polls the component under the mouse and draws its tooltip in the bar. Each timer tick goes to
 * updateFromComponentUnderMouse, which chooses between showText, fadeStep and leaving things
 * alone. Those two methods change the shared text, alpha and fading flag and request the repaint,
 * and paint passes the result to the look-and-feel.
 */
#include "TooltipBar.h"

#include "core/main_controller/ModalBaseWindow.h"

namespace quor
{

namespace
{
juce::Colour faded (juce::Colour c, float alpha)
{
    // alpha goes up to 3, so the product has to be clamped before the cast to 8 bits: 0xcc times 3
    // is 612 and becomes 255. The text therefore stays at full strength until alpha falls below
    // 1.25, and an opaque background until it falls below 1.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * alpha)));
}

juce::Path createInfoIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    p.addEllipse (10.5f, 5.0f, 3.0f, 3.0f);
    p.addRoundedRectangle (10.5f, 10.0f, 3.0f, 9.0f, 1.0f);
    p.setUsingNonZeroWinding (false); // the dot and the stem are cut out of the disc
    return p;
}
} // namespace

TooltipBar::LookAndFeelMethods::LookAndFeelMethods() : infoIcon (createInfoIcon()) {}

void TooltipBar::LookAndFeelMethods::drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float alpha, const juce::String& text)
{
    const auto w = bar.getWidth();
    const auto h = bar.getHeight();

    g.fillAll (faded (bar.findColour (backgroundColour), alpha));

    int offset = 0;

    if (bar.showInfoIcon)
    {
        auto icon = infoIcon;
        // The box follows the bar's height but the text offset is fixed: a bar 24 high has an icon
        // 16 wide, ending at x 20, and text from x 28.
        const juce::Rectangle<float> box (4.0f, 4.0f, (float) (h - 8), (float) (h - 8));
        icon.applyTransform (icon.getTransformToScaleToFit (box, true));
        g.setColour (faded (bar.findColour (iconColour), alpha));
        g.fillPath (icon);
        offset = 24;
    }

    g.setColour (faded (bar.findColour (textColour), alpha));
    g.setFont (bar.font);
    g.drawText (text, juce::Rectangle<int> (offset + 4, 0, w - offset, h), juce::Justification::centredLeft, true);
}

TooltipBar::TooltipBar()
{
    setLookAndFeel (&defaultLaf);
    startTimer (30);
    setColour (backgroundColour, juce::Colour (0xff383838));
    setColour (iconColour, juce::Colour (0x33ffffff));
    setColour (textColour, juce::Colour (0xccffffff));
}

TooltipBar::~TooltipBar()
{
    // defaultLaf is a member and is destroyed before the Component base, which must not keep a
    // pointer to it.
    setLookAndFeel (nullptr);
    stopTimer();
}

void TooltipBar::paint (juce::Graphics& g)
{
    // Without text not even the background is drawn, so the bar is invisible between tooltips.
    if (currentText.isEmpty())
        return;

    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawTooltipBar (g, *this, alpha, currentText);
}

void TooltipBar::timerCallback()
{
    updateFromComponentUnderMouse (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

void TooltipBar::updateFromComponentUnderMouse (juce::Component* underMouse)
{
    ModalBaseWindow* window = nullptr;

    // Looked up on every tick, so the bar can be moved to another parent at any time.
    for (auto* p = getParentComponent(); p != nullptr && window == nullptr; p = p->getParentComponent())
        window = dynamic_cast<ModalBaseWindow*> (p);

    if (window == nullptr || underMouse == nullptr)
        return;

    auto* windowComponent = window->getMainComponent();

    // isParentOf covers children at any depth but not the window's component itself: over its bare
    // surface, a running fade pauses.
    if (windowComponent == nullptr || ! windowComponent->isParentOf (underMouse))
        return;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (underMouse))
        showText (client->getTooltip());
    else
        fadeStep();
}

void TooltipBar::showText (const juce::String& text)
{
    if (text.isEmpty())
    {
        fadeStep();
        return;
    }

    fading = false;
    alpha = 3.0f;

    if (text != currentText)
    {
        currentText = text;
        repaint();
    }
}

void TooltipBar::fadeStep()
{
    if (currentText.isEmpty())
        return;

    // The first call only arms the fade at 3.0; the next thirty lower it. At 30 ms a tick the text
    // is gone after about a second.
    if (fading)
    {
        alpha -= 0.1f;

        if (alpha <= 1.0e-4f) // thirty steps of 0.1 reach 0 up to rounding
        {
            alpha = 0.0f;
            fading = false;
            currentText.clear();
        }
    }
    else
    {
        fading = true;
        alpha = 3.0f;
    }

    repaint();
}

} // namespace quor
