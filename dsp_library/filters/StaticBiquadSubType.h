#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A biquad ("biquad") per channel on JUCE's IIRFilter, with the cookbook designs of
    juce::IIRCoefficients: 0 "LowPass" and 1 "High Pass" (Q 1/sqrt 2), 2 "Low Shelf",
    3 "High Shelf", 4 "Peak" (gain as a linear factor, A = sqrt gain) and 5 "Reso Low"
    (a low-pass with the given Q). A mode change clears the channel filters; a mode outside
    the list keeps the previous coefficients.

    Coefficients may be written from another thread: each channel filter takes its own
    spin lock to copy them and to run a block. Nothing allocates. */
class StaticBiquadSubType
{
public:
    enum Mode { LowPass = 0, HighPass, LowShelf, HighShelf, Peak, ResoLow, numModes };

    static juce::Identifier getId() { static const juce::Identifier id ("biquad"); return id; }
    static juce::StringArray getModeNames() { return { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" }; }
    static juce::Array<int> getDisplayKinds() { return { 0, 2, 5, 6, 4, 1 }; }
    static int getBankIndex() { return 4; }

    /** The design of one mode (all zero for a mode outside the list). */
    static juce::IIRCoefficients makeCoefficients (int mode, double sampleRate, double frequency, double q, double gain) noexcept;

    void setMode (int m) noexcept;
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;
    void processBlock (juce::AudioBuffer<float>& b, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numChannels) noexcept;

private:
    int mode = LowPass;
    int numChannels = maxFilterChannels;
    juce::IIRFilter filters[maxFilterChannels];
    juce::IIRCoefficients scratch;
};

} // namespace quor
