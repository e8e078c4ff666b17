#pragma once

#include "tools/events/QuorEvent.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

#include <array>

namespace quor
{

class ModulatorSynth;

/** Makes all sound generators below one synth chain use the same voice index for the same
    event: slot k (one per voice index, 256) holds the event that owns index k and the
    number of synths that use it; each registered synth has the set of indices it uses.

    The root synth chain owns it and hands it to its child synths, which keep only a weak
    reference. The first synth to start a voice for an event stores the event in the slot
    of that voice's index; siblings then find the index by the event.

    Thread contract: lookups, count changes, storing and the end-of-block cleanup run on the
    audio thread; rebuildChildSynthList may run on other threads: it collects under the
    iterator lock and swaps the registered list under the write side of `lock`, while the
    audio thread only tries the read side (a record update missed during a swap is redone
    by the next cleanup).
*/
class UniformVoiceHandler
{
public:
    static constexpr int numSlots = 256;

    explicit UniformVoiceHandler (ModulatorSynth* rootSynthChain);
    ~UniformVoiceHandler();

    /** Registers every synth below the root except synth chains and synths inside groups. */
    void rebuildChildSynthList();

    /** The first slot whose event equals e in all 16 bytes, else -1. */
    int getVoiceIndex (const QuorEvent& e) const noexcept;

    /** True when the slot holds no event (indices beyond 255 are never free). */
    bool isSlotFree (int index) const noexcept { return juce::isPositiveAndBelow (index, numSlots) && slots[(size_t) index].event.isEmpty(); }

    /** Stores the event in the slot when the slot is free (indices beyond 255 are ignored). */
    void storeEvent (int index, const QuorEvent& e) noexcept;

    void incrementVoiceCount (int index) noexcept;

    /** Clears the index in the synth's record and decrements the slot's count (not below 0). */
    void decrementVoiceCount (ModulatorSynth* synth, int index) noexcept;

    /** Frees every slot that holds an event no synth uses any more. */
    void cleanupAfterBlock() noexcept;

    int getNumRegisteredSynths() const noexcept { return registeredSynths.size(); }
    int getUseCount (int index) const noexcept { return juce::isPositiveAndBelow (index, numSlots) ? slots[(size_t) index].useCount : 0; }
    bool isIndexUsedBy (const ModulatorSynth* synth, int index) const noexcept;

private:
    struct Slot
    {
        uint8_t useCount = 0;
        QuorEvent event;
    };

    struct Record
    {
        std::array<uint32_t, 8> indices {};
        bool isEmpty = true;
        juce::WeakReference<ModulatorSynth> synth;

        void setBit (int index, bool value) noexcept;
    };

    ReadWriteSpinLock lock;
    bool rebuildFlag = false;
    std::array<Slot, numSlots> slots {};
    juce::WeakReference<ModulatorSynth> rootSynth;
    juce::Array<Record> registeredSynths;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UniformVoiceHandler)
    JUCE_DECLARE_NON_COPYABLE (UniformVoiceHandler)
};

} // namespace quor
