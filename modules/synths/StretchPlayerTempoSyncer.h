#pragma once

#include <atomic>

namespace quor
{

/** Derives the tempo at which a loop spans a number of beats and the playback speed that
    makes it follow the host tempo. Both tempo fields start at 120 BPM (speed 1).

    Thread contract: every field is atomic. update runs on the message or loading thread,
    setHostTempo on the audio thread (tempo callbacks); the audio thread reads the speed.
*/
class StretchPlayerTempoSyncer
{
public:
    /** The loop of numSamples at sampleRate spans numBeats; non-positive input is ignored. */
    void update (double sampleRate, int numSamples, double numBeats) noexcept
    {
        if (sampleRate > 0.0 && numSamples > 0 && numBeats > 0.0)
            sourceTempo.store (60.0 * numBeats * sampleRate / (double) numSamples);
    }

    /** Tempos that are not positive finite numbers are ignored. */
    void setHostTempo (double bpm) noexcept
    {
        if (bpm > 0.0 && bpm < 1.0e6)
            hostTempo.store (bpm);
    }

    double getSourceTempo() const noexcept { return sourceTempo.load(); }
    double getHostTempo() const noexcept { return hostTempo.load(); }

    /** Host tempo / loop tempo: the factor the loop's playback speed is multiplied by. */
    double getSpeedFactor() const noexcept { return hostTempo.load() / sourceTempo.load(); }

private:
    std::atomic<double> sourceTempo { 120.0 };
    std::atomic<double> hostTempo { 120.0 };
};

} // namespace quor
