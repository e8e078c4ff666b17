#pragma once

#include "core/processors/MasterEffectProcessor.h"

namespace quor
{

/** Duplicates channels of the synth's multichannel buffer into other channels ("RouteFX"),
    as the send connections of its routing matrix say, and meters the channels before and
    after. No attributes (each reads 1), no chains; its state is the routing matrix.

    Thread contract: processWholeBuffer runs on the audio thread; it reads the matrix under
    the read side of the matrix lock taken without waiting: while the message thread
    rewires the matrix the block passes unchanged.
*/
class RouteEffect : public MasterEffectProcessor
{
public:
    static constexpr const char* typeId = "RouteFX";

    RouteEffect (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Routing Matrix"; }
    juce::String getDescription() const override
    {
        return "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.";
    }

    float getAttribute (int) const override { return 1.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}

    /** Meters (when metering is on), adds each channel with a send into its destination in
        ascending channel order over the whole block, then meters again. */
    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override;

private:
    void meter (const juce::AudioBuffer<float>& buffer, bool isSource) noexcept;
};

} // namespace quor
