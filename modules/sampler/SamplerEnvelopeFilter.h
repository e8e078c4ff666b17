#pragma once

#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/nodes/filters/FilterNodeBase.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

/** The sampler's envelope filter: a cascade of one-pole low-passes ("one_pole" filter nodes
    with a state for each of 256 voices) whose cutoff the playing sound's low-pass table sets
    once per block. The order (the stages in use) is 1 after construction and always within
    1..maxOrder; the sampler passes its LowPassEnvelopeOrder on.

    All stages start in the low-pass mode at 20000 Hz. A frequency change ramps over the
    filter's smoothing time (30 ms), except in the first block after a reset, where it acts
    at once, so a voice starts at its table's cutoff.

    Thread contract: render and reset run on the audio thread (the voices; no allocation, no
    lock). prepare runs before the filter is handed to the audio thread (the sampler swaps a
    new filter in under the audio lock). setOrder may run on any thread: the order is an
    atomic the render reads once. The voice index is set and cleared around each use.
*/
class SamplerEnvelopeFilter
{
public:
    static constexpr int maxOrder = 5;
    static constexpr int numVoices = 256;
    static constexpr double initialFrequency = 20000.0;

    SamplerEnvelopeFilter();
    ~SamplerEnvelopeFilter();

    /** Every stage is prepared for the rate, block size and channel count; the state of all voices is cleared. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Clamped to 1..maxOrder. */
    void setOrder (int newOrder) noexcept;
    int getOrder() const noexcept { return order.load(); }

    /** Clears the state of one voice (every voice for a negative index). */
    void reset (int voiceIndex) noexcept;

    /** Low-passes the first two channels of the range at the frequency with the voice's
        state. A length of 0, or one beyond the buffer, takes what remains after startSample. */
    void render (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double frequency) noexcept;

private:
    using Stage = nodeflow::filters::one_pole<numVoices>;

    /** Sets the handler's voice for the scope and clears it afterwards. */
    struct ScopedVoice
    {
        ScopedVoice (nodeflow::VoiceIndexHandler& h, int voice) noexcept : handler (h) { handler.setVoiceIndex (voice); }
        ~ScopedVoice() noexcept { handler.setVoiceIndex (-1); }
        nodeflow::VoiceIndexHandler& handler;
    };

    nodeflow::VoiceIndexHandler voiceHandler { true };
    std::array<std::unique_ptr<Stage>, maxOrder> stages;
    std::atomic<int> order { 1 };

    JUCE_DECLARE_NON_COPYABLE (SamplerEnvelopeFilter)
};

} // namespace quor
