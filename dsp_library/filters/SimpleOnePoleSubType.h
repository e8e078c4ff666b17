#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A one-pole filter ("one_pole") in single precision: "LP" y = (1 - c) x + c y[-1] with
    c = exp(-2 pi f / fs), and "HP" the input minus that low-pass. A mode outside the list
    leaves the signal and the state untouched; a sample rate that is not positive leaves the
    coefficients as they were.

    Audio thread only; nothing allocates. */
class SimpleOnePoleSubType : public PerSampleFilter<SimpleOnePoleSubType>
{
public:
    enum Mode { LP = 0, HP, numModes };

    static juce::Identifier getId() { static const juce::Identifier id ("one_pole"); return id; }
    static juce::StringArray getModeNames() { return { "LP", "HP" }; }
    static juce::Array<int> getDisplayKinds() { return { 0, 2 }; }
    static int getBankIndex() { return 5; }

    /** The display magnitude at the normalised frequency w for the frequency ratio
        c0 = f / fs: c0 / sqrt(c0^2 + w^2) for the low-pass, one minus that for "HP". */
    static double getDisplayMagnitude (double c0, int mode, double w) noexcept;

    void setMode (int m) noexcept { mode = m; }
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;

private:
    friend class PerSampleFilter<SimpleOnePoleSubType>;
    bool filtersInCurrentMode() const noexcept { return juce::isPositiveAndBelow (mode, (int) numModes); }
    float processSample (float x, int channel) noexcept;

    int mode = LP;
    float a0 = 1.0f, b1 = 0.0f;
    float last[maxFilterChannels] = {};
};

} // namespace quor
