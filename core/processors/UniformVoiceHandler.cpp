/*
 * Keeps a table of voice slots, each pairing an event with a use count, so that the synths below
 * one root can share a voice index for the same event. storeEvent claims an empty slot,
 * getVoiceIndex finds it again, and cleanupAfterBlock empties it once its count is zero. Beside
 * the table, each registered synth has a record with one bit per slot; the lock guards replacing
 * that list.
 */
#include "core/processors/UniformVoiceHandler.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ProcessorTypeIterator.h"

namespace quor
{

// Index 37 is bit 5 of word 1. The index is not checked here, so callers must pass a valid slot.
void UniformVoiceHandler::Record::setBit (int index, bool value) noexcept
{
    auto& word = indices[(size_t) (index / 32)];
    const auto mask = 1u << (uint32_t) (index % 32);
    word = value ? (word | mask) : (word & ~mask);

    isEmpty = true;

    for (auto w : indices)
        isEmpty = isEmpty && w == 0;
}

UniformVoiceHandler::UniformVoiceHandler (ModulatorSynth* rootSynthChain) : rootSynth (rootSynthChain)
{
    lock.setEnabled (true);
    rebuildChildSynthList();
}

UniformVoiceHandler::~UniformVoiceHandler()
{
    registeredSynths.clear();
    rootSynth = nullptr;
    masterReference.clear();
}

// Collects the synths under the iterator lock and takes the write lock just for the swap, which
// keeps it short. The old records end up in newRecords and are freed after the write lock is
// released. New records carry over no bits from the old ones.
void UniformVoiceHandler::rebuildChildSynthList()
{
    auto* root = rootSynth.get();

    if (root == nullptr)
        return;

    juce::Array<Record> newRecords;

    {
        LockHelpers::ScopedTypeLock sl (root->getMainController(), LockHelpers::IteratorLock);
        ProcessorTypeIterator<ModulatorSynth> iter (root);

        while (auto* s = iter.getNext())
        {
            if (s->isInGroup() || dynamic_cast<Chain*> (s) != nullptr)
                continue;

            Record r;
            r.synth = s;
            newRecords.add (r);
        }
    }

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        registeredSynths.swapWith (newRecords);
        rebuildFlag = false;
    }
}

int UniformVoiceHandler::getVoiceIndex (const QuorEvent& e) const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].event == e)
            return ! e.isEmpty() ? i : -1;

    return -1;
}

void UniformVoiceHandler::storeEvent (int index, const QuorEvent& e) noexcept
{
    // The first event keeps the slot; storing into an occupied one does nothing until cleanup
    // empties it.
    if (juce::isPositiveAndBelow (index, numSlots) && slots[(size_t) index].event.isEmpty())
        slots[(size_t) index].event = e;
}

void UniformVoiceHandler::incrementVoiceCount (int index) noexcept
{
    // Stops at 255, because wrapping to 0 would make a slot in use look free to cleanupAfterBlock.
    if (juce::isPositiveAndBelow (index, numSlots) && slots[(size_t) index].useCount < 255)
        ++slots[(size_t) index].useCount;
}

void UniformVoiceHandler::decrementVoiceCount (ModulatorSynth* synth, int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;

    {
        ReadWriteSpinLock::ScopedTryReadLock sl (lock);

        // The try-lock does not wait for a rebuild: if it fails, the bits are left alone and the
        // count still drops.
        if (sl.ok())
            for (auto& r : registeredSynths)
                if (r.synth.get() == synth)
                    r.setBit (index, false);
    }

    auto& count = slots[(size_t) index].useCount;
    count = count > 0 ? (uint8_t) (count - 1) : (uint8_t) 0;
}

void UniformVoiceHandler::cleanupAfterBlock() noexcept
{
    ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    for (int k = 0; k < numSlots; ++k)
    {
        auto& slot = slots[(size_t) k];

        // An event whose count is still zero when this runs loses its slot, so voices must be
        // counted before then.
        if (slot.event.isEmpty() || slot.useCount != 0)
            continue;

        slot.event = QuorEvent();

        if (sl.ok())
            for (auto& r : registeredSynths)
                r.setBit (k, false);
    }
}

// Gives false for a synth without a record, such as a chain.
bool UniformVoiceHandler::isIndexUsedBy (const ModulatorSynth* synth, int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return false;

    for (const auto& r : registeredSynths)
        if (r.synth.get() == synth)
            return (r.indices[(size_t) (index / 32)] >> (uint32_t) (index % 32)) & 1u;

    return false;
}

} // namespace quor
