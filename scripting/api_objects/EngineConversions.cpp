#include "scripting/api_objects/EngineConversions.h"
#include "tools/text/Utf8.h"

#include "tools/clock/TempoTable.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace quor
{

namespace
{
double sanitisedBpm (double bpm) { return bpm == 0.0 ? 120.0 : bpm; }

std::string boundedUtf8 (const juce::String& s)
{
    std::string bytes (s.toRawUTF8());

    if ((int) bytes.size() > EngineConversions::maxRegexBytes)
    {
        // Cut before a character that would not fit whole.
        size_t end = (size_t) EngineConversions::maxRegexBytes;

        while (end > 0 && (static_cast<unsigned char> (bytes[end]) & 0xc0) == 0x80)
            --end;

        bytes.resize (end);
    }

    return bytes;
}

/** Matches work on bytes, so a group may hold part of a character: such bytes become
    U+FFFD instead of reaching a string as invalid UTF-8. */
juce::String textOfBytes (const std::string& bytes)
{
    if (quor::utf8::isValid (bytes.data(), bytes.size()))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    juce::String result;

    for (auto c : bytes)
        result << ((static_cast<unsigned char> (c) < 0x80) ? (juce::juce_wchar) c : (juce::juce_wchar) 0xfffd);

    return result;
}

/** The matcher builds one state per repetition: "a{99999999}" would allocate for minutes.
    Counts above this are refused as an invalid pattern. */
constexpr int maxRepetitionCount = 1000;

bool hasHugeRepetition (const std::string& pattern)
{
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] != '{' || (i > 0 && pattern[i - 1] == '\\'))
            continue;

        long long count = 0;

        for (size_t j = i + 1; j < pattern.size() && (std::isdigit ((unsigned char) pattern[j]) || pattern[j] == ','); ++j)
        {
            if (pattern[j] == ',')
            {
                count = 0;
                continue;
            }

            count = juce::jmin (count * 10 + (pattern[j] - '0'), (long long) 1 << 40);

            if (count > maxRepetitionCount)
                return true;
        }
    }

    return false;
}

/** True when an unbounded repetition (*, +, {n,}) applies to a group that itself holds
    one, as in "(a+)+": the backtracking matcher takes exponential time on such patterns and
    cannot be stopped by the script time-out, so they are refused as invalid. */
bool hasNestedUnboundedRepetition (const std::string& p)
{
    std::vector<bool> groupHasRepetition;
    bool lastGroupHadRepetition = false;
    bool inClass = false;

    auto unboundedAt = [&p] (size_t i)
    {
        if (i >= p.size())
            return false;

        if (p[i] == '*' || p[i] == '+')
            return true;

        if (p[i] != '{')
            return false;

        const auto close = p.find ('}', i);
        return close != std::string::npos && close > 0 && p[close - 1] == ',';
    };

    for (size_t i = 0; i < p.size(); ++i)
    {
        const char c = p[i];

        if (c == '\\')
        {
            ++i;
            continue;
        }

        if (inClass)
        {
            inClass = c != ']';
            continue;
        }

        if (c == '[')
            inClass = true;
        else if (c == '(')
            groupHasRepetition.push_back (false);
        else if (c == ')' && ! groupHasRepetition.empty())
        {
            lastGroupHadRepetition = groupHasRepetition.back();
            groupHasRepetition.pop_back();

            if (unboundedAt (i + 1))
            {
                if (lastGroupHadRepetition)
                    return true;

                if (! groupHasRepetition.empty())
                    groupHasRepetition.back() = true;
            }
            else if (lastGroupHadRepetition && ! groupHasRepetition.empty())
                groupHasRepetition.back() = true;
        }
        else if (unboundedAt (i) && ! groupHasRepetition.empty())
            groupHasRepetition.back() = true;
    }

    return false;
}

