#pragma once

#include "core/processors/TimeVariantModulator.h"

#include <functional>

namespace quor::test
{

/** A time-variant modulator whose raw output is given per sample by a function of the
    running sample count: constant values and ramps for the chains of the effects. */
class PositionModulator : public TimeVariantModulator
{
public:
    PositionModulator (MainController* mc, const juce::String& id, Mode m, std::function<float (int)> f)
        : TimeVariantModulator (mc, id, m), valueAt (std::move (f)) {}

    juce::Identifier getType() const override { return "PositionModulator"; }
    juce::String getDescription() const override { return "test values"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    void handleQuorEvent (const QuorEvent&) override {}

    void calculateBlock (int startSample, int numSamples) override
    {
        auto* d = internalBuffer.getWritePointer (0, startSample);

        for (int i = 0; i < numSamples; ++i)
            d[i] = valueAt (position++);
    }

    std::function<float (int)> valueAt;
    int position = 0;
};

} // namespace quor::test
