#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A Moog-style four-stage low-pass ("moog") in double precision: four stages
    y = x + 0.3 x[-1] + (1 - f) y[-1] with the output fed back (resonance Q / 2, at most 4)
    and an output gain of 2; f = 1.16 fc, fc the frequency over the Nyquist frequency (at most 1).
    All three modes ("One Pole", "Two Poles", "Four Poles") run
    the same cascade; the mode only chooses the display.

    A new object is set up for 44.1 kHz, 20 kHz and Q 1. Audio thread only; nothing
    allocates. */
class MoogFilterSubType : public PerSampleFilter<MoogFilterSubType>
{
public:
    MoogFilterSubType() noexcept;

    static juce::Identifier getId() { static const juce::Identifier id ("moog"); return id; }
    static juce::StringArray getModeNames() { return { "One Pole", "Two Poles", "Four Poles" }; }
    static juce::Array<int> getDisplayKinds() { return { 0, 1, 8 }; }
    static int getBankIndex() { return 0; }

    void setMode (int) noexcept {}
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;

    double getResonance() const noexcept { return res; }

private:
    friend class PerSampleFilter<MoogFilterSubType>;
    float processSample (float x, int channel) noexcept;

    double in1[maxFilterChannels] = {}, in2[maxFilterChannels] = {}, in3[maxFilterChannels] = {}, in4[maxFilterChannels] = {};
    double out1[maxFilterChannels] = {}, out2[maxFilterChannels] = {}, out3[maxFilterChannels] = {}, out4[maxFilterChannels] = {};
    double f = 0.0, f4 = 0.0, oneMinusF = 1.0, fb = 0.0, res = 0.0, fc = 0.0;
};

} // namespace quor
