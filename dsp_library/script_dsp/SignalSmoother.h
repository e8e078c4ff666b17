#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"
#include "tools/audio/Smoother.h"

namespace quor::ScriptingDsp
{

/** "smoother": the one-pole smoother of quor::Smoother run over the signal itself, one per
    channel (left and right): y[n] = (1 - x) s[n] + x y[n - 1] with x = exp(-2 pi (1000 / ms)
    / sampleRate), a low pass whose time constant is the smoothing time.

    Parameter 0 "SmoothingTime" in milliseconds (0 at creation: the signal passes
    unchanged). Negative and non-finite times count as 0. Channels past the second are left
    as they are.
*/
class SignalSmoother : public ModuleWithNamedParameters
{
public:
    SignalSmoother();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

private:
    Smoother smoothers[2];
};

} // namespace quor::ScriptingDsp
