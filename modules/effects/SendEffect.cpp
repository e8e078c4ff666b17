/*
 * Adds a scaled copy of the passing audio to a connected container and leaves the audio itself
 * alone. applyEffect hands the container the block with the previous and the present gain as the
 * two ends of a ramp. Connections are made by id: connectTo walks the processor tree and keeps an
 * id it cannot find in pendingId, which prepareToPlay retries through connectIfPending. Loading a
 * state ends in the same lookup.
 */
#include "modules/effects/SendEffect.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"

namespace quor
{

namespace
{
const juce::Identifier connectionId ("Connection");
}

SendEffect::SendEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (auto* name : { "Gain", "ChannelOffset" })
        parameterNames.add (name);

    attachModulationChains();
    updateParameterSlots();
}

float SendEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:          return gainDb.get();
        case ChannelOffset: return (float) channelOffset.load();
        default:            return 0.0f;
    }
}

void SendEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    switch (index)
    {
        case Gain:          gainDb.set (juce::jlimit (-100.0f, 0.0f, value)); break;
        // Limiting comes before the cast, so a huge value cannot overflow the int; the cast then
        // drops the fraction: 3.9 gives 3 and 20 gives 15.
        case ChannelOffset: channelOffset.store ((int) juce::jlimit (0.0f, (float) maxChannelOffset, value)); break;
        default:            break;
    }
}

void SendEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectIfPending();
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    lastGain = effect_math::decibelsToGain (gainDb.get());
}

void SendEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const float target = effect_math::decibelsToGain (gainDb.get());
    auto* c = getConnectedContainer();

    // Testing both gains lets a fade-out finish: going from 0 dB to -100 dB sends one more block
    // from 1 to 0, and after that both are 0 and the call is skipped.
    if (c != nullptr && numSamples > 0 && (target > 0.0f || lastGain > 0.0f))
        c->addToSend (buffer, startSample, numSamples, channelOffset.load(), lastGain, target);

    // Stored even while unconnected, so a container connected later does not start with a ramp
    // from an outdated gain.
    lastGain = target;
}

bool SendEffect::connectTo (const juce::String& id)
{
    const juce::String containerId (id); // the pending id itself may be the argument
    pendingId = {};
    SendContainer* found = nullptr;
    auto* mc = getMainController();

    if (containerId.isNotEmpty() && mc != nullptr)
    {
        ProcessorTypeIterator<SendContainer> it (mc->getMainSynthChain());

        // The walk does not stop at a match, so with duplicate ids the last one visited wins.
        while (auto* s = it.getNext())
            if (s->getId() == containerId)
                found = s;
    }

    setContainer (found);

    if (found == nullptr)
        pendingId = containerId;

    return found != nullptr;
}

bool SendEffect::connectIfPending()
{
    return pendingId.isNotEmpty() && connectTo (pendingId);
}

void SendEffect::setContainer (SendContainer* newContainer)
{
    auto* mc = getMainController();
    const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock, mc != nullptr);
    container = newContainer;
}

SendContainer* SendEffect::getConnectedContainer() const noexcept
{
    return container.get();
}

juce::String SendEffect::getConnectionId() const
{
    if (auto* c = container.get())
        return c->getId();

    // Saving while the container is still awaited thus keeps the connection in the state.
    return pendingId;
}

juce::ValueTree SendEffect::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();

    attribute_state::save (*this, v, numParameters);

    v.setProperty (connectionId, getConnectionId(), nullptr);
    return v;
}

void SendEffect::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);

    attribute_state::load (*this, v, numParameters);

    connectTo (v.getProperty (connectionId).toString());
}

} // namespace quor
