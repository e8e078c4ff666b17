#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"
#include "tools/audio/Smoother.h"

#include <vector>

namespace quor::ScriptingDsp
{

/** "allpass": a first-order allpass per channel (left and right) whose delay is smoothed:
    y[n] = a (x[n] - y[n - 1]) + x[n - 1] with a = (1 - d) / (1 + d), the first-order
    Thiran design whose group delay at low frequencies is d samples. The magnitude is 1 at
    every frequency; only the phase turns, which is what decorrelates two channels.

    Parameters:
    - 0 "DelayLeft", 1 "DelayRight": d in samples, 0 to maxDelay (0 at creation). A delay
      of 0 passes the channel unchanged;
    - 2 "SmoothingTime": milliseconds over which both delays follow a change (one
      quor::Smoother per channel; 0 at creation: changes apply at once).
    Channels past the second are left as they are.
*/
class Allpass : public ModuleWithNamedParameters
{
public:
    static constexpr float maxDelay = 64.0f;

    Allpass();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

private:
    struct Channel
    {
        float targetDelay = 0.0f;
        double x1 = 0.0, y1 = 0.0;
        Smoother delaySmoother;
    };

    void processChannel (Channel& c, float* samples, int numSamples) noexcept;
    /** The block with a smoothed delay; true once the delay has arrived (snaps then). */
    bool processRamp (Channel& c, float* samples, int numSamples) noexcept;
    static void processConstant (Channel& c, float* samples, int numSamples) noexcept;

    Channel channels[2];
    float smoothingTime = 0.0f;
    std::vector<float> delayBuffer; // one block of smoothed delays
};

} // namespace quor::ScriptingDsp
