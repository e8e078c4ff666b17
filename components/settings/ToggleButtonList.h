#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A column of toggle buttons, one per name, each 24 pixels high, that tells its listener
    which one was clicked and its new state. The settings window's MIDI input row and the
    MIDI source and channel panels are built from it. A list that follows a changing source
    starts a periodic check; the listener then rebuilds it with setNames. Message thread only.
*/
class ToggleButtonList : public juce::Component,
                         private juce::Button::Listener,
                         private juce::Timer
{
public:
    static constexpr int rowHeight = 24;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void toggleButtonWasClicked (int index, bool newState) = 0;
        /** Called by the periodic check; nothing by default. */
        virtual void periodicCheckCallback (ToggleButtonList&) {}
    };

    ToggleButtonList (const juce::StringArray& names, Listener* listener);
    ~ToggleButtonList() override;

    /** Replaces the buttons by one per name (all off) and takes their height. */
    void setNames (const juce::StringArray& names);
    juce::StringArray getNames() const;

    void setValue (int index, bool on, juce::NotificationType n);
    int getNumButtons() const noexcept { return buttons.size(); }
    juce::ToggleButton* getButton (int index) const noexcept { return buttons[index]; }

    /** Calls the listener's periodicCheckCallback every intervalMs (0 stops). */
    void startPeriodicCheck (int intervalMs);

    /** The text colour and font the buttons are drawn with. */
    void setColourAndFont (juce::Colour textColour, juce::Font font);
    const juce::Font& getFont() const noexcept { return font; }

    void resized() override;

private:
    void buttonClicked (juce::Button* b) override;
    void timerCallback() override;

    juce::OwnedArray<juce::ToggleButton> buttons;
    Listener* listener;
    juce::Colour textColour { juce::Colours::white };
    juce::Font font { 14.0f };
};

} // namespace quor
