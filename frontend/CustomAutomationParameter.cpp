/*
 * Bridges one automation slot and the host by converting between the slot's own range and the
 * host's 0 to 1 scale. The slot holds the value: reads convert its last value afresh, and host
 * writes go into it through its asynchronous call. Changes come back through a listener on the
 * slot's value source, which compares them with the last host write before telling the host's
 * listeners. That listener needs the controller's dispatch root, so it has to be released first.
 */
#include "CustomAutomationParameter.h"

#include "core/main_controller/MainController.h"
#include "tools/helpers/HostUnitValue.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

CustomAutomationParameter::CustomAutomationParameter (CustomAutomationData::Ptr s)
    : juce::AudioProcessorParameterWithID (s->getId(), s->getId()),
      slot (std::move (s))
{
    // Taken once from the slot's value at construction, so later changes to the slot don't move
    // the default.
    defaultNormalised = (float) CustomAutomationData::convertTo0to1 (slot->getRange(), slot->getLastValue());

    auto* source = slot->getValueSource();
    auto* mc = slot->getMainController();

    if (source != nullptr && mc != nullptr)
    {
        // The owner base is private, so the conversion is made here, where it is accessible, and
        // not inside make_unique.
        auto& owner = static_cast<dispatch::ListenerOwner&> (*this);
        listener = std::make_unique<dispatch::SingleValueSource<float>::Listener> (mc->getRootDispatcher(), owner, [this] (int, float v)
        {
            slotValueChanged (v);
        });

        source->addValueListener (*listener, false, dispatch::DispatchType::asyncHiPriority);
    }
}

CustomAutomationParameter::~CustomAutomationParameter()
{
    detachFromSlot();
}

void CustomAutomationParameter::detachFromSlot()
{
    // Resetting an empty pointer does nothing, so the destructor may run this again after an
    // earlier detach.
    listener.reset();
}

void CustomAutomationParameter::slotValueChanged (float value)
{
    const auto normalised = (float) CustomAutomationData::convertTo0to1 (slot->getRange(), value);

    // The host's own change comes back once: it is swallowed, and only that once.
    const auto fromHost = lastHostValue.exchange (-1.0f);

    if (std::abs (normalised - fromHost) > 1.0e-6f)
        sendValueChangedMessageToListeners (normalised);
}

float CustomAutomationParameter::getValue() const
{
    return (float) CustomAutomationData::convertTo0to1 (slot->getRange(), slot->getLastValue());
}

void CustomAutomationParameter::setValue (float newValue)
{
    const auto clamped = hostUnitValue (newValue);
    // Stored before the slot is called, so the notification that follows finds it. The resting
    // value -1 lies outside 0 to 1 and matches no real change.
    lastHostValue.store (clamped);
    const auto value = CustomAutomationData::convertFrom0to1 (slot->getRange(), clamped);
    // The host may set it on the audio thread: targets are told asynchronously, as the MIDI
    // automation tells them, so no listener runs here.
    slot->call (value, dispatch::DispatchType::async);
}

juce::String CustomAutomationParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const auto value = CustomAutomationData::convertFrom0to1 (slot->getRange(), hostUnitValue (normalisedValue));
    return juce::String (value, 2).substring (0, maximumStringLength);
}

float CustomAutomationParameter::getValueForText (const juce::String& text) const
{
    return readValueFromText (text).value_or (getValue());
}

std::optional<float> CustomAutomationParameter::readValueFromText (const juce::String& text) const
{
    // The texts are plain numbers: only one number, with nothing after it, names a value.
    if (! isWholeNumber (text))
        return std::nullopt;

    const auto value = parser_text::readNumber (text.trim());

    if (! std::isfinite (value))
        return std::nullopt;

    const auto& range = slot->getRange();
    // Clamped as a double before narrowing: in a range of 0 to 10, "12" becomes 10 and a huge
    // number cannot overflow the float.
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);
    return (float) CustomAutomationData::convertTo0to1 (range, (float) clamped);
}

int CustomAutomationParameter::getNumSteps() const
{
    const auto& r = slot->getRange();
    const auto length = r.end - r.start;

    // Both ends count: a range of 0 to 10 with interval 0.5 gives 20 + 1 = 21 steps. An interval
    // much longer than the range still gives 2.
    if (r.interval > 0.0f && length > 0.0f)
        return juce::jmax (2, (int) std::lround (length / r.interval) + 1);

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

} // namespace quor
