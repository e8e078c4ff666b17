/*
 * Turns a drawn curve for gain, pitch or low-pass cutoff into a lookup with one value per 32
 * samples, which the audio thread reads by playing position. An edit is stored in the sample's
 * property at once, and a 200 ms timer then rebuilds the lookup. Builder and readers share an
 * atomic reader count and a flag: the builder raises the flag, waits for the count to reach zero,
 * swaps the buffers and lowers it.
 */
#include "modules/sampler/ModulatorSamplerSound.h"

#include <cmath>
#include <thread>

namespace quor
{

using EnvelopeTable = ModulatorSamplerSound::EnvelopeTable;

// Maps a curve height of 0 to 1 to the value applied: 0.5 gives gain 1.0 and pitch ratio 1.0,
// while 1.0 gives gain 2.0 or one semitone up (about 1.059). For the low-pass, 0.5 gives about
// 2589 Hz.
float EnvelopeTable::convertValue (Kind k, float v) noexcept
{
    switch (k)
    {
        case Gain:    return 2.0f * v;
        case Pitch:   return std::pow (2.0f, (2.0f * v - 1.0f) / 12.0f);
        case LowPass: return (1.0f - std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - v), 0.2f)) * 20000.0f;
    }

    return 1.0f;
}

juce::String EnvelopeTable::getValueText (Kind k, float v)
{
    switch (k)
    {
        case Gain:
        {
            const auto g = 2.0f * v;
            const auto db = g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f;
            return juce::String (db, 1) + "dB";
        }
        case Pitch:
            return juce::String (juce::roundToInt ((2.0f * v - 1.0f) * 100.0f)) + " ct";
        case LowPass:
        {
            const auto hz = convertValue (LowPass, v);
            return hz > 1000.0f ? juce::String (hz / 1000.0f, 1) + " kHz" : juce::String (juce::roundToInt (hz)) + " Hz";
        }
    }

    return {};
}

EnvelopeTable::EnvelopeTable (ModulatorSamplerSound& s, Kind k, const juce::String& text) : sound (s), kind (k)
{
    table.restoreData (text);
    // The resting height without stored data: 0.5 is unity gain and no pitch shift, while the
    // low-pass needs 1.0 to stay at 20000 Hz.
    const auto startEnd = k == LowPass ? 1.0f : 0.5f;

    if (text.isEmpty())
        table.setStartAndEndY (startEnd, startEnd);

    table.setYTextConverter ([k] (float v) { return getValueText (k, v); });
    table.fillLookUpTable();
    rebuildLookup();
}

EnvelopeTable::~EnvelopeTable()
{
    stopTimer();

    // Waits for no reader: readers never dereference the lookup while `rebuilding` is set,
    // and destruction happens with the audio silent.
    rebuilding.store (true);

    while (readers.load() > 0)
        std::this_thread::yield();
}

void EnvelopeTable::tableWasEdited()
{
    sound.setSampleProperty (kind == Gain ? ModulatorSamplerSound::Ids::GainTable
                                          : kind == Pitch ? ModulatorSamplerSound::Ids::PitchTable
                                                          : ModulatorSamplerSound::Ids::LowPassTable,
                             table.exportData(), true);
    // Each edit restarts the timer, so a drag leads to one rebuild after its last step.
    startTimer (200);
}

void EnvelopeTable::timerCallback()
{
    stopTimer();
    rebuildLookup();
}

void EnvelopeTable::rebuildLookup()
{
    auto* first = sound.getReferenceToSound (0);
    const auto length = first != nullptr ? first->getLengthInSamples() : 0;
    // One point per 32 samples plus a closing one: 3200 samples give 101 points, and a missing
    // sound gives 1.
    const int newNumPoints = (int) juce::jmin ((juce::int64) (1 << 26), length / 32 + 1);

    auto start = (int) sound.getSampleProperty (ModulatorSamplerSound::Ids::SampleStart);
    const auto end = (int) sound.getSampleProperty (ModulatorSamplerSound::Ids::SampleEnd);

    if (end < start)
        start = end;

    if (newNumPoints <= 0)
        return;

    juce::HeapBlock<float> next ((size_t) newNumPoints);
    const auto* curve = table.getReadPointer();
    const int curveSize = table.getTableSize();

    for (int i = 0; i < newNumPoints - 1; ++i)
    {
        // Spreads the curve over all points but the last: with 101 points, i = 99 reaches x = 1,
        // the curve's end.
        const auto x = newNumPoints > 2 ? (double) i / (double) (newNumPoints - 2) : 0.0;
        const auto pos = x * (double) (curveSize - 1);
        const int index = juce::jlimit (0, curveSize - 1, (int) pos);
        const int nextIndex = juce::jmin (curveSize - 1, index + 1);
        const auto alpha = (float) (pos - (double) index);
        const auto v = curve != nullptr && curveSize > 0 ? curve[index] + alpha * (curve[nextIndex] - curve[index]) : 0.5f;
        next[i] = convertValue (kind, v);
    }

    next[newNumPoints - 1] = newNumPoints > 1 ? next[newNumPoints - 2] : convertValue (kind, curve != nullptr && curveSize > 0 ? curve[0] : 0.5f);

    // The audio thread reads without waiting: while `rebuilding` is set it takes the last
    // value it read. The swap itself happens with the pointer unread.
    rebuilding.store (true);

    while (readers.load() > 0)
        std::this_thread::yield();

    // After the swap next owns the old buffer and frees it on return, when no reader can still
    // hold it.
    std::swap (lookup, next);
    numPoints = newNumPoints;
    sampleStart = start;
    rebuilding.store (false);
}

float EnvelopeTable::getUptimeValue (double uptime) const noexcept
{
    // Counts the reader in before the flag is tested; in the other order a rebuild could swap the
    // buffer between the test and the read.
    struct ReadHold
    {
        explicit ReadHold (std::atomic<int>& c) : count (c) { count.fetch_add (1); }
        ~ReadHold() { count.fetch_sub (1); }
        std::atomic<int>& count;
    } hold (readers);

    if (rebuilding.load() || numPoints <= 0)
        return lastValue.load();

    auto p = uptime + (double) sampleStart;

    if (auto* first = sound.getReferenceToSound (0); first != nullptr && first->isLooping())
    {
        const auto loopStart = (double) first->getLoopStart();
        const auto loopLength = (double) (first->getLoopEnd() - first->getLoopStart());

        // A loop of length 0 has nothing to wrap into.
        if (loopLength > 0.0 && uptime > loopStart - (double) sampleStart)
        {
            // With start 1000 and a loop from 5000 to 9000, uptime 9500 gives p = 10500, x = 1500
            // and then p = 6500, so index 203.
            auto x = std::fmod (p - loopStart, loopLength);

            if (x < 0.0)
                x += loopLength;

            p = loopStart + x;
        }
    }

    const int index = juce::jlimit (0, numPoints - 1, (int) std::round (p / 32.0));
    const auto v = lookup[index];
    lastValue.store (v);
    return v;
}

} // namespace quor
