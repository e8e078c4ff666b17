/*
 * Registers methods and constants by name and resolves them to indices. A method lookup yields a
 * slot and an argument count, and a call needs both, since together they address the wrapper.
 * Constants sit in two parallel arrays, so one index serves name and value.
 */
#include "scripting/api/ApiClass.h"

namespace quor
{

ApiClass::ApiClass (int numConstants) : maxConstants (juce::jmax (0, numConstants))
{
}

void ApiClass::addFunctionWithArguments (int numArguments, const juce::Identifier& name, Wrapper wrapper)
{
    for (auto& slot : tables[(size_t) numArguments])
    {
        // A null name marks a free slot, so a method registered under one would be overwritten by
        // the next.
        if (slot.name.isNull())
        {
            slot.name = name;
            slot.wrapper = wrapper;
            return;
        }
    }

    jassertfalse; // more than 64 methods with this argument count
}

void ApiClass::addConstant (const juce::Identifier& name, const juce::var& value)
{
    if (constantNames.size() >= maxConstants)
        return;

    constantNames.add (name);
    constantValues.add (value);
}

void ApiClass::findFunction (const juce::Identifier& name, int& slot, int& numArguments) const
{
    // Slots go outermost: a name at slot 3 without arguments and at slot 1 with two resolves to
    // slot 1, two arguments.
    for (int s = 0; s < numSlotsPerTable; ++s)
    {
        for (int n = 0; n <= maxArguments; ++n)
        {
            // Without isValid, a null name would match the first free slot.
            if (tables[(size_t) n][(size_t) s].name == name && name.isValid())
            {
                slot = s;
                numArguments = n;
                return;
            }
        }
    }

    slot = -1;
    numArguments = -1;
}

juce::Identifier ApiClass::getFunctionName (int numArguments, int slot) const
{
    if (! juce::isPositiveAndNotGreaterThan (numArguments, maxArguments) || ! juce::isPositiveAndBelow (slot, numSlotsPerTable))
        return {};

    return tables[(size_t) numArguments][(size_t) slot].name;
}

juce::var ApiClass::callFunction (int slot, const juce::var* arguments, int numArguments)
{
    if (! juce::isPositiveAndNotGreaterThan (numArguments, maxArguments) || ! juce::isPositiveAndBelow (slot, numSlotsPerTable))
        return {};

    auto wrapper = tables[(size_t) numArguments][(size_t) slot].wrapper;
    return wrapper != nullptr ? wrapper (*this, arguments) : juce::var();
}

int ApiClass::findConstant (const juce::Identifier& name) const
{
    return constantNames.indexOf (name);
}

juce::var ApiClass::getConstantValue (int index) const
{
    // The -1 of a failed findConstant gives a void var here.
    return constantValues[index];
}

} // namespace quor
