#pragma once

#include "core/main_controller/automation/CustomAutomationData.h"
#include "tools/text/ValueTextReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{

/** The host parameter of one custom automation slot that allows host automation.

    Its id and name are the slot's id, its range the slot's range. The host's normalised
    value is mapped into that range and sent to the slot's connections; getValue reads the
    slot's last value back, and a listener on the slot's value source (high-priority queue,
    message thread) tells the host's listeners of changes made by a preset or a script.

    Threads: setValue and getValue on any host thread, the audio thread included (the slot's
    value is an atomic; its connections set attributes and notify asynchronously).
*/
class CustomAutomationParameter : public juce::AudioProcessorParameterWithID,
                                  public ValueTextReading,
                                  private dispatch::ListenerOwner
{
public:
    explicit CustomAutomationParameter (CustomAutomationData::Ptr slot);
    ~CustomAutomationParameter() override;

    /** Stops following the slot; the front end calls it (message thread) before its controller
        and the controller's dispatch root go. */
    void detachFromSlot();

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultNormalised; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** readValueFromText's value; the current value for text it cannot read. */
    float getValueForText (const juce::String& text) const override;

    /** The value of the plain number the text shows, blanks around it aside (clamped into the
        range); nothing for any other text ("loud", "3,5", "12 dB dB", ""). */
    std::optional<float> readValueFromText (const juce::String& text) const override;
    int getNumSteps() const override;

    const CustomAutomationData& getSlot() const noexcept { return *slot; }

private:
    /** Tells the host's listeners of a value that the script, a preset or a connection gave the
        slot (message thread, high-priority queue); the host's own value is not echoed. */
    void slotValueChanged (float value);

    CustomAutomationData::Ptr slot;
    float defaultNormalised = 0.0f;
    std::atomic<float> lastHostValue { -1.0f };
    std::unique_ptr<dispatch::SingleValueSource<float>::Listener> listener;
};

} // namespace quor
