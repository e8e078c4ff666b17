#include "scripting/content/ScriptLabel.h"

namespace quor
{

ScriptLabel::ScriptLabel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                          const juce::Identifier& componentName, int newX, int newY)
    : ScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 28);
    setDefaultValue (bgColour, (juce::int64) 0);
    setDefaultValue (itemColour, (juce::int64) 0);
    setDefaultValue (textColour, (juce::int64) 0xffffffff);
    setDefaultValue (saveInPreset, false);

    addPropertyId ("fontName", "Arial");
    addPropertyId ("fontSize", 13.0);
    addPropertyId ("fontStyle", "plain");
    addPropertyId ("alignment", "centred");
    addPropertyId ("editable", true);
    addPropertyId ("multiline", false);
    addPropertyId ("updateEachKey", false);

    hideUnusedProperties();
}

const juce::Identifier& ScriptLabel::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptLabel");
    return id;
}

void ScriptLabel::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();

    for (auto index : { (int) defaultValue, (int) min, (int) max, (int) automationID })
        hidePropertyId (getIdFor (index));
}

juce::var ScriptLabel::getValue() const
{
    return getPropertyValueAt (text).toString();
}

void ScriptLabel::setValue (const juce::var& newValue)
{
    const auto refusal = checkScriptPropertyValue (newValue);

    if (refusal.isNotEmpty())
        return;

    ScriptComponent::setValue (newValue.toString());
    setPropertyValue (text, newValue.toString(), juce::sendNotification);
}

} // namespace quor
