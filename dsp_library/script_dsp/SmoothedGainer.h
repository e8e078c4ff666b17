#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"
#include "tools/audio/Smoother.h"

#include <vector>

namespace quor::ScriptingDsp
{

/** "smoothed_gainer": multiplies every channel by a gain that follows its target through a
    one-pole smoother, so gain changes never click.

    Parameters:
    - 0 "Gain": the target gain factor (1 at creation);
    - 1 "SmoothingTime": the smoother's time in milliseconds (200 at creation; negative and
      non-finite count as 0, which makes the gain jump);
    - 2 "FastMode": on (at creation) runs the smoothing inline on a running gain of its own
      that starts at 0, so the signal fades in after creation; off smooths the gain through
      the quor::Smoother, whose state is "TargetValue";
    - 3 "TargetValue": reads and writes the smoother's state, the gain the slow mode starts
      from (1 at creation).
    Both modes run the same recursion, g = gain (1 - x) + x g, with the smoother's pole x.
*/
class SmoothedGainer : public ModuleWithNamedParameters
{
public:
    SmoothedGainer();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

private:
    void processFast (float** data, int numChannels, int numSamples) noexcept;
    void processSmoothed (float** data, int numChannels, int numSamples) noexcept;

    float gain = 1.0f;
    bool fastMode = true;
    float fastGain = 0.0f;
    Smoother smoother;
    std::vector<float> gainBuffer; // one block of smoothed gains (slow mode)
};

} // namespace quor::ScriptingDsp
