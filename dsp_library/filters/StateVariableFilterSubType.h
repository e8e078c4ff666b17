#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A state-variable filter ("svf") in single precision: "LP", "HP", "BP" and "Notch" share
    one two-pole core whose damping falls with Q (k = 1 - 0.99 min(Q / 10, 0.9999), so it
    stays positive at the top of the range); "Allpass" is a separate TPT form with flat
    magnitude. A mode outside the list leaves the signal and the state untouched.

    Audio thread only; nothing allocates. */
class StateVariableFilterSubType : public PerSampleFilter<StateVariableFilterSubType>
{
public:
    enum Mode { LP = 0, HP, BP, Notch, Allpass, numModes };

    static juce::Identifier getId() { static const juce::Identifier id ("svf"); return id; }
    static juce::StringArray getModeNames() { return { "LP", "HP", "BP", "Notch", "Allpass" }; }
    static juce::Array<int> getDisplayKinds() { return { 1, 2, 3, 3, 7 }; }
    static int getBankIndex() { return 2; }

    void setMode (int m) noexcept { mode = m; }
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;

private:
    friend class PerSampleFilter<StateVariableFilterSubType>;
    bool filtersInCurrentMode() const noexcept { return juce::isPositiveAndBelow (mode, (int) numModes); }
    float processSample (float x, int channel) noexcept;

    int mode = LP;
    float x1[maxFilterChannels] = {}, s1[maxFilterChannels] = {}, s2[maxFilterChannels] = {};

    // the two-pole core (modes 0-3)
    float k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f;

    // the all-pass (mode 4)
    float rho = 0.0f, alpha0 = 0.0f, g = 0.0f, R = 0.0f;
};

} // namespace quor
