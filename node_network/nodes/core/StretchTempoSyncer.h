#pragma once

#include "node_network/nodes/TempoRegistration.h"

#include <atomic>

namespace nodeflow::core
{

/** Lets a time-stretching sample player follow the host tempo (the stretch player's
    `tempo_syncer`; the audio looper uses the same operations).

    It learns the sample's own tempo from its length: unless a beat count is given, the
    sample spans the power of two beats nearest to its length at the current tempo (2 s
    at 120 BPM: 4 beats, 120 BPM; 3 s: 8 beats, 160 BPM). The stretch ratio is then
    current tempo / sample tempo, at most 2. At a transport start or resync it turns the
    musical position (in quarters) into a sample position inside the sample and flags it
    for the player.

    A sample of no samples, a rate or tempo that is not above 0 leave the entry
    unprepared (no tempo): the ratio is then the caller's default, never NaN.

    Thread contract: the tempo, transport and resync callbacks arrive on the audio thread
    (and once on the registering thread); prepare runs where the player binds its sample
    (message thread). Every field is an atomic; a ratio read while prepare runs may mix
    the old length with the new tempo for one block. The resync flag is set by the
    callbacks and taken by the player on the audio thread. The registration with a tempo
    relay is held weakly and removed in the destructor.
*/
class stretch_tempo_syncer : public quor::TempoListener
{
public:
    stretch_tempo_syncer() = default;
    ~stretch_tempo_syncer() override { registration.unregister(); }

    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;

    /** The sample of numSamples at sampleRate spans numBeats (0: derived, see above). */
    void prepare (double sampleRate, int numSamples, double numBeats);

    /** min(2, tempo / sample tempo), or defaultRatio when disabled or unprepared. */
    double getRatio (double defaultRatio) const noexcept;

    /** When a new position was flagged: writes it, clears the flag and answers true. */
    bool takeResyncPosition (double& position) noexcept;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }
    bool isEnabled() const noexcept { return enabled.load(); }

    bool isPlaying() const noexcept { return playing.load(); }
    double getTempo() const noexcept { return tempo.load(); }
    double getSampleTempo() const noexcept { return sampleTempo.load(); }
    double getNumBeats() const noexcept { return numBeats.load(); }
    double getLength() const noexcept { return length.load(); }
    float getLastPosition() const noexcept { return lastPosition.load(); }

    /** Joins the relay of the specs' voice handler once (it tells the tempo and transport at
        once); later calls and specs without a relay change nothing. */
    void registerWith (const PlaybackSpecs& specs) { registration.prepare (specs); }

    bool isRegistered() const noexcept { return registration.getSyncer() != nullptr; }

private:
    void updatePosition (double ppqPosition) noexcept;

    std::atomic<double> sampleTempo { 0.0 };
    std::atomic<double> length { 0.0 };
    std::atomic<double> numBeats { 0.0 };
    std::atomic<int> resyncFlag { 0 };
    std::atomic<float> lastPosition { -1.0f };
    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> enabled { true };
    std::atomic<bool> playing { false };

    TempoRegistration registration { *this };

    JUCE_DECLARE_NON_COPYABLE (stretch_tempo_syncer)
};

} // namespace nodeflow::core
