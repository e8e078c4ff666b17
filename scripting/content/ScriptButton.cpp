#include "scripting/content/ScriptButton.h"
#include "scripting/api/ScriptValueConversions.h"

#include <cmath>

namespace quor
{

ScriptButton::ScriptButton (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                            const juce::Identifier& componentName, int newX, int newY)
    : ScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 28);

    addPropertyId ("filmstripImage", "");
    addPropertyId ("numStrips", "2");
    addPropertyId ("isVertical", true);
    addPropertyId ("scaleFactor", 1.0);
    addPropertyId ("radioGroup", 0);
    addPropertyId ("isMomentary", 0);
    addPropertyId ("enableMidiLearn", true);
    addPropertyId ("setValueOnClick", false);
    addPropertyId ("mouseCursor", "ParentCursor");

    hideUnusedProperties();
}

const juce::Identifier& ScriptButton::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptButton");
    return id;
}

void ScriptButton::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();
    showPropertyId (getIdFor (isPluginParameter));
}

ValueToTextConverter ScriptButton::getValueToTextConverter() const
{
    ValueToTextConverter converter;
    converter.active = true;
    converter.itemList = { "Off", "On" };
    return converter;
}

juce::StringArray ScriptButton::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (mouseCursor))
        return getMouseCursorNames();

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptButton::restoreDefaultValue()
{
    const auto d = (double) getPropertyValueAt (defaultValue);
    setValue (std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0);
}

} // namespace quor
