#pragma once

#include "core/processors/MasterEffectProcessor.h"

namespace quor
{

/** The master effect that does nothing ("EmptyFX"): the placeholder an empty effect slot
    holds. No attributes (each reads 0), no chains, no tail; the signal passes unchanged. */
class EmptyFX : public MasterEffectProcessor
{
public:
    static constexpr const char* typeId = "EmptyFX";

    EmptyFX (MainController* mc, const juce::String& id) : MasterEffectProcessor (mc, id) {}

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Empty"; }
    juce::String getDescription() const override { return "An empty effect that leaves the signal unchanged."; }

    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}
};

} // namespace quor
