#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

namespace quor::ScriptingDsp
{

/** "additive_synth": writes the sum of the first six harmonics of one running phase into
    every channel (the input is replaced): sum over k = 1..6 of g_k sin (k phase).

    The phase advances by 0.03 radians per sample (a fixed pitch; about 210 Hz at 44.1 kHz)
    and wraps at 2 pi. Parameters 0 to 5 are the six harmonic gains (no names), -1 to 1,
    all 0 at creation; each gain follows its target per sample as g = 0.999 g + 0.001 target,
    so changes never click.
*/
class AdditiveSynthesiser : public DspBaseObject
{
public:
    static constexpr int numHarmonics = 6;
    static constexpr double phaseIncrement = 0.03;

    void prepareToPlay (double, int) override {}
    void processBlock (float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numHarmonics; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

private:
    float targets[numHarmonics] = {};
    float gains[numHarmonics] = {};
    double phase = 0.0;
};

} // namespace quor::ScriptingDsp
