/*
 * Keeps names and values in parallel arrays and finds slots by linear search. The code relies on
 * names being packed from index 0, so the first null name ends the used part.
 */
#include "scripting_base/engine/RegisterBank.h"

#include "scripting_base/builtins/ScriptValueGraph.h"

namespace quor
{

RegisterBank::~RegisterBank()
{
    // A nested value only a register held is taken apart level by level.
    for (int i = 0; i < numSlots; ++i)
    {
        ScriptValueGraph::release (values[(size_t) i]);
        names[(size_t) i] = {};
    }
}

void RegisterBank::addRegister (const juce::Identifier& name, const juce::var& value)
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slotName = names[(size_t) i];

        // One pass serves both cases: no used slot follows a free one, so reaching a null name
        // proves the name is not stored. With a and b held, adding b again overwrites slot 1,
        // while adding c takes slot 2.
        if (slotName == name || slotName.isNull())
        {
            slotName = name;
            ScriptValueGraph::replace (values[(size_t) i], value);
            return;
        }
    }
}

int RegisterBank::getRegisterIndex (const juce::Identifier& name) const
{
    // Free slots carry the null name, so without this test a null name would match the first free
    // slot.
    if (name.isNull())
        return -1;

    for (int i = 0; i < numSlots; ++i)
        if (names[(size_t) i] == name)
            return i;

    return -1;
}

juce::Identifier RegisterBank::getRegisterName (int slot) const
{
    return juce::isPositiveAndBelow (slot, numSlots) ? names[(size_t) slot] : juce::Identifier();
}

int RegisterBank::getNumUsedRegisters() const
{
    for (int i = 0; i < numSlots; ++i)
        if (names[(size_t) i].isNull())
            return i;

    return numSlots;
}

juce::var* RegisterBank::getValuePointer (int slot)
{
    return juce::isPositiveAndBelow (slot, numSlots) ? &values[(size_t) slot] : nullptr;
}

const juce::var& RegisterBank::getValueReference (int slot) const
{
    return juce::isPositiveAndBelow (slot, numSlots) ? values[(size_t) slot] : emptyValue;
}

} // namespace quor
