#include "scripting/processors/NetworkVoiceList.h"

#include "nodeflow/network/core/DspNetwork.h"

namespace quor
{

namespace
{
/** Sets the voice in the handler for the scope (only in a polyphonic handler) and puts -1 back. */
struct ScopedVoice
{
    ScopedVoice (nodeflow::VoiceIndexHandler* h, int voice) noexcept : handler (h != nullptr && h->isEnabled() ? h : nullptr)
    {
        if (handler != nullptr)
            handler->setVoiceIndex (voice);
    }

    ~ScopedVoice()
    {
        if (handler != nullptr)
            handler->setVoiceIndex (-1);
    }

    nodeflow::VoiceIndexHandler* const handler;
};

QuorEvent makeNoteOff (const QuorEvent& noteOn) noexcept
{
    auto off = noteOn;
    off.setType (QuorEvent::Type::NoteOff);
    off.setVelocity (0);
    return off;
}
} // namespace

void NetworkVoiceList::sendEvent (nodeflow::DspNetwork& network, const QuorEvent& e, int voiceIndex) noexcept
{
    const ScopedVoice sv (network.getRootVoiceHandler(), voiceIndex);
    auto copy = e;
    network.handleEvent (copy);
}

int NetworkVoiceList::recordVoiceStart (nodeflow::DspNetwork& network, int voiceIndex, const QuorEvent& noteOn) noexcept
{
    int evicted = -1;
    int position = count;

    if (count == maxRecords)
    {
        position = findOldest();
        evicted = records[(size_t) position].voiceIndex;
        sendEvent (network, makeNoteOff (records[(size_t) position].noteOn), evicted);
    }
    else
    {
        ++count;
    }

    records[(size_t) position] = { voiceIndex, noteOn, ++numStarts };

    // Before its first preparation a network neither resets nor hears events; its voice
    // resetter may still be handed over meanwhile, without the lock a live network takes.
    if (! network.isInitialised())
        return evicted;

    auto* handler = network.getRootVoiceHandler();
    const ScopedVoice sv (handler, voiceIndex);

    // A reset the network asks for while it resets this voice is this voice's own.
    auto* resetter = handler->getVoiceResetter();
    const int previousPending = resetter != nullptr ? resetter->resetVoiceIndex : -1;

    if (resetter != nullptr)
        resetter->resetVoiceIndex = voiceIndex;

    network.resetWithoutWaiting();

    if (resetter != nullptr)
        resetter->resetVoiceIndex = previousPending;

    auto copy = noteOn;
    network.handleEvent (copy);
    return evicted;
}

void NetworkVoiceList::dispatchEvent (nodeflow::DspNetwork& network, const QuorEvent& e) noexcept
{
    using Type = QuorEvent::Type;

    switch (e.getType())
    {
        case Type::NoteOn:
            return;

        case Type::NoteOff:
            for (int i = 0; i < count; ++i)
                if (records[(size_t) i].noteOn.getEventId() == e.getEventId())
                    sendEvent (network, e, records[(size_t) i].voiceIndex);
            return;

        case Type::AllNotesOff:
            for (int i = 0; i < count; ++i)
                sendEvent (network, makeNoteOff (records[(size_t) i].noteOn), records[(size_t) i].voiceIndex);
            return;

        case Type::Controller:
        case Type::PitchBend:
        case Type::Aftertouch:
            if (count == 0)
            {
                sendEvent (network, e, -1);
                return;
            }

            for (int i = 0; i < count; ++i)
                if (records[(size_t) i].noteOn.getChannel() == e.getChannel())
                    sendEvent (network, e, records[(size_t) i].voiceIndex);
            return;

        default:
            for (int i = 0; i < count; ++i)
                sendEvent (network, e, records[(size_t) i].voiceIndex);
            return;
    }
}

void NetworkVoiceList::removeVoice (int voiceIndex) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (records[(size_t) i].voiceIndex == voiceIndex)
        {
            --count;
            records[(size_t) i] = records[(size_t) count];
            records[(size_t) count] = Record();
            return;
        }
    }
}

void NetworkVoiceList::clear() noexcept
{
    for (int i = 0; i < count; ++i)
        records[(size_t) i] = Record();

    count = 0;
}

void NetworkVoiceList::clearAll() noexcept
{
    for (auto& r : records)
        r = Record();

    count = 0;
}

bool NetworkVoiceList::containsVoice (int voiceIndex) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (records[(size_t) i].voiceIndex == voiceIndex)
            return true;

    return false;
}

NetworkVoiceList::Record NetworkVoiceList::getRecord (int position) const noexcept
{
    return juce::isPositiveAndBelow (position, count) ? records[(size_t) position] : Record();
}

int NetworkVoiceList::findOldest() const noexcept
{
    int oldest = 0;

    // Start numbers wrap after 2^32 starts: compare by distance, not by value.
    for (int i = 1; i < count; ++i)
        if ((int32_t) (records[(size_t) i].startNumber - records[(size_t) oldest].startNumber) < 0)
            oldest = i;

    return oldest;
}

} // namespace quor
