/*
 * Binds named parameters to getter and setter functions and moves their values in and out of value
 * trees. Saving asks the getters for the current values; restoring sends what the tree holds
 * through one number conversion to the setters. No copy of a value is kept in between.
 */
#include "modules/synths/RawMainProcessor.h"

#include <cmath>

namespace quor::raw
{

namespace
{
const juce::Identifier controlId ("Control"), presetId ("Preset"), idId ("id"), valueId ("value");

/** Numbers pass as floats (non-finite ones as 0); anything else is 0. */
float toParameterValue (const juce::var& v) noexcept
{
    // Text is not parsed, so the string 0.5 gives 0, while a bool true gives 1.
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return 0.0f;

    const auto d = (double) v;
    // The limit lies just inside the float range: 1e300 becomes 3e38 instead of overflowing in the
    // cast.
    return std::isfinite (d) ? (float) juce::jlimit (-3.0e38, 3.0e38, d) : 0.0f;
}
} // namespace

MainProcessor::ParameterBase::ParameterBase (const juce::Identifier& parameterId, std::function<float()> getterFunction,
                                             std::function<void (float)> setterFunction)
    : LambdaStorage<float> { std::move (getterFunction), std::move (setterFunction) }, GenericStorage (parameterId)
{
}

juce::var MainProcessor::ParameterBase::getValue() const
{
    return getter ? juce::var ((double) getter()) : juce::var();
}

void MainProcessor::ParameterBase::setValue (juce::var newValue)
{
    if (setter)
        setter (toParameterValue (newValue));
}

juce::ValueTree MainProcessor::ParameterBase::saveToValueTree() const
{
    juce::ValueTree v (controlId);
    v.setProperty (idId, id.toString(), nullptr);
    v.setProperty (valueId, getValue(), nullptr);
    return v;
}

void MainProcessor::ParameterBase::loadFromValueTree (const juce::ValueTree& v)
{
    // A matching tree without a value property hands over a void var, so the setter receives 0.
    if (v[idId].toString() == id.toString())
        setValue (v[valueId]);
}

//==============================================================================
MainProcessor::MainProcessor (MainController* mc, const juce::String& id) : MidiProcessor (mc, id)
{
}

MainProcessor::~MainProcessor() = default;

MainProcessor::ParameterBase& MainProcessor::addParameter (const juce::Identifier& parameterId, std::function<float()> getter,
                                                           std::function<void (float)> setter)
{
    // Ids should be unique: two parameters with one id write the same property, so the later value
    // is stored and both get it back.
    return *parameters.add (new ParameterBase (parameterId, std::move (getter), std::move (setter)));
}

juce::ValueTree MainProcessor::exportAsValueTree() const
{
    juce::ValueTree v (presetId);

    for (auto* p : parameters)
        v.setProperty (p->id, p->getValue(), nullptr);

    return v;
}

void MainProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    // No tree, or a tree without the id: a void var, which the setter receives as 0.
    for (auto* p : parameters)
        p->setValue (v.isValid() ? v[p->id] : juce::var());
}

} // namespace quor::raw
