/*
 * Converts note values between table index, name, milliseconds, Hz and samples. Length lookups
 * take the entry from one helper with a fallback, then scale it by the seconds per quarter note
 * that the tempo gives. The table is read afresh on each call, so an entry rewritten by
 * setTempoEntry shows in later results, including the name and nearest-time searches.
 */
#include "TempoTable.h"

#include <array>
#include <cstring>

namespace quor
{
namespace TempoTable
{

namespace tempo_table_detail
{
struct Entry
{
    char name[6]; // at most 5 characters and the terminator
    double quarters;
};

constexpr std::array<Entry, numTempos> defaults { {
    { "1/1", 4.0 },         { "1/2D", 3.0 },         { "1/2", 2.0 },
    { "1/2T", 4.0 / 3.0 }, { "1/4D", 1.5 },         { "1/4", 1.0 },
    { "1/4T", 2.0 / 3.0 }, { "1/8D", 0.75 },        { "1/8", 0.5 },
    { "1/8T", 1.0 / 3.0 }, { "1/16D", 0.375 },      { "1/16", 0.25 },
    { "1/16T", 1.0 / 6.0 },{ "1/32D", 0.1875 },     { "1/32", 0.125 },
    { "1/32T", 1.0 / 12.0 },{ "1/64D", 0.09375 },   { "1/64", 0.0625 },
    { "1/64T", 1.0 / 24.0 },
} };

// Copied from a constexpr array, so it is filled before dynamic initialisers in other files can
// ask for a tempo.
std::array<Entry, numTempos> table = defaults;

inline bool isInTable (int index) noexcept { return index >= 0 && index < numTempos; }

// Every lookup goes through here, so no index (negative ones included) reads
// outside the table.
inline const Entry& entryOrQuarter (int index) noexcept
{
    // The range check has to come before the cast: -1 as size_t would be a huge index.
    return table[(size_t) (isInTable (index) ? index : quarterIndex)];
}

inline float secondsPerQuarter (double bpm) noexcept
{
    return 60.0f / (float) sanitiseBpm (bpm);
}
} // namespace tempo_table_detail

using namespace tempo_table_detail;

double getTempoFactor (int index) noexcept
{
    return entryOrQuarter (index).quarters;
}

juce::String getTempoName (int index)
{
    if (! isInTable (index))
        return "Invalid";

    return juce::String (table[(size_t) index].name);
}

juce::StringArray getTempoNames()
{
    juce::StringArray names;

    for (auto& e : table)
        names.add (e.name);

    return names;
}

int getTempoIndex (const juce::String& name)
{
    for (int i = 0; i < numTempos; ++i)
        if (name == table[(size_t) i].name)
            return i;

    return quarterIndex;
}

int getTempoIndexForTime (double bpm, double milliSeconds)
{
    // In milliseconds. At 120 bpm a time of 240 ms is 10 away from "1/8" (250 ms) and 52.5 away
    // from "1/16D" (187.5 ms), so the result is 8.
    float bestDifference = 200000.0f;
    int bestIndex = -1;

    for (int i = 0; i < numTempos; ++i)
    {
        const auto difference = std::abs (getTempoInMilliSeconds (bpm, i) - (float) milliSeconds);

        if (difference < bestDifference)
        {
            bestDifference = difference;
            bestIndex = i;
        }
    }

    // Still -1 when no comparison succeeded, which also happens for a NaN time or tempo.
    return bestIndex == -1 ? quarterIndex : bestIndex;
}

float getTempoInMilliSeconds (double bpm, int index) noexcept
{
    return secondsPerQuarter (bpm) * (float) getTempoFactor (index) * 1000.0f;
}

float getTempoFrequency (double bpm, int index) noexcept
{
    return 1.0f / (secondsPerQuarter (bpm) * (float) getTempoFactor (index));
}

double getTempoInSamples (double bpm, double sampleRate, int index) noexcept
{
    // The factor is a double, so this call picks the overload taking quarters rather than calling
    // itself.
    return getTempoInSamples (bpm, sampleRate, getTempoFactor (index));
}

double getTempoInSamples (double bpm, double sampleRate, double quarters) noexcept
{
    // At 120 bpm and 44100 Hz a sixteenth (0.25) gives 0.5 * 0.25 * 44100 = 5512.5 samples;
    // rounding is left to the caller.
    return 60.0 / sanitiseBpm (bpm) * quarters * sampleRate;
}

void initTempoTable() noexcept
{
    table = defaults;
}

void setTempoEntry (int index, const juce::String& name, double quarters) noexcept
{
    if (! isInTable (index))
        return;

    auto& e = table[(size_t) index];
    std::memset (e.name, 0, sizeof (e.name));
    // substring counts characters but the buffer counts bytes, so a name with multi-byte
    // characters can keep fewer than five.
    name.substring (0, 5).copyToUTF8 (e.name, sizeof (e.name));
    e.quarters = quarters;
}

} // namespace TempoTable
} // namespace quor
