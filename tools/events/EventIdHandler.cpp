/*
 * Matches note-offs to the ids of their note-ons. Artificial events live in slots picked by the
 * low 14 bits of their id, next to a table of the last id per key. Real note-ons are found in a
 * per-key table and then in the overlap list, both of which callers fill through the references
 * handed out here. Choke messages take a separate path over weak references.
 */
#include "tools/events/EventIdHandler.h"

namespace quor
{

EventIdHandler::EventIdHandler (QuorEventBuffer& master)
    : masterBuffer (master),
      artificialEvents (new QuorEvent[numArtificialEvents]()),
      artificialEventActive (new std::atomic<bool>[numArtificialEvents])
{
    // Array new without an initialiser may leave the flags indeterminate, so each gets a value
    // before first use.
    for (int i = 0; i < numArtificialEvents; ++i)
        artificialEventActive[i].store (false, std::memory_order_relaxed);
}

void EventIdHandler::setArtificialSlot (uint16_t eventId, const QuorEvent& e) noexcept
{
    // The mask needs a power-of-two slot count: ids 5 and 16389 both land in slot 5, and the later
    // store replaces the earlier.
    const auto slot = eventId & (numArtificialEvents - 1);
    artificialEvents[slot] = e;
    artificialEventActive[slot].store (! e.isEmpty(), std::memory_order_release);
}

EventIdHandler::~EventIdHandler()
{
    overlappingNoteOns.clear();
}

int EventIdHandler::noteEventIndex (int channel, int noteNumber) noexcept
{
    // Channel 2, note 60 gives 1 * 128 + 60 = 188. noteIdIndex puts the same key at 2 * 128 + 60 =
    // 316, so indices of the two tables are not interchangeable.
    return juce::jlimit (0, 15, channel - 1) * 128 + (noteNumber & 127);
}

void EventIdHandler::assignEventId (QuorEvent& e) noexcept
{
    const auto id = reserveEventId();
    // The id goes in before the copy is stored, so the stored event carries it too.
    e.setEventId (id);
    setArtificialSlot (id, e);
    realNoteOnIds[noteIdIndex (e.getChannel(), e.getNoteNumber())] = id;
}

void EventIdHandler::storeArtificialEvent (const QuorEvent& e) noexcept
{
    const auto id = static_cast<uint16_t> (e.getEventId());
    setArtificialSlot (id, e);
    realNoteOnIds[noteIdIndex (e.getChannel(), e.getNoteNumber())] = id;
}

void EventIdHandler::storeArtificialEventOnly (const QuorEvent& e) noexcept
{
    setArtificialSlot (static_cast<uint16_t> (e.getEventId()), e);
}

QuorEvent EventIdHandler::popArtificialEvent (uint16_t eventId) noexcept
{
    const auto e = artificialEvents[eventId & (numArtificialEvents - 1)];
    setArtificialSlot (eventId, {});
    return e;
}

bool EventIdHandler::isArtificialEventActive (uint16_t eventId) const noexcept
{
    return artificialEventActive[eventId & (numArtificialEvents - 1)].load (std::memory_order_acquire);
}

uint16_t EventIdHandler::getEventIdForNoteOff (const QuorEvent& noteOff) const noexcept
{
    const int channel = noteOff.getChannel();
    const int note = noteOff.getNoteNumber();

    if (noteOff.isArtificial())
    {
        if (noteOff.getEventId() != 0)
            return static_cast<uint16_t> (noteOff.getEventId());

        return realNoteOnIds[noteIdIndex (channel, note)];
    }

    const auto& held = realNoteOnEvents[noteEventIndex (channel, note)];

    if (! held.isEmpty())
        return static_cast<uint16_t> (held.getEventId());

    // The list is unordered, so with several overlaps of one key the first found wins, not
    // necessarily the oldest.
    for (const auto& e : overlappingNoteOns)
        if (e.getNoteNumber() == note && e.getChannel() == channel)
            return static_cast<uint16_t> (e.getEventId());

    return 0;
}

void EventIdHandler::addChokeListener (ChokeListener* listener)
{
    for (const auto& l : chokeListeners)
        if (l.get() == listener)
            return;

    chokeListeners.add (listener);
}

void EventIdHandler::removeChokeListener (ChokeListener* listener)
{
    chokeListeners.removeIf ([listener] (const juce::WeakReference<ChokeListener>& l) { return l.get() == listener; });
}

void EventIdHandler::sendChokeMessage (ChokeListener* source, const QuorEvent&)
{
    if (source == nullptr || source->getChokeGroup() == 0)
        return;

    // The array is walked directly, so chokeMessageSent must not add or remove listeners.
    for (const auto& ref : chokeListeners)
    {
        auto* l = ref.get();

        if (l != nullptr && l != source && l->getChokeGroup() == source->getChokeGroup())
            l->chokeMessageSent();
    }
}

QuorEvent& EventIdHandler::getRealNoteOnEvent (int channel, int noteNumber) noexcept
{
    return realNoteOnEvents[noteEventIndex (channel, noteNumber)];
}

} // namespace quor
