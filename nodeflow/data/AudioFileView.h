#pragma once

#include "nodeflow/data/ExternalData.h"

namespace quor { class QuorEvent; }

namespace nodeflow::data
{

/** The sample a player or grain reads for one note: the root note, the note, the loop
    (relative to the sample's first sample), velocity and round-robin group, and up to two
    channels (a mono sample has the same data in both). Plain data that points into the
    audio-file object: valid only while its data lock's read side is held.
*/
struct AudioFileView
{
    double rootNote = 64.0;
    double noteNumber = 64.0;
    int loopStart = 0;
    int loopEnd = 0;
    int velocity = 0;
    int rrGroup = 0;
    sigex::ExternalData::Block data[2];

    int getNumSamples() const noexcept { return data[0].size; }
    bool isEmpty() const noexcept { return data[0].data == nullptr || data[0].size <= 0; }

    void clear() noexcept { *this = {}; }
};

/** Fills the view for the event from the audio-file view of a node's slot, under a read
    side of the object's data lock that is tried, not waited for (the calling thread's own
    write side counts as held). Returns false without an audio-file object, when the lock
    is taken elsewhere, or when nothing matches the event.

    - A multi-sample set: the first item whose key range holds note number + transpose,
      whose velocity range holds the velocity and whose round-robin group is the event's
      channel (the group given here); its root note, whole length and channels.
    - A single file: root note = the note number (with transpose), both channels and the
      buffer's loop range (the whole sample when no loop is set).

    Audio thread safe: no allocation; the view points into the object's data. */
bool getSampleForEvent (const sigex::ExternalData& file, AudioFileView& view, const quor::QuorEvent& e, int rrGroup = 0) noexcept;

} // namespace nodeflow::data
