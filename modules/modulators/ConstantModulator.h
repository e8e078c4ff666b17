#pragma once

#include "core/processors/VoiceStartModulator.h"

namespace quor
{

/** The voice-start modulator "Constant": every voice starts at 1.0 (the chain's intensity
    alone sets the value). No attributes.

    Thread contract: as VoiceStartModulator (audio thread for events and voices). */
class ConstantModulator : public VoiceStartModulator
{
public:
    static constexpr const char* typeId = "Constant";

    ConstantModulator (MainController* mc, const juce::String& id, int numVoices, Mode m)
        : Modulation (m), VoiceStartModulator (mc, id, numVoices, m) {}

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Constant"; }
    juce::String getDescription() const override { return "A constant modulator."; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}

    float calculateVoiceStartValue (const QuorEvent&) override { return 1.0f; }
};

} // namespace quor
