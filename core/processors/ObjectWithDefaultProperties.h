#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** A base for interface objects whose settings are a fixed list of named properties with
    default values, held as juce::Value objects and exported to / imported from a var that
    holds a juce::DynamicObject.

    Exporting writes only the properties whose value differs from their default (a property
    whose default is void is always written), so stored layouts stay short; importing sets
    every property, taking the default for each one the object lacks.

    Thread contract: message thread only (juce::Value is not thread-safe).
*/
class ObjectWithDefaultProperties
{
public:
    virtual ~ObjectWithDefaultProperties() = default;

    virtual juce::var toDynamicObject() const;

    /** Sets every value (the values array is sized to the defaults first); returns the
        number of properties. */
    virtual int fromDynamicObject (const juce::var& object);

    /** An empty var outside the list. */
    virtual juce::var getDefaultProperty (int index) const;
    virtual int getNumDefaultableProperties() const { return defaultValues.size(); }

    /** An empty id outside the list. */
    virtual juce::Identifier getDefaultablePropertyId (int index) const;

    /** The object's property for the index when it has one, else the default. A copy: keep it
        in a local before taking a pointer into it (getArray, getDynamicObject), as a default
        made on the fly is freed with the temporary. */
    juce::var getDefaultValue (const juce::var& object, int index) const;

    /** Writes the property unless it equals a default that is not void. */
    void setDefaultValue (juce::var& object, int index, const juce::var& value, const juce::var& defaultValue) const;

    void setDefaultValues (const juce::NamedValueSet& newDefaults);
    bool areDefaultsSet() const noexcept { return defaultsSet; }

    /** Shares the sources of the other values (listeners are not copied). */
    void setValues (const juce::Array<juce::Value>& otherValues);

    juce::Array<juce::Value>& getValues() noexcept { return values; }

protected:
    juce::NamedValueSet defaultValues;
    juce::Array<juce::Value> values;
    bool defaultsSet = false;
};

} // namespace quor
