#pragma once

#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/data/DisplayBufferBase.h"

#include <cmath>

namespace nodeflow::core
{

/** "core.peak" and "core.peak_unscaled": meters whose modulation output is the block's (or
    frame's) peak: the largest magnitude over all channels (peak, a normalised value), or
    the signed extreme (peak_unscaled: the most negative value when its magnitude is the
    larger, else the largest value). The signal passes unchanged; non-finite samples are
    skipped by the reading. The value is also written into the connected display buffer,
    by voice 0 only in a polyphonic network.

    Threads: audio thread; the display write never waits (DisplayBufferBase).
*/
template <bool Unscaled>
class peak_base : public data::display_buffer_base<1>
{
public:
    static constexpr bool isNormalisedModulation() { return ! Unscaled; }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);
        voiceHandler = specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled() ? specs.voiceIndex : nullptr;
    }

    void reset() noexcept { lastValue = 0.0; }

    void process (ProcessBlockData& d) noexcept
    {
        float mn = 0.0f, mx = 0.0f;

        for (int c = 0; c < d.numChannels; ++c)
        {
            auto range = juce::FloatVectorOperations::findMinAndMax (d.data[c], d.numSamples);

            if (! (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())))
                range = finiteRange (d.data[c], d.numSamples);

            mn = juce::jmin (mn, range.getStart());
            mx = juce::jmax (mx, range.getEnd());
        }

        store (mn, mx, d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        const auto range = finiteRange (frame.data(), (int) C);
        store (juce::jmin (0.0f, range.getStart()), juce::jmax (0.0f, range.getEnd()), 1);
    }

    /** Always a value: the last reading. */
    int handleModulation (double& value) noexcept
    {
        value = lastValue;
        return 1;
    }

    double getLastValue() const noexcept { return lastValue; }

private:
    /** Min and max of the finite samples (0 and 0 when there are none). */
    static juce::Range<float> finiteRange (const float* data, int numSamples) noexcept
    {
        float mn = 0.0f, mx = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            if (std::isfinite (data[i]))
            {
                mn = juce::jmin (mn, data[i]);
                mx = juce::jmax (mx, data[i]);
            }
        }

        return { mn, mx };
    }

    void store (float mn, float mx, int numSamples) noexcept
    {
        if constexpr (Unscaled)
            lastValue = std::abs (mn) > std::abs (mx) ? mn : mx;
        else
            lastValue = juce::jmax (std::abs (mn), std::abs (mx));

        if (voiceHandler == nullptr || voiceHandler->getCurrentVoice() == 0)
            updateBuffer (lastValue, numSamples);
    }

    double lastValue = 0.0;
    VoiceIndexHandler* voiceHandler = nullptr;
};

struct peak : public peak_base<false>
{
};

struct peak_unscaled : public peak_base<true>
{
};

} // namespace nodeflow::core
