#pragma once

#include "scripting/content/PooledImageSlot.h"
#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** The script knob ("ScriptSlider", made by Content.addKnob): a numeric value with a range,
    a step, an optional middle position (skew) and a display mode whose converter the host
    parameter uses for its texts.

    Modes ("Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan",
    "NormalizedPercentage") install their range, step, suffix and middle only while the
    slider still has the range of its previous mode: a range the script set is kept.
    The "Range" style keeps two more values (the thumbs) beside the ordinary value.

    Properties 27 to 42 follow the base ids ("mode", "style", "stepSize", "middlePosition",
    "suffix", ...); "mode" is applied before the others when properties come from an object.
    Threads: as ScriptComponent.
*/
class ScriptSlider : public NamedScriptComponent<ScriptSlider>
{
public:
    enum Properties
    {
        mode = numBaseProperties, style, stepSize, middlePosition, suffix, filmstripImage, numStrips,
        isVertical, scaleFactor, mouseSensitivity, dragDirection, showValuePopup, showTextBox,
        scrollWheel, enableMidiLearn, sendValueOnDrag, numSliderProperties
    };

    /** The default range of a mode: start, end, interval, centre (skew), suffix. */
    struct ModeRange
    {
        double start = 0.0, end = 1.0, interval = 0.0;
        double skew = 1.0;
        juce::String suffix;
    };

    /** The range of the mode at that index of the mode names; 0..1, interval 0 for -1. */
    static ModeRange getModeRange (int modeIndex);
    static const juce::StringArray& getModeNames();

    /** The constants object of createModifiers ("Modifiers"). */
    struct ModifierObject : public ConstScriptingObject
    {
        explicit ModifierObject (ProcessorWithScriptingContent* owner);
        juce::Identifier getObjectName() const override { return "Modifiers"; }
    };

    ScriptSlider (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                  const juce::Identifier& name, int x, int y);

    static constexpr const char* typeName = "ScriptSlider";

    bool canBeHostParameter() const override { return true; }
    void hideUnusedProperties() override;
    ValueToTextConverter getValueToTextConverter() const override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyDefaults() const override;

    /** The default as a finite 32-bit float (non-normal values read as +0). */
    void restoreDefaultValue() override;

    /** Through the skewed range (min, max, middle); nothing or 0 for an invalid range. */
    void setValueNormalized (double normalizedValue) override;
    double getValueNormalized() const override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& controlTree) override;

    void setMode (const juce::String& modeName);
    void setStyle (const juce::String& styleName);
    void setMidPoint (double middle);
    void setRange (double newMin, double newMax, double newStepSize);

    int getModeIndex() const noexcept { return modeIndex; }
    int getSliderStyle() const noexcept { return sliderStyle; }
    bool isRangeStyle() const noexcept { return sliderStyle == 9; }
    double getRangeMinValue() const noexcept { return rangeMinValue; }
    double getRangeMaxValue() const noexcept { return rangeMaxValue; }
    juce::var getModifiersObject() const { return modifiersObject; }

    /** The function setValuePopupFunction stored (void when none). */
    juce::var getValuePopupFunction() const { return valuePopupFunction; }

    /** The skin filmstripImage names, loaded from the image pool (null: the default look).
        Any thread. */
    juce::Image getFilmstripImage() const { return filmstrip.get(); }

private:
    PooledImageSlot filmstrip;

    void registerSliderMethods();
    double getEffectiveMiddle() const;

    int modeIndex = 4;
    int sliderStyle = 7;
    juce::var valuePopupFunction, modifiersObject;
    double rangeMinValue = 0.0, rangeMaxValue = 1.0;
};

} // namespace quor
