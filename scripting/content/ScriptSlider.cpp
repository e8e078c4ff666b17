#include "scripting/content/ScriptSlider.h"

namespace quor
{

ScriptSlider::ScriptSlider (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                            const juce::Identifier& componentName, int newX, int newY)
    : ScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 48);
    setDefaultValue (defaultValue, 0.0);

    addPropertyId ("mode", "Linear");
    addPropertyId ("style", "Knob");
    addPropertyId ("stepSize", 0.01);
    addPropertyId ("middlePosition", -1.0);
    addPropertyId ("suffix", "");
    addPropertyId ("filmstripImage", "Use default skin");
    addPropertyId ("numStrips", 0);
    addPropertyId ("isVertical", true);
    addPropertyId ("scaleFactor", 1.0);
    addPropertyId ("mouseSensitivity", 1.0);
    addPropertyId ("dragDirection", "Diagonal");
    addPropertyId ("showValuePopup", "No");
    addPropertyId ("showTextBox", true);
    addPropertyId ("scrollWheel", true);
    addPropertyId ("enableMidiLearn", true);
    addPropertyId ("sendValueOnDrag", true);

    hideUnusedProperties();
    addEarlyPropertyId (getIdFor (mode));
}

const juce::Identifier& ScriptSlider::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptSlider");
    return id;
}

void ScriptSlider::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();
    showPropertyId (getIdFor (isPluginParameter));
}

ValueToTextConverter ScriptSlider::getValueToTextConverter() const
{
    ValueToTextConverter converter;
    const auto modeName = getPropertyValueAt (mode).toString();

    if (juce::StringArray { "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage" }.contains (modeName))
        converter.active = converter.setFunctionPair (modeName);

    return converter;
}

juce::StringArray ScriptSlider::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (mode))
        return { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan", "NormalizedPercentage" };

    if (id == getIdFor (style))
        return { "Knob", "Horizontal", "Vertical", "Range" };

    if (id == getIdFor (stepSize))
        return { "0.01", "0.1", "1.0" };

    if (id == getIdFor (dragDirection))
        return { "Diagonal", "Vertical", "Horizontal" };

    if (id == getIdFor (showValuePopup))
        return { "No", "Above", "Below", "Left", "Right" };

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptSlider::restoreDefaultValue()
{
    setValue ((double) getPropertyValueAt (defaultValue));
}

} // namespace quor
