/*
 * Connects a script's curve editor to a bound table and exposes lookup, reset and binding calls to
 * the script. Construction registers the properties, reads the module id and slot, binds the data
 * and then adds the script functions. Snap values and the popup function are merely kept here for
 * the display, which is told of a change through a property message.
 */
#include "scripting/content/ScriptTable.h"

#include "tools/complex_data/Table.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

ScriptTable::ScriptTable (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                          const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY, DataType::Table)
{
    addPropertyId ("tableIndex", 0);
    addPropertyId ("customColours", 0);
    setDefaultValue (width, 100);
    setDefaultValue (height, 50);

    hideUnusedProperties();
    initPropertyFromTreeOrDefault (processorId);
    initPropertyFromTreeOrDefault (tableIndex);
    // Binding depends on processorId and tableIndex, so both are initialised first.
    rebindData();

    addFunction1 ("getTableValue", [] (ApiClass* o, juce::var x) -> juce::var
    {
        return static_cast<ScriptTable*> (o)->getTableValue (parser_text::toDouble (x));
    });
    addFunction2 ("connectToOtherTable", [] (ApiClass* o, juce::var id, juce::var index) -> juce::var
    {
        static_cast<ScriptTable*> (o)->connectToOtherTable (id.toString(), (int) index);
        return juce::var::undefined();
    });
    addFunction1 ("setSnapValues", [] (ApiClass* o, juce::var values) -> juce::var
    {
        static_cast<ScriptTable*> (o)->setSnapValues (values);
        return juce::var::undefined();
    });
    addFunction1 ("referToData", [] (ApiClass* o, juce::var source) -> juce::var
    {
        static_cast<ScriptTable*> (o)->referToData (source);
        return juce::var::undefined();
    });
    addFunction1 ("setTablePopupFunction", [] (ApiClass* o, juce::var f) -> juce::var
    {
        static_cast<ScriptTable*> (o)->setTablePopupFunction (f);
        return juce::var::undefined();
    });
    addFunction1 ("registerAtParent", [] (ApiClass* o, juce::var slot) -> juce::var
    {
        return static_cast<ScriptTable*> (o)->registerAtParent ((int) slot);
    });
}

ScriptTable::~ScriptTable()
{
    // Cleared first, so that weak references already read null while the members are being
    // destroyed.
    masterReference.clear();
}

void ScriptTable::hideUnusedProperties()
{
    ComplexDataScriptComponent::hideUnusedProperties();

    for (auto index : { max, min, defaultValue, textColour })
        hidePropertyId (getIdFor (index));
}

void ScriptTable::restoreDefaultValue()
{
    // Resetting accepts any Table, while getTableValue needs a SampleLookupTable. With nothing
    // bound this does nothing.
    if (auto* t = dynamic_cast<Table*> (getBoundData()))
        t->reset();
}

double ScriptTable::getTableValue (double x)
{
    // The display position is announced asynchronously, so the caller does not wait for listeners.
    if (auto* t = dynamic_cast<SampleLookupTable*> (getBoundData()))
        return (double) t->getInterpolatedValue (x, juce::sendNotificationAsync);

    return 0.0;
}

void ScriptTable::connectToOtherTable (const juce::String& moduleId, int index)
{
    // The module id is stored silently and the index with a notification, so a listener that
    // reacts finds both new values and reacts once.
    setPropertyValue (processorId, moduleId, juce::dontSendNotification);
    setPropertyValue (tableIndex, index, juce::sendNotification);
}

void ScriptTable::setSnapValues (const juce::var& values)
{
    // A value that is not an array is stored all the same (the widget ignores it).
    snapValues = values;
    // No property holds the snap values, so the parameterId message only signals that they should
    // be read again.
    sendPropertyChangeMessage (getIdFor (parameterId));
}

void ScriptTable::setTablePopupFunction (const juce::var& f)
{
    tablePopupFunction = f;
    // Uses the same signal as setSnapValues, so a listener cannot tell from the id which of the
    // two changed.
    sendPropertyChangeMessage (getIdFor (parameterId));
}

} // namespace quor
