#pragma once

#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** The script knob ("ScriptSlider", made by Content.addKnob): a numeric value with a range,
    a step, an optional middle position (skew) and a display mode whose converter the host
    parameter uses for its texts.

    Properties 27 to 42 follow the base ids ("mode", "style", "stepSize", "middlePosition",
    "suffix", ...). Threads: as ScriptComponent.
*/
class ScriptSlider : public ScriptComponent
{
public:
    enum Properties
    {
        mode = numBaseProperties, style, stepSize, middlePosition, suffix, filmstripImage, numStrips,
        isVertical, scaleFactor, mouseSensitivity, dragDirection, showValuePopup, showTextBox,
        scrollWheel, enableMidiLearn, sendValueOnDrag, numSliderProperties
    };

    ScriptSlider (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                  const juce::Identifier& name, int x, int y);

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    bool canBeHostParameter() const override { return true; }
    void hideUnusedProperties() override;
    ValueToTextConverter getValueToTextConverter() const override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void restoreDefaultValue() override;
};

} // namespace quor
