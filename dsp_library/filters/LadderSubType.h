#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A four-pole ladder low-pass ("ladder", mode "LP24") in single precision: four one-pole
    stages with the last stage fed back (resonance k = Q / 2 within 0.3 ... 4) and an output
    gain of 2. The stage coefficient is held at 0.8 at most, so the top of the frequency
    range stays stable at any sample rate. The mode only chooses the display.

    Audio thread only; nothing allocates. */
class LadderSubType : public PerSampleFilter<LadderSubType>
{
public:
    static juce::Identifier getId() { static const juce::Identifier id ("ladder"); return id; }
    static juce::StringArray getModeNames() { return { "LP24" }; }
    static juce::Array<int> getDisplayKinds() { return { 8 }; }
    static int getBankIndex() { return 1; }

    void setMode (int) noexcept {}
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;
    float processSample (float x, int channel) noexcept;

    float getCutoffCoefficient() const noexcept { return g; }
    float getResonance() const noexcept { return k; }

private:
    float s0[maxFilterChannels] = {}, s1[maxFilterChannels] = {}, s2[maxFilterChannels] = {}, s3[maxFilterChannels] = {};
    float g = 0.0f, k = 0.3f;
};

} // namespace quor
