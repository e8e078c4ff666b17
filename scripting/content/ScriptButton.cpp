/*
 * Sets up the switch control's properties and keeps its filmstrip image in step with the
 * filmstripImage property. handlePropertyChange loads or clears the image slot and then lets the
 * base class store the property; getFilmstripImage reads the slot. Scripts get one more method,
 * setPopupData, which keeps data and a rectangle for the getters in the header.
 */
#include "scripting/content/ScriptButton.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"
#include "scripting_base/api/ScriptValueConversions.h"

#include <cmath>

namespace quor
{

ScriptButton::ScriptButton (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                            const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 28);

    // Added in the order of the Properties enum, which starts at numBaseProperties: a property is
    // found by its position.
    addPropertyId (pooledIdentifier ("filmstripImage"), "");
    addPropertyId (pooledIdentifier ("numStrips"), "2");
    addPropertyId (pooledIdentifier ("isVertical"), true);
    addPropertyId (pooledIdentifier ("scaleFactor"), 1.0);
    addPropertyId (pooledIdentifier ("radioGroup"), 0);
    addPropertyId (pooledIdentifier ("isMomentary"), 0);
    addPropertyId (pooledIdentifier ("enableMidiLearn"), true);
    addPropertyId (pooledIdentifier ("setValueOnClick"), false);
    addPropertyId (pooledIdentifier ("mouseCursor"), "ParentCursor");

    hideUnusedProperties();

    addFunction2 (pooledIdentifier ("setPopupData"), [] (ApiClass* o, juce::var data, juce::var position) -> juce::var
    {
        auto* b = static_cast<ScriptButton*> (o);
        b->popupData = data;

        auto r = juce::Result::ok();
        b->popupPosition = getIntRectangleFromVar (position, &r);

        // getIntRectangleFromVar reports a bad position through r, which becomes a thrown script
        // error here.
        if (r.failed())
            throw juce::String ("position must be an array with this structure: [x, y, w, h]");

        return {};
    });
}

void ScriptButton::hideUnusedProperties()
{
    // The base class hides isPluginParameter, so it has to be shown after that call.
    ScriptComponent::hideUnusedProperties();
    hidePropertyId (getIdFor (max));
    hidePropertyId (getIdFor (min));
    showPropertyId (getIdFor (isPluginParameter));
}

ValueToTextConverter ScriptButton::getValueToTextConverter() const
{
    ValueToTextConverter converter;
    converter.active = true;
    converter.itemList = { "Off", "On" };
    return converter;
}

void ScriptButton::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                         juce::NotificationType notification)
{
    if (id == getIdFor (filmstripImage))
    {
        const auto t = newValue.toString();
        // An empty text and the "Use default skin" entry offered by getPropertyOptions both mean
        // no image.
        const bool clears = t.isEmpty() || t == "Use default skin";
        setPropertyValue (filmstripImage, clears ? juce::String() : t, juce::dontSendNotification);

        // A reference the pool cannot find leaves the default look.
        if (clears)
            filmstrip.clear();
        else
            filmstrip.load (getOwnerProcessor(), t);
    }

    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

juce::StringArray ScriptButton::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (filmstripImage))
        return { "Load new File", "Use default skin" };

    if (id == getIdFor (mouseCursor))
        return getMouseCursorNames();

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptButton::restoreDefaultValue()
{
    const auto d = parser_text::toDouble (getPropertyValueAt (defaultValue));
    // A default that is not finite gives 0. The limits keep the cast to int defined: 1e12 becomes
    // 2147483647, and 0.9 is cut to 0.
    setValue (std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0);
}

} // namespace quor
