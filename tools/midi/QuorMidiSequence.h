#pragma once

#include "tools/events/QuorEvent.h"
#include "tools/midi/BoundedMidiFileCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** A MIDI sequence of the engine: tracks of MIDI messages whose timestamps are ticks at 960
    per quarter note, a current track, a time signature and a length in quarter notes. It is
    what MIDI files become when the engine (a script's file object, later the MIDI player)
    reads them, and what it writes back as standard MIDI files.

    Loading is bounded: readMidiFile refuses files that lie about their chunk sizes, that hold
    more than maxTracks tracks, more than maxFileBytes bytes or more events than
    BoundedMidiFileCheck allows, before JUCE's reader sees them.

    Thread contract: a value-like object that belongs to the thread that made it; the
    reference count lets the owner hand it on, not share it while it changes. A sequence that
    several threads see (the MIDI player's) is never changed once it is shared: an edit
    changes a clone, which then takes the original's place.
*/
class QuorMidiSequence : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<QuorMidiSequence>;

    static constexpr int ticksPerQuarter = 960;
    static constexpr int maxTracks = 1024;
    static constexpr juce::int64 maxFileBytes = (juce::int64) BoundedMidiFileCheck::maxFileBytes;

    /** The longest sequence, in ticks: the largest delta time a MIDI file can hold (four bytes
        of seven bits), far inside the int that JUCE's writer rounds every time stamp to
        (about 77 hours at 120 bpm). Events a file places later are not read, and a length
        from a file, a saved tree or a script is bounded to it. */
    static constexpr juce::int64 maxLengthInTicks = (1 << 28) - 1;

    /** The largest number of bars of the given metre that fit maxLengthInTicks. */
    static double getMaxNumBars (double nominator, double denominator) noexcept;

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

    /** A deep copy: tracks, current track, time signature, format and reference text. */
    Ptr clone() const;

    /** The pool reference text of the file the sequence was read from ("{PROJECT_FOLDER}a.mid"),
        empty for a sequence made by code or recorded. */
    const juce::String& getReferenceText() const noexcept { return referenceText; }
    void setReferenceText (const juce::String& reference) { referenceText = reference; }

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
    void setTimeSignature (const TimeSignature& s) noexcept
    {
        signature = s;
        signature.numBars = juce::jmin (signature.numBars, getMaxNumBars (s.nominator, s.denominator));
    }

    double getLengthInQuarters() const noexcept { return signature.getNumQuarters(); }
    juce::int64 getLengthInTicks() const noexcept { return (juce::int64) std::llround (getLengthInQuarters() * ticksPerQuarter); }

    /** Sets the length in quarter notes; the bars follow from the metre. */
    void setLengthInQuarters (double quarters);

    /** An event of the current track with its exact time in ticks. */
    struct TimedEvent
    {
        double tick = 0.0;
        QuorEvent event;
    };

    /** The events getEventList gives, with their ticks unrounded (limited to the length less
        one tick), sorted by tick; equal ticks keep the track's order. */
    juce::Array<TimedEvent> getTimedEvents() const;

    /** The current track's events: a note-on of velocity above 0 with its matching note-off
        gives both, every controller and pitch-bend message one event, other messages none;
        timestamps in ticks or samples (a bpm of 0 counts as 120), each limited to the length
        less one tick; sorted by timestamp. Empty without a current track. */
    juce::Array<QuorEvent> getEventList (double sampleRate, double bpm, TimestampFormat f = TimestampFormat::ownFormat) const;

    /** Writes the events that are not empty into the current track (one is made when there is
        none), converting sample timestamps to ticks when the format says samples. */
    void writeEventList (const juce::Array<QuorEvent>& events, double bpm, double sampleRate, TimestampFormat f = TimestampFormat::ownFormat);

    /** Replaces the current track of the sequence (a new one is appended and made current when
        it has none) with a track built from the engine events; nothing without a sequence.
        A bpm of 0 (or one that is not a positive number) counts as 120. Empty events are
        skipped. Each event's time is its timestamp, converted from samples to ticks
        (time / (60 / bpm x sample rate) x 960) when the format (the sequence's own for
        ownFormat) says samples, and limited to the length when the length is not 0; channel 0
        becomes 1; a note-on whose transpose is not 0 passes it to the first later note-off of
        its event id. Finally the note pairs are matched and the track sorted. */
    static void loadFromEventList (Ptr sequence, const juce::Array<QuorEvent>& events, double bpm, double sampleRate,
                                   TimestampFormat f = TimestampFormat::ownFormat);

    /** One note of a track: its start and end in ticks and its note number. */
    struct Note
    {
        double onTick = 0.0, offTick = 0.0;
        int noteNumber = 0;
    };

    /** The notes of the current track (note-ons of velocity above 0 with a matching note-off),
        in track order. */
    juce::Array<Note> getNotes() const;

    /** The notes laid out over the area: x from the start as a fraction of the length (the end
        of the last note when the length is 0), width from the duration; one row per note number
        from the highest note of the set (top) to the lowest (bottom), each row area.height /
        (highest - lowest + 1) high. */
    static juce::Array<juce::Rectangle<float>> getNoteRectangles (const juce::Array<Note>& notes, double lengthInTicks,
                                                                  juce::Rectangle<float> area);

    /** getNoteRectangles for the notes of the current track over the sequence's length. */
    juce::Array<juce::Rectangle<float>> getRectangleList (juce::Rectangle<float> area) const;

    /** The sequence as a standard MIDI file at 960 ticks per quarter note: a tempo track with
        the time signature and the tempo, then every track (or only the current one), each
        ending at the length. */
    juce::MidiFile createMidiFile (bool currentTrackOnly = false) const;

    /** Writes the current track as a standard MIDI file into a new temporary ".mid" file and
        returns it; a file that does not exist when writing failed. The caller deletes it. */
    juce::File writeToTemporaryFile() const;

    /** Writes createMidiFile() into the file (its old content replaced). A failure's text is
        the reason alone (the system's words, or that the file took only part of the content),
        for the caller to say with the path it names to the user: callers that replace a
        user's file write a temporary sibling and move it. */
    juce::Result writeTo (const juce::File& file) const;

private:
    juce::String referenceText;
    juce::OwnedArray<juce::MidiMessageSequence> tracks;
    int currentTrack = -1;
    TimeSignature signature;
    TimestampFormat format = TimestampFormat::ticks;
};

} // namespace quor
