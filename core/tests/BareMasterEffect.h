#pragma once

#include "core/processors/MasterEffectProcessor.h"

namespace quor::test
{

/** A master effect with no attributes and no tail whose range processing does nothing: the
    base of the test effects that watch one hook (the whole buffer, the events, the
    preparation) and need nothing else of an effect. */
class BareMasterEffect : public MasterEffectProcessor
{
public:
    BareMasterEffect (MainController* mc, const juce::String& id, const juce::Identifier& typeName, const juce::String& what)
        : MasterEffectProcessor (mc, id), type (typeName), description (what)
    {
    }

    juce::Identifier getType() const override { return type; }
    juce::String getDescription() const override { return description; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}

private:
    const juce::Identifier type;
    const juce::String description;
};

} // namespace quor::test
