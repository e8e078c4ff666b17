/*
 * Turns host tempo and transport callbacks into a stretch ratio and a sample position for a player
 * to poll. prepare must have stored a tempo, length and beat count first; until then getRatio
 * returns the caller's default and updatePosition does nothing.
 */
#include "node_network/nodes/core/StretchTempoSyncer.h"

#include <cmath>

namespace nodeflow::core
{

void stretch_tempo_syncer::tempoChanged (double newTempo)
{
    if (std::isfinite (newTempo))
        tempo.store (newTempo);
}

void stretch_tempo_syncer::onTransportChange (bool isPlaying, double ppqPosition)
{
    playing.store (isPlaying);

    // A stop keeps the last position.
    if (isPlaying)
        updatePosition (ppqPosition);
}

void stretch_tempo_syncer::onResync (double ppqPosition)
{
    updatePosition (ppqPosition);
}

void stretch_tempo_syncer::prepare (double sampleRate, int numSamples, double beats)
{
    const auto bpm = tempo.load();

    if (! (sampleRate > 0.0) || numSamples <= 0 || ! std::isfinite (sampleRate) || ! (beats >= 0.0) || ! std::isfinite (beats))
        return;

    const auto duration = (double) numSamples / sampleRate;

    if (beats == 0.0)
    {
        if (! (bpm > 0.0) || ! std::isfinite (bpm))
            return;

        // The power of two nearest to the length in beats (log2 rounded, halves away from 0).
        const auto k = std::round (std::log2 (duration / (60.0 / bpm)));
        beats = std::pow (2.0, juce::jlimit (-30.0, 30.0, k));
    }

    // 5 s at 100 BPM is 8.33 beats, taken as 8, so the sample's tempo is 96 BPM and the ratio 100
    // / 96. Later host tempo changes move the ratio, not this value.
    sampleTempo.store (60.0 / (duration / beats));
    length.store ((double) numSamples);
    numBeats.store (beats);
}

double stretch_tempo_syncer::getRatio (double defaultRatio) const noexcept
{
    const auto st = sampleTempo.load();

    if (! enabled.load() || ! (st > 0.0))
        return defaultRatio;

    const auto r = tempo.load() / st;
    return std::isfinite (r) && r >= 0.0 ? juce::jmin (2.0, r) : defaultRatio;
}

bool stretch_tempo_syncer::takeResyncPosition (double& position) noexcept
{
    // Reading and clearing in one step loses no flag set in between.
    if (resyncFlag.exchange (0) == 0)
        return false;

    position = (double) lastPosition.load();
    return true;
}

void stretch_tempo_syncer::updatePosition (double ppqPosition) noexcept
{
    // With 8 beats and 220500 samples, quarter 10 wraps to beat 2, sample 55125; quarter -2 gives
    // 165375.
    const auto beats = numBeats.load();
    const auto n = length.load();

    if (! (beats > 0.0) || ! (n > 0.0) || ! std::isfinite (ppqPosition))
        return;

    // Negative positions (a count-in) land inside the sample as well.
    auto s = std::fmod (std::fmod (ppqPosition, beats) / beats * n + n, n);

    if (! (s >= 0.0 && s < n))
        s = 0.0;

    // Compared as floats, the stored type; an unchanged position raises no new flag.
    if ((float) s != lastPosition.load())
    {
        lastPosition.store ((float) s);
        resyncFlag.store (1);
    }
}

} // namespace nodeflow::core
