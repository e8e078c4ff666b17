#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A column of toggle buttons, one per name, each 24 pixels high, that tells its listener
    which one was clicked and its new state. The settings window's MIDI input row is built
    from it. Message thread only.
*/
class ToggleButtonList : public juce::Component,
                         private juce::Button::Listener
{
public:
    static constexpr int rowHeight = 24;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void toggleButtonWasClicked (int index, bool newState) = 0;
        /** A hook for lists that poll their source; nothing by default. */
        virtual void periodicCheckCallback (ToggleButtonList&) {}
    };

    ToggleButtonList (const juce::StringArray& names, Listener* listener);
    ~ToggleButtonList() override;

    void setValue (int index, bool on, juce::NotificationType n);
    int getNumButtons() const noexcept { return buttons.size(); }
    juce::ToggleButton* getButton (int index) const noexcept { return buttons[index]; }

    void resized() override;

private:
    void buttonClicked (juce::Button* b) override;

    juce::OwnedArray<juce::ToggleButton> buttons;
    Listener* listener;
};

} // namespace quor
