#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The value conversions of the Engine object that depend only on their arguments:
    tempo divisions, musical and audio units, decibels, pitch, MIDI note names, number
    text and the bounded regular-expression searches.

    Regular expressions: ECMAScript grammar over the UTF-8 bytes of both strings, matched
    by BoundedRegex, which keeps its state on the heap and counts its steps: a pattern
    that does not compile gives the fallback; a search that needs more steps than its
    budget raises "Regular expression too complex", and one whose script run is stopped
    (time-out, abort) raises "Execution timed out", both as text errors for the calling
    node to locate. An empty match steps over one byte so the search always moves on.

    Stateless; every function may run on any thread (the regex ones allocate).
*/
struct EngineConversions
{
    static constexpr int maxRegexMatches = 99999;

    static juce::String getTempoName (int tempoIndex);
    static double getMilliSecondsForTempo (int tempoIndex, double hostBpm);

    static double getSamplesForQuarterBeats (double quarterBeats, double bpm, double sampleRate);
    static double getQuarterBeatsForSamples (double samples, double bpm, double sampleRate);
    static double getMilliSecondsForQuarterBeats (double quarterBeats, double bpm, double sampleRate);
    static double getQuarterBeatsForMilliSeconds (double milliSeconds, double bpm, double sampleRate);

    static double getGainFactorForDecibels (double decibels);
    static double getDecibelsForGainFactor (double gainFactor);
    static double getFrequencyForMidiNoteNumber (int midiNumber);
    static double getPitchRatioFromSemitones (double semiTones);
    static double getSemitonesFromPitchRatio (double pitchRatio);

    /** "C3" for 60, "C-2" for 0, "G8" for 127; "" outside 0 ... 127. */
    static juce::String getMidiNoteName (int midiNumber);

    /** The first note 0 ... 126 with exactly that name, else -1. */
    static int getMidiNoteFromName (const juce::String& name);

    /** Fixed notation with the digits when digits > 0, else printf's "%g". */
    static juce::String doubleToString (double value, int digits);

    /** Lower-case hexadecimal of the unsigned 32-bit value, no prefix. */
    static juce::String intToHexString (int value);

    static bool matchesRegex (const juce::String& text, const juce::String& regex);

    /** Every match's groups flattened (group 0 first); void when nothing matches,
        undefined when the pattern does not compile. */
    static juce::var getRegexMatches (const juce::String& text, const juce::String& regex);

    /** ISO 8601 local time with or without divider characters, "Z" for a zero offset. */
    static juce::String formatIso8601 (juce::Time t, bool includeDividerCharacters);
};

} // namespace quor
