#pragma once

#include "tools/events/QuorEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** A MIDI sequence of the engine: tracks of MIDI messages whose timestamps are ticks at 960
    per quarter note, a current track, a time signature and a length in quarter notes. It is
    what MIDI files become when the engine (a script's file object, later the MIDI player)
    reads them, and what it writes back as standard MIDI files.

    Loading is bounded: readMidiFile refuses files that lie about their chunk sizes, that hold
    more than maxTracks tracks or more than maxFileBytes bytes, before JUCE's reader sees them.

    Thread contract: a value-like object that belongs to the thread that made it; the
    reference count lets the owner hand it on, not share it while it changes.
*/
class QuorMidiSequence : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<QuorMidiSequence>;

    static constexpr int ticksPerQuarter = 960;
    static constexpr int maxTracks = 1024;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    enum class TimestampFormat
    {
        samples = 0,
        ticks = 1,
        ownFormat = 2 // in a call: the sequence's own format
    };

    /** Bars, metre, tempo and the normalised loop range of a sequence. */
    struct TimeSignature
    {
        double numBars = 0.0;
        double nominator = 4.0;
        double denominator = 4.0;
        double bpm = 120.0;
        double loopStart = 0.0;
        double loopEnd = 1.0;

        double getNumQuarters() const noexcept { return numBars * nominator * 4.0 / denominator; }

        /** "TimeSignature" with "NumBars", "Nominator", "Denominator", "LoopStart", "LoopEnd"
            and "Tempo" in that order. */
        juce::ValueTree exportAsValueTree() const;

        /** Takes the properties the tree has; a missing, non-finite or non-positive metre
            value (and a tempo outside 1 ... 1000 bpm) keeps the value there was. */
        void restoreFromValueTree (const juce::ValueTree& v);

        /** An object with the same properties in the same order. */
        juce::var toVar() const;
    };

    QuorMidiSequence() = default;

    /** Reads a standard MIDI file after the bounds checks above; false (and the reason in
        problem) when it is refused or JUCE cannot read it. */
    static bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& problem);

    /** The same check on bytes held in memory. */
    static bool readMidiData (const void* data, size_t size, juce::MidiFile& result, juce::String& problem);

    /** Takes every track of the file (converted to 960 ticks per quarter note), the first
        time signature and tempo it holds, and a length of whole bars that covers its last
        event. The current track becomes the first one (none without tracks). */
    void loadFrom (const juce::MidiFile& file);

    int getNumTracks() const noexcept { return tracks.size(); }

    /** Zero-based; an index outside the tracks, or the current one, changes nothing. */
    void setCurrentTrackIndex (int index);
    int getCurrentTrackIndex() const noexcept { return currentTrack; }

    /** Appends an empty track and makes it current. */
    void createEmptyTrack();

    void setTimestampFormat (TimestampFormat f) noexcept { if (f != TimestampFormat::ownFormat) format = f; }
    TimestampFormat getTimestampFormat() const noexcept { return format; }

    const TimeSignature& getTimeSignature() const noexcept { return signature; }

    /** Takes the signature; the length follows its bars. */
    void setTimeSignature (const TimeSignature& s) noexcept { signature = s; }

    double getLengthInQuarters() const noexcept { return signature.getNumQuarters(); }
    juce::int64 getLengthInTicks() const noexcept { return (juce::int64) std::llround (getLengthInQuarters() * ticksPerQuarter); }

    /** Sets the length in quarter notes; the bars follow from the metre. */
    void setLengthInQuarters (double quarters);

    /** The current track's events: a note-on of velocity above 0 with its matching note-off
        gives both, every controller and pitch-bend message one event, other messages none;
        timestamps in ticks or samples (a bpm of 0 counts as 120), each limited to the length
        less one tick; sorted by timestamp. Empty without a current track. */
    juce::Array<QuorEvent> getEventList (double sampleRate, double bpm, TimestampFormat f = TimestampFormat::ownFormat) const;

    /** Writes the events that are not empty into the current track (one is made when there is
        none), converting sample timestamps to ticks when the format says samples. */
    void writeEventList (const juce::Array<QuorEvent>& events, double bpm, double sampleRate, TimestampFormat f = TimestampFormat::ownFormat);

    /** The sequence as a standard MIDI file at 960 ticks per quarter note: a tempo track with
        the time signature and the tempo, then every track, each ending at the length. */
    juce::MidiFile createMidiFile() const;

    /** Writes createMidiFile() into the file (its old content replaced); false on failure.
        Callers that replace a user's file write a temporary sibling and move it. */
    bool writeTo (const juce::File& target) const;

private:
    juce::OwnedArray<juce::MidiMessageSequence> tracks;
    int currentTrack = -1;
    TimeSignature signature;
    TimestampFormat format = TimestampFormat::ticks;
};

} // namespace quor
