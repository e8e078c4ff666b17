#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A state-variable equaliser ("svf_eq") in double precision: low-pass, high-pass, low and
    high shelf and peak from one trapezoidal integrator pair. Its coefficients glide: each
    processed frame moves the working coefficients 1 % of the way to the targets that
    computeCoefficients sets, so a parameter jump never clicks (and a fresh filter fades in
    from silence over a few hundred samples).

    Modes: 0 "LowPass", 1 "HighPass", 2 "LowShelf", 3 "HighShelf", 4 "Peak". Gain is a
    linear factor (the shelf and peak height); Q sets the width. A mode outside the list
    keeps the previous mix and still updates the integrators' coefficients.

    Audio thread only; nothing allocates. */
class StateVariableEqSubType
{
public:
    enum Mode { LowPass = 0, HighPass, LowShelf, HighShelf, Peak, numModes };

    static juce::Identifier getId() { static const juce::Identifier id ("svf_eq"); return id; }
    static juce::StringArray getModeNames() { return { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak" }; }
    static juce::Array<int> getDisplayKinds() { return { 1, 2, 5, 6, 4 }; }

    void setMode (int m) noexcept { mode = m; }
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;
    void processBlock (juce::AudioBuffer<float>& b, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numChannels) noexcept;

private:
    struct Coefficients
    {
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    };

    void glide() noexcept;
    float processSample (float x, int channel) noexcept;

    int mode = LowPass;
    Coefficients target, working;
    double ic1eq[maxFilterChannels] = {}, ic2eq[maxFilterChannels] = {};
};

} // namespace quor
