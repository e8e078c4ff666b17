/*
 * Converts between tempo, samples, gain and pitch values, and turns numbers, notes and dates into
 * text. The sample and quarter-beat conversions come in inverse pairs, and the millisecond
 * versions are built on the sample versions, so they share one formula and one fallback tempo. The
 * two regex methods work on UTF-8 bytes and run under a budget that also lets a stopped script end
 * the search; an exhausted budget is raised as an error and not reported as "no match".
 */
#include "scripting/api_objects/EngineConversions.h"
#include "scripting_base/api/ScriptMethodError.h"
#include "tools/text/NumberText.h"
#include "tools/text/Utf8.h"

#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/clock/TempoTable.h"
#include "tools/regex/BoundedRegex.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace quor
{

namespace
{
// A tempo of 0 would make a beat infinitely long, so it counts as 120.
double sanitisedBpm (double bpm) { return bpm == 0.0 ? 120.0 : bpm; }

/** Matches work on bytes, so a group may hold part of a character: such bytes become
    U+FFFD instead of reaching a string as invalid UTF-8. */
juce::String textOfBytes (const std::string& bytes)
{
    juce::String result;

    if (quor::utf8::toText (bytes.data(), bytes.size(), result).wasOk())
        return result;

    // In this fallback each byte from 0x80 up becomes its own U+FFFD, even one from a complete
    // character: "é" followed by a stray byte gives three of them.
    for (auto c : bytes)
        result << ((static_cast<unsigned char> (c) < 0x80) ? (juce::juce_wchar) c : (juce::juce_wchar) 0xfffd);

    return result;
}

/** The budget of one script request: the run's time-out and abort are checked as the
    matcher goes. */
BoundedRegex::Budget scriptBudget()
{
    BoundedRegex::Budget budget;
    budget.checkpoint = [] { QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped(); };
    return budget;
}

void raiseTooComplex()
{
    raiseMethodError ("Regular expression too complex");
}

std::string bytesOf (const juce::String& s)
{
    return std::string (s.toRawUTF8(), s.getNumBytesAsUTF8());
}
} // namespace

juce::String EngineConversions::getTempoName (int tempoIndex)
{
    return TempoTable::getTempoName (tempoIndex);
}

double EngineConversions::getMilliSecondsForTempo (int tempoIndex, double hostBpm)
{
    // A tempo of 0 or below, or NaN, counts as 120. At 120 and a factor of 1 the result is 60 /
    // 120 * 1000 = 500 ms, computed in float precision.
    const float bpm = (float) (hostBpm > 0.0 ? hostBpm : 120.0);
    const auto factor = (float) TempoTable::getTempoFactor (tempoIndex);
    return (double) (60.0f / bpm * factor * 1000.0f);
}

double EngineConversions::getSamplesForQuarterBeats (double quarterBeats, double bpm, double sampleRate)
{
    // Two quarter beats at 120 BPM and 48000 Hz give 0.5 * 48000 * 2 = 48000 samples.
    return 60.0 / sanitisedBpm (bpm) * 1.0 * sampleRate * quarterBeats;
}

double EngineConversions::getQuarterBeatsForSamples (double samples, double bpm, double sampleRate)
{
    return samples / (60.0 / sanitisedBpm (bpm) * 1.0 * sampleRate);
}

double EngineConversions::getMilliSecondsForQuarterBeats (double quarterBeats, double bpm, double sampleRate)
{
    // The sample rate cancels out of the result but must not be 0, since 0 / 0 gives NaN.
    return getSamplesForQuarterBeats (quarterBeats, bpm, sampleRate) / sampleRate * 1000.0;
}

double EngineConversions::getQuarterBeatsForMilliSeconds (double milliSeconds, double bpm, double sampleRate)
{
    return getQuarterBeatsForSamples (milliSeconds / 1000.0 * sampleRate, bpm, sampleRate);
}

double EngineConversions::getGainFactorForDecibels (double decibels)
{
    // -100 dB and below is exact silence, not a tiny factor; 20 dB gives 10 and -20 dB gives 0.1.
    return decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
}

double EngineConversions::getDecibelsForGainFactor (double gainFactor)
{
    // The floor matches getGainFactorForDecibels, so 0 becomes -100 and converts back to 0. It
    // also avoids the logarithm of 0 or of a negative factor; a factor of 0.000001 (-120 dB) is
    // raised to -100.
    return gainFactor > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gainFactor)) : -100.0;
}

double EngineConversions::getFrequencyForMidiNoteNumber (int midiNumber)
{
    // Note 69 is 440 Hz, and twelve notes double the value: 57 gives 220 and 81 gives 880.
    return 440.0 * std::pow (2.0, (midiNumber - 69) / 12.0);
}

double EngineConversions::getPitchRatioFromSemitones (double semiTones)
{
    return std::pow (2.0, semiTones / 12.0);
}

double EngineConversions::getSemitonesFromPitchRatio (double pitchRatio)
{
    return 1200.0 * std::log2 (pitchRatio);
}

juce::String EngineConversions::getMidiNoteName (int midiNumber)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    if (! juce::isPositiveAndBelow (midiNumber, 128))
        return {};

    // Octaves are counted from -2: note 0 is "C-2", and 60 is "C3" because 60 / 12 - 2 = 3.
    return juce::String (names[midiNumber % 12]) + juce::String (midiNumber / 12 - 2);
}

