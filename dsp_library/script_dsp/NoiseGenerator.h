#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

namespace quor::ScriptingDsp
{

/** "noise": writes uniform white noise in -1..1 into every channel (the input is
    replaced; each channel draws its own values), times a gain that ramps in a straight line
    over 20 ms to its target.

    Parameter 0 "Gain": the target gain factor (1 at creation). At creation the ramp runs
    from 0 towards 1 over 882 steps (20 ms at 44100 Hz), so the noise fades in; prepare keeps
    the ramp's position and spreads what is left of it over 20 ms at the new rate. The
    random generator is seeded from the system.
*/
class NoiseGenerator : public ModuleWithNamedParameters
{
public:
    NoiseGenerator();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override { return index == 0 ? gain.target : 0.0f; }
    void setParameter (int index, float newValue) override;

    /** The gain ramp (for inspection). */
    const LinearRamp& getGainRamp() const noexcept { return gain; }

private:
    int rampSteps = 882;
    LinearRamp gain;
    juce::Random random;
};

} // namespace quor::ScriptingDsp
