#include "scripting/content/ScriptComboBox.h"

#include <cmath>

namespace quor
{

ScriptComboBox::ScriptComboBox (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                const juce::Identifier& componentName, int newX, int newY)
    : ScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 32);
    setDefaultValue (min, 1.0);
    setDefaultValue (defaultValue, 1);

    addPropertyId ("items", "");
    addPropertyId ("fontName", "Default");
    addPropertyId ("fontSize", 13.0);
    addPropertyId ("fontStyle", "plain");
    addPropertyId ("enableMidiLearn", false);
    addPropertyId ("popupAlignment", "bottom");
    addPropertyId ("useCustomPopup", false);

    hideUnusedProperties();
    addEarlyPropertyId (getIdFor (items));

    addFunction1 ("addItem", [] (ApiClass* o, juce::var itemName) -> juce::var
    {
        const auto refusal = checkScriptPropertyValue (itemName);

        if (refusal.isNotEmpty())
            throw juce::String (refusal);

        static_cast<ScriptComboBox*> (o)->addItem (itemName.toString());
        return {};
    });
    addFunction ("getItemText", [] (ApiClass* o) -> juce::var
    {
        auto* c = static_cast<ScriptComboBox*> (o);
        const auto d = (double) c->getValue();
        const auto list = c->getItemList();
        const int index = std::isfinite (d) ? (int) juce::jlimit (-1.0e9, 1.0e9, d) - 1 : -1;
        return juce::isPositiveAndBelow (index, list.size()) ? list[index] : juce::String();
    });
}

const juce::Identifier& ScriptComboBox::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptComboBox");
    return id;
}

void ScriptComboBox::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();
    hidePropertyId (getIdFor (min));
    hidePropertyId (getIdFor (max));
    showPropertyId (getIdFor (isPluginParameter));
}

juce::StringArray ScriptComboBox::getItemList() const
{
    auto list = juce::StringArray::fromTokens (getPropertyValueAt (items).toString(), "\n", "");

    for (int i = list.size(); --i >= 0;)
        if (list[i].trim().isEmpty())
            list.remove (i);

    return list;
}

ValueToTextConverter ScriptComboBox::getValueToTextConverter() const
{
    ValueToTextConverter converter;
    converter.active = true;
    converter.itemList = getItemList();
    return converter;
}

void ScriptComboBox::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                           juce::NotificationType notification)
{
    ScriptComponent::handlePropertyChange (id, newValue, notification);

    // The range follows the list, so the host parameter has one step per item.
    if (id == getIdFor (items))
    {
        setPropertyValue (min, 1.0, notification);
        setPropertyValue (max, juce::jmax (1, getItemList().size()), notification);
    }
}

void ScriptComboBox::addItem (const juce::String& itemName)
{
    auto text = getPropertyValueAt (items).toString();
    text = text.isEmpty() ? itemName : text + "\n" + itemName;
    setPropertyValue (items, text, juce::sendNotification);
    setPropertyValue (min, 1.0, juce::sendNotification);

    // A blank name adds no item: the maximum comes from the item list itself.
    setPropertyValue (max, juce::jmax (1, getItemList().size()), juce::sendNotification);
}

void ScriptComboBox::restoreDefaultValue()
{
    const auto d = (double) getPropertyValueAt (defaultValue);
    setValue (std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0);
}

} // namespace quor