int EngineConversions::getMidiNoteFromName (const juce::String& name)
{
    // Compares with the texts getMidiNoteName makes, so the spelling must be the same: "C#3" is
    // found, while "Db3" and "c#3" give -1.
    for (int i = 0; i < 127; ++i)
        if (getMidiNoteName (i) == name)
            return i;

    return -1;
}

juce::String EngineConversions::doubleToString (double value, int digits)
{
    // With the point whatever locale a host runs under; longer texts are cut at 511
    // characters, as they always were.
    char buffer[512];

    // A digit count of 0 or below selects general notation instead of rounding to a whole number.
    if (digits > 0)
        number_text::write (buffer, sizeof (buffer), value, number_text::Notation::fixed, juce::jmin (digits, 300));
    else
        number_text::write (buffer, sizeof (buffer), value, number_text::Notation::general, 6);

    return juce::String (buffer);
}

juce::String EngineConversions::intToHexString (int value)
{
    // Going through uint32 keeps negative values at eight digits: -1 gives "ffffffff", where a
    // direct widening to 64 bits would give sixteen.
    return juce::String::toHexString ((juce::int64) (juce::uint32) value);
}

bool EngineConversions::matchesRegex (const juce::String& text, const juce::String& regex)
{
    const BoundedRegex re (bytesOf (regex));

    // A pattern that does not compile answers like one that does not match; no error is raised.
    if (! re.isValid())
        return false;

    auto budget = scriptBudget();
    BoundedRegex::Match m;
    const auto t = bytesOf (text);
    const auto status = re.search (t.data(), t.size(), m, budget);

    if (status == BoundedRegex::Status::tooComplex)
    {
        raiseTooComplex();
        return false;
    }

    return status == BoundedRegex::Status::matched;
}

juce::var EngineConversions::getRegexMatches (const juce::String& text, const juce::String& regex)
{
    const BoundedRegex re (bytesOf (regex));

    if (! re.isValid())
        return juce::var::undefined();

    // Becomes an array only at the first match, so a valid pattern without matches returns a void
    // value, not an empty array.
    juce::var result;
    auto budget = scriptBudget();
    const auto t = bytesOf (text);
    size_t position = 0;
    int numMatches = 0;
    BoundedRegex::Match m;

    // Each search starts on the remaining text, so "^" matches at its start. The searches
    // of one call share one budget.
    for (;;)
    {
        const auto status = re.search (t.data() + position, t.size() - position, m, budget);

        if (status == BoundedRegex::Status::tooComplex)
        {
            raiseTooComplex();
            return juce::var::undefined();
        }

        // The match after the first maxRegexMatches ends the loop before it is added, so at most
        // that many are kept.
        if (status == BoundedRegex::Status::noMatch || ++numMatches >= maxRegexMatches + 1)
            break;

        if (! result.isArray())
            result = juce::Array<juce::var>();

        // All matches go into one flat array, the whole match before its groups: "([a-z])([0-9])"
        // on "a1b2" gives a1, a, 1, b2, b, 2. Group offsets count from the searched rest, hence
        // the added position. A group that took no part adds an empty text, which keeps the later
        // entries in place.
        for (const auto& [start, end] : m.groups)
            result.append (start >= 0 ? textOfBytes (t.substr (position + (size_t) start, (size_t) (end - start))) : juce::String());

        auto next = position + (size_t) m.groups[0].second;

        // Without this step an empty match would repeat at the same position. "x*" on "ab" gives
        // three empty texts, at bytes 0, 1 and 2, and then stops at the end. The step may land
        // inside a character, which textOfBytes copes with.
        if (m.groups[0].second == m.groups[0].first)
        {
            if (next >= t.size())
                break;

            ++next; // an empty match steps over one byte instead of finding itself again
        }

        position = next;
    }

    return result;
}

juce::String EngineConversions::formatIso8601 (juce::Time t, bool includeDividerCharacters)
{
    // Built from whole milliseconds, so the largest value is 59.999 and three decimals never round
    // it up to 60.
    const double seconds = t.getSeconds() + t.getMilliseconds() / 1000.0;
    char buffer[128];

    if (includeDividerCharacters)
        std::snprintf (buffer, sizeof (buffer), "%04d-%02d-%02dT%02d:%02d:", t.getYear(), t.getMonth() + 1,
                       t.getDayOfMonth(), t.getHours(), t.getMinutes());
    else
        std::snprintf (buffer, sizeof (buffer), "%04d%02d%02dT%02d%02d", t.getYear(), t.getMonth() + 1,
                       t.getDayOfMonth(), t.getHours(), t.getMinutes());

    // "07.250": the seconds with a point whatever locale a host runs under.
    juce::String result = juce::String (buffer) + number_text::toString (seconds, number_text::Notation::fixed, 3).paddedLeft ('0', 6);
    const int offset = t.getUTCOffsetSeconds();

    // The date and time fields are local time, so "Z" is right only when the offset is 0.
    if (offset == 0)
        return result + "Z";

    const int hours = offset / 3600;
    // The remainder has the sign of the offset, which the hours already show: -12600 gives -3 and
    // 30, written "-03:30", or "-0330" without dividers.
    const int minutes = std::abs (offset % 3600) / 60;
    std::snprintf (buffer, sizeof (buffer), includeDividerCharacters ? "%+03d:%02d" : "%+03d%02d", hours, minutes);
    return result + juce::String (buffer);
}

} // namespace quor
