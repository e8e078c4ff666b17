#pragma once

#include "core/processors/VoiceStartModulator.h"

namespace quor
{

/** The voice-start modulator "Velocity": a voice starts at its note's velocity / 127. No
    attributes in this build.

    Thread contract: as VoiceStartModulator (audio thread for events and voices). */
class VelocityModulator : public VoiceStartModulator
{
public:
    static constexpr const char* typeId = "Velocity";

    VelocityModulator (MainController* mc, const juce::String& id, int numVoices, Mode m)
        : Modulation (m), VoiceStartModulator (mc, id, numVoices, m) {}

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Velocity Modulator"; }
    juce::String getDescription() const override { return "Creates a modulation value based on the note's velocity."; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}

    float calculateVoiceStartValue (const QuorEvent& e) override { return juce::jlimit (0.0f, 1.0f, (float) e.getVelocity() / 127.0f); }
};

} // namespace quor
