#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"
#include "tools/audio/DelayLine.h"

#include <memory>

namespace quor::ScriptingDsp
{

/** "delay": a delay per channel (left and right) on the landed quor::DelayLine, whose
    changes of delay cross-fade over 1024 samples instead of jumping.

    Parameter 0 "DelayTime" in milliseconds (0 at creation; negative counts as 0, the lines
    hold at most 65535 samples). The time is converted to the nearest whole sample at the
    prepared sample rate (44100 before the first prepare) and applied again when the rate changes. Channels past
    the second are left as they are.
*/
class Delay : public ModuleWithNamedParameters
{
public:
    Delay();
    ~Delay() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

    using Line = DelayLine<65536, juce::SpinLock>;

    const Line& getLine (int channel) const noexcept { return channel == 0 ? *left : *right; }

private:
    void applyDelayTime() noexcept;

    std::unique_ptr<Line> left, right; // 256 kB each: on the heap
    float delayMilliseconds = 0.0f;
};

} // namespace quor::ScriptingDsp
