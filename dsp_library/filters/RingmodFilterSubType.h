#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A ring modulator ("ring_mod", mode "RingMod"): y = x (mix sin(phase) + 1 - mix), one
    sine value per sample for all channels, at the filter frequency. Q sets the mix, from 0
    (the input passes) at Q 0.3 to 1 (a full ring modulator) at the top of the range. The
    phase wraps at 2 pi, so a long run keeps its precision. The mode only chooses the
    display.

    Audio thread only; nothing allocates. */
class RingmodFilterSubType
{
public:
    static juce::Identifier getId() { static const juce::Identifier id ("ring_mod"); return id; }
    static juce::StringArray getModeNames() { return { "RingMod" }; }
    static juce::Array<int> getDisplayKinds() { return { 7 }; }
    static int getBankIndex() { return 7; }

    void setMode (int) noexcept {}
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;
    void processBlock (juce::AudioBuffer<float>& b, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numChannels) noexcept;

    double getPhase() const noexcept { return phase; }
    float getMix() const noexcept { return mix; }

private:
    float nextFactor() noexcept;

    double increment = 0.0, phase = 0.0;
    float mix = 0.0f;
};

} // namespace quor
