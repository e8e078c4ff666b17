/*
 * Makes a label's text serve as its value. setValue writes the text both to the base class's value
 * and to the "text" property, and getValue reads the property back. An edit of "text" is sent
 * through setValue first, so both places agree whichever way the text came in. Saving and loading
 * carry the same text under "value".
 */
#include "scripting/content/ScriptLabel.h"
#include "tools/text/PooledIdentifier.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/api/ScriptValueConversions.h"

namespace quor
{

ScriptLabel::ScriptLabel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                          const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 28);
    setDefaultValue (bgColour, (juce::int64) 0);
    setDefaultValue (itemColour, (juce::int64) 0);
    // 0xffffffff is too large for a signed 32-bit integer; as an int64 it stays 4294967295 and
    // doesn't turn into -1.
    setDefaultValue (textColour, (juce::int64) 0xffffffff);
    setDefaultValue (saveInPreset, false);

    // Same order as the Properties enum, which getPropertyValueAt and getIdFor rely on.
    addPropertyId (pooledIdentifier ("fontName"), "Arial");
    addPropertyId (pooledIdentifier ("fontSize"), 13.0);
    addPropertyId (pooledIdentifier ("fontStyle"), "plain");
    addPropertyId (pooledIdentifier ("alignment"), "centred");
    addPropertyId (pooledIdentifier ("editable"), true);
    addPropertyId (pooledIdentifier ("multiline"), false);
    addPropertyId (pooledIdentifier ("updateEachKey"), false);

    hideUnusedProperties();

    addFunction1 (pooledIdentifier ("setEditable"), [] (ApiClass* o, juce::var editable) -> juce::var
    {
        auto* l = static_cast<ScriptLabel*> (o);

        // Only while onInit runs; afterwards a soft error and nothing changes.
        if (l->getOwningContent() != nullptr && l->getOwningContent()->isInterfaceCreationAllowed())
            l->setPropertyValue (ScriptLabel::editable, (bool) editable, juce::dontSendNotification);
        else
            l->raiseScriptError ("the editable state of a label can't be changed after onInit()");

        return {};
    });
}

void ScriptLabel::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();

    for (auto index : { (int) defaultValue, (int) min, (int) max, (int) automationID })
        hidePropertyId (getIdFor (index));
}

juce::var ScriptLabel::getValue() const
{
    // Converted, so the result is a text even if the property holds a number.
    return getPropertyValueAt (text).toString();
}

void ScriptLabel::setValue (const juce::var& newValue)
{
    // Numbers, objects and undefined are dropped without a message, as is a text that
    // checkScriptPropertyValue objects to. Callers with other types convert first.
    if (! newValue.isString() || checkScriptPropertyValue (newValue).isNotEmpty())
        return;

    ScriptComponent::setValue (newValue);
    setPropertyValue (text, newValue, juce::dontSendNotification);
}

void ScriptLabel::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                        juce::NotificationType notification)
{
    if (id == getIdFor (text))
        setValue (newValue.toString());

    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

juce::StringArray ScriptLabel::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (alignment))
        return getJustificationNames();

    if (id == getIdFor (fontStyle))
        return { "plain", "bold", "italic", "Password" };

    if (id == getIdFor (fontName))
        return { "Default", "Oxygen", "Source Code Pro" };

    return ScriptComponent::getPropertyOptions (id);
}

juce::ValueTree ScriptLabel::saveToValueTree() const
{
    auto v = ScriptComponent::saveToValueTree();
    // Written after the base class has saved, so "value" holds the text whatever was stored there
    // before.
    v.setProperty ("value", getValue(), nullptr);
    return v;
}

void ScriptLabel::loadFromValueTree (const juce::ValueTree& controlTree)
{
    // A tree without "value" empties the label. The conversion matters here too, since a stored
    // number would otherwise be ignored by setValue.
    setValue (controlTree.getProperty ("value", juce::String()).toString());
}

} // namespace quor
