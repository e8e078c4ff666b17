#include "nodeflow/core/PolyVoiceRecords.h"

#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/core/VoiceResetter.h"

namespace nodeflow
{

using quor::QuorEvent;

namespace
{
/** Sets the voice in the handler for the scope (only in a polyphonic handler) and puts -1 back. */
struct ScopedVoice
{
    ScopedVoice (VoiceIndexHandler* h, int voice) noexcept : handler (h != nullptr && h->isEnabled() ? h : nullptr)
    {
        if (handler != nullptr)
            handler->setVoiceIndex (voice);
    }

    ~ScopedVoice()
    {
        if (handler != nullptr)
            handler->setVoiceIndex (-1);
    }

    VoiceIndexHandler* const handler;
};

QuorEvent makeNoteOff (const QuorEvent& noteOn) noexcept
{
    auto off = noteOn;
    off.setType (QuorEvent::Type::NoteOff);
    off.setVelocity (0);
    return off;
}

} // namespace

void PolyVoiceRecords::sendEvent (Target& target, const QuorEvent& e, int voiceIndex) noexcept
{
    const ScopedVoice sv (target.getVoiceHandler(), voiceIndex);
    auto copy = e;
    target.handleEvent (copy);
}

int PolyVoiceRecords::recordVoiceStart (Target& target, int voiceIndex, const QuorEvent& noteOn) noexcept
{
    int evicted = -1;
    int position = count;

    if (count == maxRecords)
    {
        position = findOldest();
        evicted = records[(size_t) position].voiceIndex;
        sendEvent (target, makeNoteOff (records[(size_t) position].noteOn), evicted);
    }
    else
    {
        ++count;
    }

    records[(size_t) position] = { voiceIndex, noteOn, ++numStarts };

    if (! target.canStartVoices())
        return evicted;

    auto* handler = target.getVoiceHandler();
    const ScopedVoice sv (handler, voiceIndex);

    // A reset the target asks for while it resets this voice is this voice's own.
    auto* resetter = handler != nullptr ? handler->getVoiceResetter() : nullptr;
    const int previousPending = resetter != nullptr ? resetter->resetVoiceIndex : -1;

    if (resetter != nullptr)
        resetter->resetVoiceIndex = voiceIndex;

    target.resetVoiceState();

    if (resetter != nullptr)
        resetter->resetVoiceIndex = previousPending;

    auto copy = noteOn;
    target.handleEvent (copy);
    return evicted;
}

void PolyVoiceRecords::dispatchEvent (Target& target, const QuorEvent& e) noexcept
{
    using Type = QuorEvent::Type;

    switch (e.getType())
    {
        case Type::NoteOn:
            return;

        case Type::NoteOff:
            for (int i = 0; i < count; ++i)
                if (records[(size_t) i].noteOn.getEventId() == e.getEventId())
                    sendEvent (target, e, records[(size_t) i].voiceIndex);
            return;

        case Type::AllNotesOff:
            for (int i = 0; i < count; ++i)
                sendEvent (target, makeNoteOff (records[(size_t) i].noteOn), records[(size_t) i].voiceIndex);
            return;

        case Type::Controller:
        case Type::PitchBend:
        case Type::Aftertouch:
            if (count == 0)
            {
                sendEvent (target, e, -1);
                return;
            }

            for (int i = 0; i < count; ++i)
                if (records[(size_t) i].noteOn.getChannel() == e.getChannel())
                    sendEvent (target, e, records[(size_t) i].voiceIndex);
            return;

        default:
            for (int i = 0; i < count; ++i)
                sendEvent (target, e, records[(size_t) i].voiceIndex);
            return;
    }
}

void PolyVoiceRecords::removeVoice (int voiceIndex) noexcept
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

void PolyVoiceRecords::clear() noexcept
{
    for (int i = 0; i < count; ++i)
        records[(size_t) i] = Record();

    count = 0;
}

void PolyVoiceRecords::clearAll() noexcept
{
    for (auto& r : records)
        r = Record();

    count = 0;
}

bool PolyVoiceRecords::containsVoice (int voiceIndex) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (records[(size_t) i].voiceIndex == voiceIndex)
            return true;

    return false;
}

PolyVoiceRecords::Record PolyVoiceRecords::getRecord (int position) const noexcept
{
    return juce::isPositiveAndBelow (position, count) ? records[(size_t) position] : Record();
}

int PolyVoiceRecords::findOldest() const noexcept
{
    int oldest = 0;

    // Start numbers wrap after 2^32 starts: compare by distance, not by value.
    for (int i = 1; i < count; ++i)
        if ((int32_t) (records[(size_t) i].startNumber - records[(size_t) oldest].startNumber) < 0)
            oldest = i;

    return oldest;
}

} // namespace nodeflow
