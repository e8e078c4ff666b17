#include "ToggleButtonList.h"

namespace quor
{

ToggleButtonList::ToggleButtonList (const juce::StringArray& names, Listener* l) : listener (l)
{
    for (const auto& name : names)
    {
        auto* b = buttons.add (new juce::ToggleButton (name));
        b->addListener (this);
        addAndMakeVisible (b);
    }

    setSize (200, juce::jmax (1, buttons.size()) * rowHeight);
}

ToggleButtonList::~ToggleButtonList()
{
    for (auto* b : buttons)
        b->removeListener (this);
}

void ToggleButtonList::setValue (int index, bool on, juce::NotificationType n)
{
    if (auto* b = buttons[index])
        b->setToggleState (on, n);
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

} // namespace quor
