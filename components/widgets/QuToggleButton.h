#pragma once

#include "components/widgets/MacroControlledObject.h"
#include "components/widgets/TouchAndHoldComponent.h"

namespace quor
{

/** A toggle button that can work as a momentary button: with isMomentary it is on exactly
    while the left mouse button is held, and each transition notifies (click and state).
    Right-button presses and releases are ignored. */
class MomentaryToggleButton : public juce::ToggleButton
{
public:
    explicit MomentaryToggleButton (const juce::String& name) : juce::ToggleButton (name) {}

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isMomentary = false;
};

/** The on/off button of script interfaces, bound to one processor attribute: on for a value
    of 0.5 or more (a non-finite value shows off). A click writes 1 or 0 as one undoable
    step and moves a controlling macro to 127 or 0. A press with another than the left
    button only opens the (empty) learn menu. With popup data (layout JSON) a click opens a
    floating-tile popup at popupPosition (its size is the popup's), a second click closes it;
    a button inside a popup never opens another. Dragging over a held button does nothing.
    Message thread only.
*/
class QuToggleButton : public MomentaryToggleButton,
                       public juce::Button::Listener,
                       public MacroControlledObject,
                       public TouchAndHoldComponent
{
public:
    explicit QuToggleButton (const juce::String& name);
    ~QuToggleButton() override;

    void setLookAndFeelOwned (juce::LookAndFeel* laf);

    void attachToProcessor (Processor* p, int attributeIndex, const juce::String& name) override;
    void refreshFromAttribute (juce::NotificationType n) override;
    juce::NormalisableRange<double> getAttributeRange() const override { return { 0.0, 1.0, 1.0 }; }
    ValueToTextConverter getTextConverter() const override;
    void onTouchAndHold (juce::Point<int>) override { openLearnMenu(); }

    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void resized() override;

    juce::var popupData;
    juce::Rectangle<int> popupPosition;
    juce::Component::SafePointer<juce::Component> currentPopup;

private:
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuToggleButton)
};

} // namespace quor
