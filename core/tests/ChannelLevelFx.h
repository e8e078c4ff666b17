#pragma once

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/BareMasterEffect.h"

#include <utility>
#include <vector>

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

/** A root matrix of four channels that crosses the stereo pair and adds the root's channels 2
    and 3 to the left output: (source, destination). */
inline const std::vector<std::pair<int, int>> fourChannelRootRoutes { { 0, 1 }, { 1, 0 }, { 2, 0 }, { 3, 0 } };

/** Gives the root's matrix four channels routed by fourChannelRootRoutes; false when the
    matrix refused a route or the controller's internal buffer did not follow. */
inline bool routeRootMatrix (MainController& mc)
{
    auto& matrix = mc.getMainSynthChain()->getMatrix();
    matrix.setNumSourceChannels ((int) fourChannelRootRoutes.size());
    matrix.clearAllConnections();

    for (const auto& [source, destination] : fourChannelRootRoutes)
        if (! matrix.addConnection (source, destination))
            return false;

    return mc.getNumInternalChannels() == (int) fourChannelRootRoutes.size();
}

/** The level fourChannelRootRoutes bring to the output channel from a root of ChannelLevelFx
    in a host of numHostChannels: each of the root's channels routed there that has a host
    channel of the same number (the engine routes the host's channels it copied in). */
inline float routedLevel (int destination, int numHostChannels)
{
    float level = 0.0f;

    for (const auto& [source, to] : fourChannelRootRoutes)
        if (to == destination && source < numHostChannels)
            level += ChannelLevelFx::levelOf (source);

    return level;
}

} // namespace quor::test
