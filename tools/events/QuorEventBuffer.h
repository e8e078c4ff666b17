#pragma once

#include "tools/events/QuorEvent.h"

namespace quor
{

/** The events of one audio block: at most 256, kept in timestamp order.

    A fixed array without heap storage: every operation works in place and may run
    on the audio thread. The buffer has no lock; it belongs to the object that
    declares it (the master buffer is used only inside the controller's block
    processing). Slots at getNumUsed() and above are zero after clear() and after
    the move operations.
*/
class QuorEventBuffer
{
public:
    static constexpr int bufferSize = 256;

    QuorEventBuffer() noexcept;

    /** Zeroes the used slots and empties the buffer. */
    void clear() noexcept;

    /** Inserts the event after every event with the same or an earlier timestamp.
        Returns false (and changes nothing) when the buffer already holds 256 events. */
    bool addEvent (const QuorEvent& e) noexcept;

    /** addEvent for each event of the other buffer, in its order. */
    void addEvents (const QuorEventBuffer& other) noexcept;

    /** Copies the other buffer's used slots and takes over its count; slots beyond are left alone. */
    void copyFrom (const QuorEventBuffer& other) noexcept;

    /** A copy of any slot 0 ... 255 (also beyond the used ones), else an Empty event. */
    QuorEvent getEvent (int index) const noexcept;

    int getNumUsed() const noexcept { return numUsed; }
    bool isEmpty() const noexcept { return numUsed == 0; }

    /** Timestamps never go below 0 nor above 0x3FFFFFFF; flags are kept. */
    void subtractFromTimeStamps (int delta) noexcept;
    void multiplyTimeStamps (int factor) noexcept;

    /** Moves every event at or beyond the sample limit one sample earlier (flags kept). */
    void alignEventsToRaster (int sampleLimit) noexcept;

    /** Sorts by timestamp; the order of equal timestamps is not kept for more than two events. */
    void sortTimeStamps() noexcept;

    /** Moves the leading events with a timestamp below maxTimestamp into target (which drops
        what does not fit) and shifts the rest to the front. */
    void moveEventsBelow (QuorEventBuffer& target, int maxTimestamp) noexcept;

    /** Moves the trailing events with a timestamp at or above minTimestamp into target. */
    void moveEventsAbove (QuorEventBuffer& target, int minTimestamp) noexcept;

    /** Reads a buffer from the front; the buffer must outlive the iterator. */
    class Iterator
    {
    public:
        explicit Iterator (QuorEventBuffer& b) noexcept : buffer (&b) {}

        /** The next event (stepping over ignored ones when asked), or null at the end.
            The pointer lets the reader change the event in place (for example ignore it). */
        QuorEvent* getNextEventPointer (bool skipIgnoredEvents = false) noexcept;

        const QuorEvent* getNextEventPointer (bool skipIgnoredEvents = false) const noexcept
        {
            return const_cast<Iterator*> (this)->getNextEventPointer (skipIgnoredEvents);
        }

        /** Always steps over ignored events; false at the end. */
        bool getNextEvent (QuorEvent& e, int& samplePosition) noexcept;

    private:
        QuorEventBuffer* buffer;
        mutable int index = 0; // the const twin of getNextEventPointer advances too
    };

private:
    QuorEvent events[bufferSize];
    int numUsed = 0;
};

} // namespace quor
