#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Checks a Standard MIDI File from outside before juce::MidiFile reads it.

    JUCE's reader stays inside the bytes it is given, but the work and memory it
    spends grow with the number of events, and quadratically so wherever note-ons
    are matched with their note-offs (on reading and on every copy of the file).
    This check walks the chunks and the events exactly as JUCE will, with every
    size checked against the bytes that remain, and refuses a file whose size,
    track count or event count passes the limits below, or whose time division
    would make JUCE divide by 0 (0 ticks per quarter note or per SMPTE frame, or
    an SMPTE frame rate other than 24, 25, 29.97 or 30).

    Thread contract: none needed; a pure function.
*/
struct BoundedMidiFileCheck
{
    /** Above the pattern files a pool holds; at these limits JUCE's note matching
        costs about 0.1 s (0.5 s under the address sanitizer): its work grows with
        the events of a file times the 2048 notes and channels a note-on may wait for. */
    static constexpr size_t maxFileBytes = 4 * 1024 * 1024;
    static constexpr int maxTracks = 256;
    static constexpr int maxEvents = 16384;

    static juce::Result check (const void* data, size_t numBytes);
};

} // namespace quor
