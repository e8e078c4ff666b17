#pragma once

#include "components/widgets/MacroControlledObject.h"
#include "components/widgets/SliderWithShiftTextBox.h"
#include "components/widgets/TouchAndHoldComponent.h"

#include <array>

namespace quor
{

/** The knob and slider of script interfaces and framework editors: a juce::Slider bound to
    one processor attribute (MacroControlledObject), with value modes, the shift-click text
    box and modifier actions of SliderWithShiftTextBox, one remembered value per mode, and
    a choice between sending every change to the engine or only the end of a drag.

    Modes (setMode, the script's option names in index order):

    | mode | name                   | range          | interval | skew        | text               |
    |------|------------------------|----------------|----------|-------------|--------------------|
    | 0    | "Frequency"            | 20 .. 20000    | 1        | 1500 at mid | "440 Hz", "1.5 kHz"|
    | 1    | "Decibel"              | -100 .. 0      | 0.1      | -18 at mid  | "-6.0 dB"          |
    | 2    | "Time"                 | 0 .. 20000     | 1        | 1000 at mid | "250 ms"           |
    | 3    | "TempoSync"            | 0 .. 18        | 1        | 1           | tempo names        |
    | 4    | "Linear"               | 0 .. 1         | 0.01     | 1           | "0.25"             |
    | 5    | "Discrete"             | 0 .. 1         | 1        | 1           | "1"                |
    | 6    | "Pan"                  | -100 .. 100    | 1        | 1           | "50L", "50R"       |
    | 7    | "NormalizedPercentage" | 0 .. 1         | 0.01     | 1           | "25%"              |
    | 8    | no mode                | the owner's    |          |             |                    |

    Typed text: Frequency reads "1.5kHz" as 1500, TempoSync an unknown name as 5, Pan "50L"
    as -50, NormalizedPercentage "40" as 0.4; other modes parse the leading number.

    Writes: each value change goes to the engine with Processor::setAttribute (asynchronous,
    not undoable) while sendValueOnDrag is set; every drag that moved the value ends in one
    undoable step from the value at drag start to the final value (a press that moved nothing
    writes nothing). With sendValueOnDrag off the writes of a drag are
    held until its end, while changes outside a drag (wheel, double-click reset, keyboard)
    are written as they happen. A two-value slider never writes its attribute.

    A non-finite attribute value shows as the range start. Message thread only.
*/
class QuSlider : public juce::Slider,
                 public SliderWithShiftTextBox,
                 public MacroControlledObject,
                 public juce::Slider::Listener,
                 public TouchAndHoldComponent
{
public:
    enum Mode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    /** The marker of an absent mid or step in setModeWithRange. */
    static constexpr double absent = 1.7976931348623157e308;

    explicit QuSlider (const juce::String& name);
    ~QuSlider() override;

    static juce::StringArray getModeNames();
    static juce::NormalisableRange<double> getRangeForMode (int mode);
    static juce::String getSuffixForMode (int mode, float panValue);

    /** ln 0.5 / ln ((mid - min) / (max - min)), or 1 when min >= max or mid is outside. */
    static double skewForMidPoint (double min, double max, double mid);
    static double midPointForSkew (const juce::NormalisableRange<double>& r);

    /** The shift-click text box (juce::Slider's own text box is not used). */
    using SliderWithShiftTextBox::showTextBox;

    void setMode (int newMode);
    void setModeWithRange (int newMode, double min, double max, double mid = absent, double step = absent);
    void applyRange (double min, double max, double mid, double step);
    int getMode() const noexcept { return mode; }

    /** Takes ownership of the look-and-feel (a filmstrip, say) and sets it. */
    void setLookAndFeelOwned (juce::LookAndFeel* laf);

    // MacroControlledObject
    void attachToProcessor (Processor* p, int attributeIndex, const juce::String& name) override;
    void refreshFromAttribute (juce::NotificationType n) override;
    juce::NormalisableRange<double> getAttributeRange() const override { return normRange; }
    ValueToTextConverter getTextConverter() const override;

    // juce::Slider
    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void onTextValueChange (double newValue) override;

    /** TempoSync text must be a tempo name; other modes need a digit. */
    bool isParsableText (const juce::String& text) const override;
    void onContextMenuAction() override { openLearnMenu(); }
    void onTouchAndHold (juce::Point<int>) override { openLearnMenu(); }

    bool sendValueOnDrag = true;

private:
    void storeModeValue (double v);

    int mode = numModes;
    std::array<double, numModes> modeValues {};
    double dragStartValue = 0.0;
    bool dragInProgress = false;
    bool valueChangedInDrag = false; // set by the user's changes during the current drag
    juce::NormalisableRange<double> normRange { 0.0, 1.0 };
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuSlider)
};

} // namespace quor
