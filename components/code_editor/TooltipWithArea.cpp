#include "components/code_editor/TooltipWithArea.h"

namespace mcl
{

struct TooltipWithArea::Popup : public juce::Component
{
    Popup (const juce::String& t, std::function<void()> f) : text (t), callback (std::move (f))
    {
        const auto font = getFont();
        const auto width = juce::jmin (600, (int) std::ceil (font.getStringWidthFloat (text)) + 16);
        juce::AttributedString s;
        s.append (text, font, juce::Colours::white);
        layout.createLayout (s, (float) width - 16.0f);
        setSize (width, (int) std::ceil (layout.getHeight()) + 10);
        setInterceptsMouseClicks (callback != nullptr, false);
    }

    static juce::Font getFont() { return juce::Font (14.0f); }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff333333));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 3.0f, 1.0f);
        layout.draw (g, getLocalBounds().toFloat().reduced (8.0f, 5.0f));
    }

    void mouseDown (const juce::MouseEvent&) override
    {
        if (callback)
            callback();
    }

    juce::String text;
    std::function<void()> callback;
    juce::TextLayout layout;
};

TooltipWithArea::TooltipWithArea (juce::Component& watchedComponent, Client& c) : watched (&watchedComponent), client (&c)
{
    timer.onTick = [this] { poll(); };
    timer.startTimer (ManualClock::tickMilliseconds);
}

TooltipWithArea::~TooltipWithArea()
{
    timer.stopTimer();

    if (popup != nullptr && popupParent != nullptr)
        popupParent->removeChildComponent (popup.get());
}

void TooltipWithArea::hide()
{
    current = {};

    if (popup == nullptr)
        return;

    if (popup->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (popup.get(), 300);

    popup->setVisible (false);

    if (popupParent != nullptr)
        popupParent->removeChildComponent (popup.get());

    shadower.reset();
    popup.reset();
}

void TooltipWithArea::showFor (juce::Point<float> position)
{
    auto* w = watched.getComponent();
    auto* c = client.get();

    if (w == nullptr || c == nullptr)
        return;

    auto data = c->tooltipAt (position);

    if (data.isEmpty())
    {
        hide();
        return;
    }

    if (popup != nullptr && data.id == current.id)
        return;

    hide();

    auto* parent = w->getTopLevelComponent();
    popup = std::make_unique<Popup> (data.text, data.callback);
    popupParent = parent;
    const auto anchor = parent->getLocalPoint (w, data.anchor.roundToInt());
    popup->setTopLeftPosition (juce::jlimit (0, juce::jmax (0, parent->getWidth() - popup->getWidth()), anchor.x),
                               juce::jlimit (0, juce::jmax (0, parent->getHeight() - popup->getHeight()), anchor.y));
    parent->addAndMakeVisible (popup.get());
    shadower = std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 6, {}));
    shadower->setOwner (popup.get());
    current = std::move (data);
}

void TooltipWithArea::poll()
{
    auto* w = watched.getComponent();

    if (w == nullptr || ! w->isShowing())
    {
        hide();
        return;
    }

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto position = w->getLocalPoint (nullptr, mouse.getScreenPosition());

    if (! w->getLocalBounds().toFloat().contains (position))
    {
        restingMilliseconds = 0;
        hide();
        return;
    }

    if (position != lastMousePosition)
    {
        lastMousePosition = position;
        restingMilliseconds = 0;

        // A moving mouse keeps a shown tooltip only while it stays in the same area.
        if (popup != nullptr && client != nullptr && client->tooltipAt (position).id != current.id)
            hide();

        return;
    }

    restingMilliseconds += ManualClock::tickMilliseconds;

    if (restingMilliseconds >= delayMilliseconds && popup == nullptr)
        showFor (position);
}

} // namespace mcl
