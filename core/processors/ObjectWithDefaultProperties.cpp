/*
 * Converts between a list of juce::Value objects and a juce::DynamicObject, with the named
 * defaults as the schema. Entry i of values belongs to entry i of defaultValues, so the order of
 * the defaults decides which value gets which name. A property left out on export comes back as
 * its default on import, as long as the defaults have not changed in between.
 */
#include "core/processors/ObjectWithDefaultProperties.h"

namespace quor
{

juce::var ObjectWithDefaultProperties::getDefaultProperty (int index) const
{
    return juce::isPositiveAndBelow (index, defaultValues.size()) ? defaultValues.getValueAt (index) : juce::var();
}

juce::Identifier ObjectWithDefaultProperties::getDefaultablePropertyId (int index) const
{
    return juce::isPositiveAndBelow (index, defaultValues.size()) ? defaultValues.getName (index) : juce::Identifier();
}

juce::var ObjectWithDefaultProperties::getDefaultValue (const juce::var& object, int index) const
{
    const auto id = getDefaultablePropertyId (index);

    // A property that is present but void is returned as it is; only a missing one falls back.
    if (auto* o = object.getDynamicObject(); o != nullptr && id.isValid() && o->hasProperty (id))
        return o->getProperty (id);

    return getDefaultProperty (index);
}

void ObjectWithDefaultProperties::setDefaultValue (juce::var& object, int index, const juce::var& value, const juce::var& defaultValue) const
{
    auto* o = object.getDynamicObject();
    const auto id = getDefaultablePropertyId (index);

    if (o == nullptr || ! id.isValid())
        return;

    // With a default of 5, a value of 5 is skipped and 7 is written. Skipping does not remove a
    // property the object already has.
    if (defaultValue.isVoid() || defaultValue.isUndefined() || value != defaultValue)
        o->setProperty (id, value);
}

juce::var ObjectWithDefaultProperties::toDynamicObject() const
{
    juce::var result (new juce::DynamicObject());

    for (int i = 0; i < getNumDefaultableProperties(); ++i)
        setDefaultValue (result, i, juce::isPositiveAndBelow (i, values.size()) ? values.getReference (i).getValue() : juce::var(), getDefaultProperty (i));

    return result;
}

int ObjectWithDefaultProperties::fromDynamicObject (const juce::var& object)
{
    const int n = getNumDefaultableProperties();

    // The values array may be shorter than the defaults: grow it before writing.
    while (values.size() < n)
        values.add (juce::Value());

    // setValue writes to the underlying source, so values shared through setValues change for
    // their other holders too.
    for (int i = 0; i < n; ++i)
        values.getReference (i).setValue (getDefaultValue (object, i));

    return n;
}

void ObjectWithDefaultProperties::setDefaultValues (const juce::NamedValueSet& newDefaults)
{
    defaultValues = newDefaults;
    defaultsSet = true;
}

void ObjectWithDefaultProperties::setValues (const juce::Array<juce::Value>& otherValues)
{
    // The argument must not be this object's own array, which is emptied before the copy.
    values.clearQuick();

    for (const auto& v : otherValues)
        values.add (juce::Value (v));
}

} // namespace quor
