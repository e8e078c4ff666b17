#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A fourth-order Linkwitz-Riley crossover ("linkwitzriley") in double precision, made by
    the pre-warped bilinear transform: "LP" and "HP" are -6.02 dB at the crossover and
    "AP" (their sum, sample by sample) has a flat magnitude. A mode outside the list gives
    silence.

    The coefficients may be written from another thread: a spin lock guards them, taken
    while they are written and once per processed block or frame (or sample, through
    processSample). Nothing allocates. */
class LinkwitzRiley
{
public:
    enum Mode { LP = 0, HP, AP, numModes };

    static juce::Identifier getId() { static const juce::Identifier id ("linkwitzriley"); return id; }
    static juce::StringArray getModeNames() { return { "LP", "HP", "AP" }; }
    static juce::Array<int> getDisplayKinds() { return { 0, 2, 7 }; }

    void setMode (int m) noexcept { mode = m; }
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;
    void processBlock (juce::AudioBuffer<float>& b, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numChannels) noexcept;

    /** One sample of one channel, with the lock held for it. */
    float processSample (float x, int channel) noexcept;

private:
    struct Section
    {
        double x1 = 0.0, x2 = 0.0, x3 = 0.0, x4 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0;
    };

    float processSampleUnlocked (float x, int channel) noexcept;
    static double run (Section& s, const double* a, const double* b, double x) noexcept;

    juce::SpinLock lock;
    double b[4] = {};
    double lowA[5] = {}, highA[5] = {};
    Section low[maxFilterChannels], high[maxFilterChannels];
    int mode = LP;
};

} // namespace quor