bool compileRegex (const juce::String& pattern, std::regex& target)
{
    const auto bytes = boundedUtf8 (pattern);

    if (hasHugeRepetition (bytes) || hasNestedUnboundedRepetition (bytes))
        return false;

    try
    {
        target = std::regex (boundedUtf8 (pattern), std::regex_constants::ECMAScript);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

juce::String EngineConversions::getTempoName (int tempoIndex)
{
    return TempoTable::getTempoName (tempoIndex);
}

double EngineConversions::getMilliSecondsForTempo (int tempoIndex, double hostBpm)
{
    const float bpm = (float) (hostBpm > 0.0 ? hostBpm : 120.0);
    const float factor = TempoTable::getTempoFactor (tempoIndex);
    return (double) (60.0f / bpm * factor * 1000.0f);
}

double EngineConversions::getSamplesForQuarterBeats (double quarterBeats, double bpm, double sampleRate)
{
    return 60.0 / sanitisedBpm (bpm) * 1.0 * sampleRate * quarterBeats;
}

double EngineConversions::getQuarterBeatsForSamples (double samples, double bpm, double sampleRate)
{
    return samples / (60.0 / sanitisedBpm (bpm) * 1.0 * sampleRate);
}

double EngineConversions::getMilliSecondsForQuarterBeats (double quarterBeats, double bpm, double sampleRate)
{
    return getSamplesForQuarterBeats (quarterBeats, bpm, sampleRate) / sampleRate * 1000.0;
}

double EngineConversions::getQuarterBeatsForMilliSeconds (double milliSeconds, double bpm, double sampleRate)
{
    return getQuarterBeatsForSamples (milliSeconds / 1000.0 * sampleRate, bpm, sampleRate);
}

double EngineConversions::getGainFactorForDecibels (double decibels)
{
    return decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
}

double EngineConversions::getDecibelsForGainFactor (double gainFactor)
{
    return gainFactor > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gainFactor)) : -100.0;
}

double EngineConversions::getFrequencyForMidiNoteNumber (int midiNumber)
{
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

    return juce::String (names[midiNumber % 12]) + juce::String (midiNumber / 12 - 2);
}

int EngineConversions::getMidiNoteFromName (const juce::String& name)
{
    for (int i = 0; i < 127; ++i)
        if (getMidiNoteName (i) == name)
            return i;

    return -1;
}

juce::String EngineConversions::doubleToString (double value, int digits)
{
    char buffer[512];

    if (digits > 0)
        std::snprintf (buffer, sizeof (buffer), "%.*f", juce::jmin (digits, 300), value);
    else
        std::snprintf (buffer, sizeof (buffer), "%g", value);

    return juce::String (buffer);
}

juce::String EngineConversions::intToHexString (int value)
{
    return juce::String::toHexString ((juce::int64) (juce::uint32) value);
}

bool EngineConversions::matchesRegex (const juce::String& text, const juce::String& regex)
{
    std::regex re;

    if (! compileRegex (regex, re))
        return false;

    try
    {
        const auto t = boundedUtf8 (text);
        return std::regex_search (t, re);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

juce::var EngineConversions::getRegexMatches (const juce::String& text, const juce::String& regex)
{
    std::regex re;

    if (! compileRegex (regex, re))
        return juce::var::undefined();

    juce::var result;

    try
    {
        const auto t = boundedUtf8 (text);
        auto position = t.cbegin();
        int numMatches = 0;
        std::smatch m;

        // Each search starts on the remaining text, so "^" matches at its start.
        while (std::regex_search (position, t.cend(), m, re))
        {
            if (++numMatches >= maxRegexMatches + 1)
                break;

            if (! result.isArray())
                result = juce::Array<juce::var>();

            for (size_t i = 0; i < m.size(); ++i)
                result.append (m[i].matched ? textOfBytes (m[i].str()) : juce::String());

            auto next = m[0].second;

            if (m[0].length() == 0)
            {
                if (next == t.cend())
                    break;

                ++next; // an empty match steps over one byte instead of finding itself again
            }

            position = next;
        }
    }
    catch (const std::exception&)
    {
    }

    return result;
}

juce::String EngineConversions::formatIso8601 (juce::Time t, bool includeDividerCharacters)
{
    const double seconds = t.getSeconds() + t.getMilliseconds() / 1000.0;
    char buffer[128];

    if (includeDividerCharacters)
        std::snprintf (buffer, sizeof (buffer), "%04d-%02d-%02dT%02d:%02d:%06.03f", t.getYear(), t.getMonth() + 1,
                       t.getDayOfMonth(), t.getHours(), t.getMinutes(), seconds);
    else
        std::snprintf (buffer, sizeof (buffer), "%04d%02d%02dT%02d%02d%06.03f", t.getYear(), t.getMonth() + 1,
                       t.getDayOfMonth(), t.getHours(), t.getMinutes(), seconds);

    juce::String result (buffer);
    const int offset = t.getUTCOffsetSeconds();

    if (offset == 0)
        return result + "Z";

    const int hours = offset / 3600;
    const int minutes = std::abs (offset % 3600) / 60;
    std::snprintf (buffer, sizeof (buffer), includeDividerCharacters ? "%+03d:%02d" : "%+03d%02d", hours, minutes);
    return result + juce::String (buffer);
}

} // namespace quor
