#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The 32 named value slots of one script namespace, declared in scripts with "reg".

    Slots fill from 0 without gaps: a slot is free while its name is empty, so the
    number of used slots is the index of the first free one. The interpreter resolves
    a register to its slot when it parses a script and afterwards reads and writes the
    slot's value cell directly, without looking the name up again.

    Threads: the script compiler fills the names on the thread that compiles; running
    scripts read and write the values on the threads that run callbacks. Each slot has
    a read-write lock that callers may take around a value access; the bank itself does
    not lock.
*/
class RegisterBank
{
public:
    static constexpr int numSlots = 32;

    RegisterBank() = default;
    ~RegisterBank();

    /** Stores the value in the slot that has this name, or in the first free slot under
        the name. When all 32 slots hold other names nothing is stored. */
    void addRegister (const juce::Identifier& name, const juce::var& value);

    /** The slot holding the name, or -1. */
    int getRegisterIndex (const juce::Identifier& name) const;

    /** The slot's name; empty for a slot number outside 0 to 31. */
    juce::Identifier getRegisterName (int slot) const;

    /** The index of the first free slot, 32 when all are used. */
    int getNumUsedRegisters() const;

    /** The slot's value cell, or nullptr for a slot number outside 0 to 31. */
    juce::var* getValuePointer (int slot);

    /** The slot's value cell, or a void value for a slot number outside 0 to 31. */
    const juce::var& getValueReference (int slot) const;

    /** The lock of one slot, for callers that share a slot between threads. */
    juce::ReadWriteLock& getLock (int slot) { return locks[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }

private:
    std::array<juce::var, numSlots> values;
    std::array<juce::Identifier, numSlots> names;
    std::array<juce::ReadWriteLock, numSlots> locks;
    juce::var emptyValue;

    JUCE_DECLARE_NON_COPYABLE (RegisterBank)
};

} // namespace quor
