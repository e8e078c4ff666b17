#pragma once

#include "core/main_controller/automation/CustomAutomationData.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{

/** The host parameter of one custom automation slot that allows host automation.

    Its id and name are the slot's id, its range the slot's range. The host's normalised
    value is mapped into that range and sent to the slot's connections; getValue reads the
    slot's last value back, so a change made by a preset or a script shows in the host.

    Threads: setValue and getValue on any host thread, the audio thread included (the slot's
    value is an atomic; its connections set attributes and notify asynchronously).
*/
class CustomAutomationParameter : public juce::AudioProcessorParameterWithID
{
public:
    explicit CustomAutomationParameter (CustomAutomationData::Ptr slot);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultNormalised; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;

    const CustomAutomationData& getSlot() const noexcept { return *slot; }

private:
    CustomAutomationData::Ptr slot;
    float defaultNormalised = 0.0f;
};

} // namespace quor
