#pragma once

// Small builders of engine MIDI sequences and events for the sequence and player tests.

#include "tools/midi/QuorMidiSequence.h"

namespace quor::midi_sequence_test
{

/** A note event (velocity 100 for note-ons) of the channel with an id and a timestamp. */
inline QuorEvent noteEvent (QuorEvent::Type type, int number, int timestamp, int id = 0, int channel = 1, int transpose = 0)
{
    QuorEvent e (type, (uint8_t) number, type == QuorEvent::Type::NoteOn ? 100 : 0, (uint8_t) channel);
    e.setEventId (id);
    e.setTimestamp (timestamp);
    e.setTransposeAmount (transpose);
    return e;
}

/** A sequence of the given bars of 4/4 at 120 bpm with one empty, current track. */
inline QuorMidiSequence::Ptr emptySequence (double bars)
{
    QuorMidiSequence::Ptr s (new QuorMidiSequence());
    QuorMidiSequence::TimeSignature sig;
    sig.numBars = bars;
    s->setTimeSignature (sig);
    s->createEmptyTrack();
    return s;
}

} // namespace quor::midi_sequence_test
