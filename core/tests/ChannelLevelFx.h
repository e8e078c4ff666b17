#pragma once

#include "core/tests/BareMasterEffect.h"

namespace quor::test
{

/** Writes into each channel the root renders a level of its own, (channel + 1) * step, over
    whatever the channel held: the output then shows which of the root's channels reached
    each output channel, whatever the host fed in (an offline render feeds silence). */
class ChannelLevelFx : public BareMasterEffect
{
public:
    static constexpr float step = 0.0625f;

    explicit ChannelLevelFx (MainController* mc) : BareMasterEffect (mc, "ChannelLevelFx", "ChannelLevelFx", "test channel levels") {}

    static float levelOf (int channel) noexcept { return step * (float) (channel + 1); }

    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), levelOf (c), buffer.getNumSamples());

        rendered += buffer.getNumSamples();
    }

    /** The samples rendered, at the rate the root was prepared at (audio thread). */
    juce::int64 rendered = 0;
};

} // namespace quor::test
