/*
 * Keeps a column of toggle buttons matching a list of names and reports clicks to one listener as
 * row index and new state. setNames deletes and recreates the buttons, so pointers from getButton
 * and the on/off states don't survive it, while the text colour does. The timer changes nothing
 * itself; it only calls the listener.
 */
#include "ToggleButtonList.h"

namespace quor
{

ToggleButtonList::ToggleButtonList (const juce::StringArray& names, Listener* l) : listener (l)
{
    setNames (names);
}

ToggleButtonList::~ToggleButtonList()
{
    stopTimer();

    for (auto* b : buttons)
        b->removeListener (this);
}

void ToggleButtonList::setNames (const juce::StringArray& names)
{
    for (auto* b : buttons)
        b->removeListener (this);

    buttons.clear();

    for (const auto& name : names)
    {
        auto* b = buttons.add (new juce::ToggleButton (name));
        b->setColour (juce::ToggleButton::textColourId, textColour);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // An empty list still takes one row: 0 names give 24 pixels, 3 give 72.
    setSize (getWidth() > 0 ? getWidth() : 200, juce::jmax (1, buttons.size()) * rowHeight);
    // setSize calls resized only when the size changes, so with an unchanged number of names the
    // new buttons would otherwise keep empty bounds.
    resized();
}

juce::StringArray ToggleButtonList::getNames() const
{
    juce::StringArray names;

    for (auto* b : buttons)
        names.add (b->getButtonText());

    return names;
}

void ToggleButtonList::setValue (int index, bool on, juce::NotificationType n)
{
    // An index out of range yields null and is ignored.
    if (auto* b = buttons[index])
        b->setToggleState (on, n);
}

void ToggleButtonList::startPeriodicCheck (int intervalMs)
{
    if (intervalMs > 0)
        startTimer (intervalMs);
    else
        stopTimer();
}

void ToggleButtonList::setColourAndFont (juce::Colour c, juce::Font f)
{
    textColour = c;
    font = f;

    for (auto* b : buttons)
        b->setColour (juce::ToggleButton::textColourId, textColour);

    repaint();
}

void ToggleButtonList::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (0, i * rowHeight, getWidth(), rowHeight);
}

void ToggleButtonList::buttonClicked (juce::Button* b)
{
    if (listener != nullptr)
        listener->toggleButtonWasClicked (buttons.indexOf (static_cast<juce::ToggleButton*> (b)), b->getToggleState());
}

void ToggleButtonList::timerCallback()
{
    if (listener != nullptr)
        listener->periodicCheckCallback (*this);
}

} // namespace quor
