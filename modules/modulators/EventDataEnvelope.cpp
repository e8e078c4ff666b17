/*
 * Renders a voice's modulation from a number stored under the event that started it. startVoice
 * keeps that event in the voice's state, and calculateBlock looks the number up again for every
 * non-empty block and glides towards it. The setters publish slot, fallback and glide length as
 * atomics that the render code loads. The glide length depends on the sample rate, so
 * prepareSmoothing runs after a change of the time or of the rate.
 */
#include "modules/modulators/EventDataEnvelope.h"

#include "modules/AttributeState.h"

#include "core/processors/ModulatorSynth.h"
#include "modules/modulators/EventDataSlot.h"
#include "modules/modulators/ModulatorTables.h"

#include <cmath>

namespace quor
{

EventDataEnvelope::EventDataEnvelope (MainController* mc, const juce::String& id, int voices, Mode m)
    : WithEnvelopeStates (mc, id, voices, m),
      manager (nodeflow::routing::GlobalRoutingManager::getOrCreate (mc))
{
    parameterNames.add ("SlotIndex");
    parameterNames.add ("DefaultValue");
    parameterNames.add ("SmoothingTime");
    updateParameterSlots();

    createStates (voices);
}

EventDataEnvelope::~EventDataEnvelope() = default;

float EventDataEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case SlotIndex:     return (float) slotIndex.load();
        case DefaultValue:  return defaultValue.load();
        case SmoothingTime: return smoothingTime.load();
        default:            return 0.0f;
    }
}

void EventDataEnvelope::setAttributeDirect (int index, float value)
{
    switch (index)
    {
        case SlotIndex:    slotIndex.store (event_data_slot::fromAttribute (value)); break;
        case DefaultValue: defaultValue.store (event_data_slot::defaultFromAttribute (value)); break;

        case SmoothingTime:
            smoothingTime.store (std::isnormal (value) ? value : 0.0f);
            prepareSmoothing();
            break;

        default: break; // Monophonic and Retrigger have no meaning here
    }
}

void EventDataEnvelope::prepareSmoothing() noexcept
{
    const double rate = getSampleRate();

    // Without a positive rate the earlier step count stays, and prepareToPlay computes it again
    // later. The negated test also catches NaN.
    if (! (rate > 0.0))
        return;

    // One step per sample: 10 ms at 48000 Hz gives 10 / (1000 / 48000) = 480 steps and a factor of
    // 1/480. The limit comes before the cast because converting a double outside the int range is
    // undefined. A count of 0 or below makes calculateBlock jump to the new value.
    const double steps = std::round ((double) smoothingTime.load() / (1000.0 / rate));
    const int n = (int) juce::jlimit (-1.0, 1.0e9, steps);
    numSteps.store (n);
    stepFactor.store (n > 0 ? 1.0f / (float) n : 0.0f);
}

void EventDataEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);
    prepareSmoothing();
}

float EventDataEnvelope::readValue (const EventDataEnvelopeState& s) const noexcept
{
    const float fallback = defaultValue.load (std::memory_order_relaxed);
    const int id = s.event.getEventId();

    if (manager == nullptr || id == 0)
        return fallback;

    const auto stored = manager->eventData.read ((uint16_t) id, slotIndex.load (std::memory_order_relaxed));

    if (! stored.has_value())
        return fallback;

    // Narrowed before the test, so a double that becomes infinite as a float also gives the
    // fallback.
    const auto v = (float) *stored;
    return std::isfinite (v) ? v : fallback;
}

float EventDataEnvelope::startVoice (int voiceIndex)
{
    auto* s = getState (voiceIndex);

    if (s == nullptr)
        return getInitialValue();

    lastStartedVoice = voiceIndex;

    // The nearest synth above is asked for its voice of this index. The event is kept because
    // readValue needs its id in later blocks too.
    for (auto* p = getParentProcessor(); p != nullptr; p = p->getParentProcessor())
    {
        if (auto* synth = dynamic_cast<ModulatorSynth*> (p))
        {
            if (auto* voice = synth->getVoice (voiceIndex))
                s->event = voice->getCurrentEvent();

            break;
        }
    }

    return readValue (*s);
}

void EventDataEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* out = internalBuffer.getWritePointer (0, startSample);
    auto* s = getState (currentVoice);

    if (s == nullptr || numSamples <= 0)
    {
        juce::FloatVectorOperations::fill (out, getInitialValue(), juce::jmax (0, numSamples));
        return;
    }

    const float value = readValue (*s);

    // A glide starts from currentValue, even in the middle of an earlier one. From 0 to 1 with n =
    // 4, stepDelta is 0.25 and the samples are 0, 0.25, 0.5, 0.75, then 1. The count is taken
    // here, so a new SmoothingTime acts from the next change of value.
    if (value != s->targetValue)
    {
        s->targetValue = value;
        const int n = numSteps.load (std::memory_order_relaxed);

        if (n > 0)
        {
            s->stepsRemaining = n;
            s->stepDelta = (value - s->currentValue) * stepFactor.load (std::memory_order_relaxed);
        }
        else
        {
            s->currentValue = value;
            s->stepsRemaining = 0;
        }
    }

    if (s->stepsRemaining == 0)
    {
        juce::FloatVectorOperations::fill (out, s->currentValue, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        out[i] = s->currentValue;

        if (s->stepsRemaining > 0)
        {
            s->currentValue += s->stepDelta;

            // The last step lands on the target itself (no rounding residue).
            if (--s->stepsRemaining == 0)
                s->currentValue = s->targetValue;
        }
    }
}

juce::ValueTree EventDataEnvelope::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();

    // loadFromValueTree lists the same three indices; a new attribute has to go into both lists.
    attribute_state::save (*this, v, { (int) SlotIndex, (int) DefaultValue, (int) SmoothingTime });

    return v;
}

void EventDataEnvelope::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);

    attribute_state::loadOrZero (*this, v, { (int) SlotIndex, (int) DefaultValue, (int) SmoothingTime });
}

} // namespace quor
