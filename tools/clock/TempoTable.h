#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The engine's 19 note values ("1/1" down to "1/64T"), each a short name and a
    length in quarter notes, and the conversions between tempo, note values,
    milliseconds and samples.

    Rules shared by every function here:
    - An index outside 0 .. 18 stands for the quarter note (index 5). This holds
      for negative indexes too: nothing ever reads outside the table.
    - A tempo of exactly 0 bpm is taken as 120 bpm.

    Thread contract: the table is process-wide. It holds its default values from
    static initialisation on; initTempoTable and setTempoEntry rewrite it and must
    only run while no other thread reads it (at start-up, before audio runs).
*/
namespace TempoTable
{
    static constexpr int numTempos = 19;
    static constexpr int quarterIndex = 5;

    /** The length of the note value in quarter notes (1 for an index outside the table), in
        double: a triplet's third of a float was about 3e-8 of its length off. */
    double getTempoFactor (int index) noexcept;

    /** The note value's name; "Invalid" for an index outside 0 .. 18. */
    juce::String getTempoName (int index);

    /** The 19 names in table order. */
    juce::StringArray getTempoNames();

    /** The index of the first entry whose name equals the text exactly; 5 for any other text. */
    int getTempoIndex (const juce::String& name);

    /** The note value whose duration at this tempo is nearest to the time; on a tie
        the lower index wins; 5 when no entry lies within 200 seconds. */
    int getTempoIndexForTime (double bpm, double milliSeconds);

    /** 60 / bpm x quarters x 1000, computed in float (of the float nearest the length). */
    float getTempoInMilliSeconds (double bpm, int index) noexcept;

    /** The rate in Hz at which the note value repeats: 1 / (60 / bpm x quarters), in float. */
    float getTempoFrequency (double bpm, int index) noexcept;

    /** The note value's length in samples (fractional). */
    double getTempoInSamples (double bpm, double sampleRate, int index) noexcept;

    /** A length given in quarter notes, in samples (fractional). */
    double getTempoInSamples (double bpm, double sampleRate, double quarters) noexcept;

    /** Writes the 19 default entries. */
    void initTempoTable() noexcept;

    /** Overwrites one entry; the name keeps at most 5 characters. An index outside
        the table is ignored. */
    void setTempoEntry (int index, const juce::String& name, double quarters) noexcept;

    /** 0 bpm reads as 120 bpm. */
    inline double sanitiseBpm (double bpm) noexcept { return bpm == 0.0 ? 120.0 : bpm; }
}

/** The name other parts of the engine use for the same table. */
namespace TempoSyncer = TempoTable;

} // namespace quor
