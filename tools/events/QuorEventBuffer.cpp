/*
 * Keeps a block's events sorted by timestamp in a fixed array and moves them between buffers.
 * addEvent establishes the order by insertion, and both move operations rely on it to find where
 * to split. Code that changes timestamps through an iterator's pointer must call sortTimeStamps
 * before relying on that order again.
 */
#include "tools/events/QuorEventBuffer.h"

#include <algorithm>

namespace quor
{

QuorEventBuffer::QuorEventBuffer() noexcept = default;

void QuorEventBuffer::clear() noexcept
{
    if (numUsed == 0)
        return;

    // getEvent can read slots beyond the used ones, so the old events are wiped and not merely
    // uncounted.
    std::fill (events, events + numUsed, QuorEvent());
    numUsed = 0;
}

bool QuorEventBuffer::addEvent (const QuorEvent& e) noexcept
{
    if (numUsed >= bufferSize)
        return false;

    const int t = e.getTimestamp();
    const auto end = events + numUsed;
    // The strict comparison places a new event behind those with an equal timestamp: adding 20 to
    // 10, 20, 30 puts it at index 2.
    const auto pos = std::find_if (events, end, [t] (const QuorEvent& x) { return x.getTimestamp() > t; });

    // Source and destination overlap by all but one slot, so the copy runs from the back. The full
    // check above guarantees that end is still a valid slot.
    std::copy_backward (pos, end, end + 1);
    *pos = e;
    ++numUsed;
    return true;
}

void QuorEventBuffer::addEvents (const QuorEventBuffer& other) noexcept
{
    for (int i = 0; i < other.numUsed; ++i)
        addEvent (other.events[i]);
}

void QuorEventBuffer::copyFrom (const QuorEventBuffer& other) noexcept
{
    const int n = std::min (other.numUsed, bufferSize);
    std::copy (other.events, other.events + n, events);
    numUsed = n;
}

QuorEvent QuorEventBuffer::getEvent (int index) const noexcept
{
    if (index < 0 || index >= bufferSize)
        return {};

    return events[index];
}

void QuorEventBuffer::subtractFromTimeStamps (int delta) noexcept
{
    // With a delta of 512, an event at 600 moves to 88 and one at 100 stops at 0; the clamping
    // can't reverse the order.
    for (int i = 0; i < numUsed; ++i)
        events[i].addToTimestamp (-delta);
}

void QuorEventBuffer::multiplyTimeStamps (int factor) noexcept
{
    for (int i = 0; i < numUsed; ++i)
    {
        // The product is formed in 64 bits and limited before it is narrowed back to int; a
        // negative factor sends timestamps to 0.
        const auto product = static_cast<int64_t> (events[i].getTimestamp()) * factor;
        const auto clamped = juce::jlimit<int64_t> (0, QuorEvent::maxStoredTimestamp, product);
        events[i].setTimestamp (static_cast<int> (clamped));
    }
}

void QuorEventBuffer::alignEventsToRaster (int sampleLimit) noexcept
{
    for (int i = 0; i < numUsed; ++i)
        if (events[i].getTimestamp() >= sampleLimit)
            events[i].addToTimestamp (-1);
}

void QuorEventBuffer::sortTimeStamps() noexcept
{
    std::sort (events, events + numUsed, [] (const QuorEvent& a, const QuorEvent& b) { return a.getTimestamp() < b.getTimestamp(); });
}

void QuorEventBuffer::moveEventsBelow (QuorEventBuffer& target, int maxTimestamp) noexcept
{
    int numMoved = 0;

    // Stops at the first event that is late enough, which is correct only for a sorted buffer. An
    // event counts as moved even if the target is full.
    while (numMoved < numUsed && events[numMoved].getTimestamp() < maxTimestamp)
        target.addEvent (events[numMoved++]);

    if (numMoved == 0)
        return;

    // A forward copy is fine for this overlap because the destination lies before the source. With
    // 5 events and 2 moved, slots 0 to 2 are refilled and slots 3 and 4 are zeroed.
    std::copy (events + numMoved, events + numUsed, events);
    std::fill (events + numUsed - numMoved, events + numUsed, QuorEvent());
    numUsed -= numMoved;
}

void QuorEventBuffer::moveEventsAbove (QuorEventBuffer& target, int minTimestamp) noexcept
{
    // Checking the last event first also guarantees that the search loop below ends inside the
    // used slots.
    if (numUsed == 0 || events[numUsed - 1].getTimestamp() < minTimestamp)
        return;

    int first = 0;

    while (events[first].getTimestamp() < minTimestamp)
        ++first;

    for (int i = first; i < numUsed; ++i)
    {
        target.addEvent (events[i]);
        events[i] = {};
    }

    // The events that stay are already at the front, so lowering the count is enough.
    numUsed = first;
}

QuorEvent* QuorEventBuffer::Iterator::getNextEventPointer (bool skipIgnoredEvents) noexcept
{
    if (skipIgnoredEvents)
        while (index < buffer->numUsed && buffer->events[index].isIgnored())
            ++index;

    return index < buffer->numUsed ? &buffer->events[index++] : nullptr;
}

bool QuorEventBuffer::Iterator::getNextEvent (QuorEvent& e, int& samplePosition) noexcept
{
    const auto* next = getNextEventPointer (true);

    if (next == nullptr)
        return false;

    e = *next;
    samplePosition = next->getTimestamp();
    return true;
}

} // namespace quor
