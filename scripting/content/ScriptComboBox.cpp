/*
 * Keeps a choice list as one text property with a line per item, and a value that counts the items
 * from 1. getItemList splits that text, and the item count, the host parameter's texts and
 * getItemText are derived from its result. A change of the items, through handlePropertyChange or
 * addItem, stores the text first and then counts it again to set max.
 */
#include "scripting/content/ScriptComboBox.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"

#include <cmath>

namespace quor
{

ScriptComboBox::ScriptComboBox (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 32);
    setDefaultValue (min, 1.0);
    setDefaultValue (defaultValue, 1);

    addPropertyId (pooledIdentifier ("items"), "");
    addPropertyId (pooledIdentifier ("fontName"), "Default");
    addPropertyId (pooledIdentifier ("fontSize"), 13.0);
    addPropertyId (pooledIdentifier ("fontStyle"), "plain");
    addPropertyId (pooledIdentifier ("enableMidiLearn"), false);
    addPropertyId (pooledIdentifier ("popupAlignment"), "bottom");
    addPropertyId (pooledIdentifier ("useCustomPopup"), false);

    hideUnusedProperties();
    // Applying items sets max to the item count, so it has to come before a max given in the same
    // object, which would otherwise be overwritten.
    addEarlyPropertyId (getIdFor (items));

    addFunction1 (pooledIdentifier ("addItem"), [] (ApiClass* o, juce::var itemName) -> juce::var
    {
        const auto refusal = checkScriptPropertyValue (itemName);

        if (refusal.isNotEmpty())
            throw juce::String (refusal);

        static_cast<ScriptComboBox*> (o)->addItem (itemName.toString());
        return {};
    });
    addFunction (pooledIdentifier ("getItemText"), [] (ApiClass* o) -> juce::var { return static_cast<ScriptComboBox*> (o)->getItemText(); });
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
    // The empty set of quote characters means that quotes in an item do not join lines.
    auto list = juce::StringArray::fromTokens (getPropertyValueAt (items).toString(), "\n", "");

    // Walked backwards, so a removal shifts only entries already checked. The lines "Sine", "", "
    // " and "Saw" leave Sine and Saw; spaces around a kept item stay.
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
    // The range follows the list, so the host parameter has one step per item.
    if (id == getIdFor (items))
    {
        // Stored before it is counted, because getItemList reads the stored text. The base class
        // call below stores the same text again with the caller's notification.
        setPropertyValue (items, newValue, juce::sendNotification);
        setPropertyValue (max, getItemList().size(), juce::sendNotification);
    }

    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

void ScriptComboBox::addItem (const juce::String& itemName)
{
    // The first item added to an empty list leaves a leading line feed, which getItemList drops as
    // a blank entry.
    const auto text = getPropertyValueAt (items).toString() + "\n" + itemName.substring (0, 128);
    setPropertyValue (items, text, juce::sendNotification);
    setPropertyValue (min, 1, juce::dontSendNotification);

    // The maximum is counted from the list: a blank name adds no item, so "+1" would
    // leave a step the host cannot name.
    setPropertyValue (max, getItemList().size(), juce::dontSendNotification);
}

juce::String ScriptComboBox::getItemText() const
{
    auto list = getItemList();
    // In custom mode the value counts only entries that can be chosen: with the lines **Osc**,
    // Osc::Sine, ___ and Osc::Saw, value 2 gives "Saw".
    const bool custom = (bool) getPropertyValueAt (useCustomPopup);

    if (custom)
        for (int i = list.size(); --i >= 0;)
            if (list[i].startsWith ("**") || list[i].startsWith ("___"))
                list.remove (i);

    const auto d = parser_text::toDouble (getValue());
    // A value that is not finite becomes -1 and so "No options"; 2.9 is cut to 2. The limits keep
    // the cast to int defined.
    const int v = std::isfinite (d) ? (int) juce::jlimit (-1.0e9, 1.0e9, d) : -1;

    if (v < 0 || v > list.size())
        return "No options";

    const auto entry = v == 0 ? juce::String() : list[v - 1];
    return custom && entry.contains ("::") ? entry.fromFirstOccurrenceOf ("::", false, false) : entry;
}

juce::StringArray ScriptComboBox::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (popupAlignment))
        return { "bottom", "top", "topRight", "bottomRight" };

    if (id == getIdFor (fontName))
        return { "Default", "Oxygen", "Source Code Pro" };

    return ScriptComponent::getPropertyOptions (id);
}

juce::Array<std::pair<int, juce::var>> ScriptComboBox::getLinkedPropertyDefaults() const
{
    auto entries = ScriptComponent::getLinkedPropertyDefaults();
    // The void value tells applyLink to copy the target's items.
    entries.add ({ (int) items, juce::var() });
    return entries;
}

void ScriptComboBox::restoreDefaultValue()
{
    const auto d = parser_text::toDouble (getPropertyValueAt (defaultValue));
    setValue (std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0);
}

} // namespace quor
