/*
 * Collects what the sends add in a buffer of its own and hands it over as the synth's input at the
 * point where the internal buffer is cleared for a block. The second buffer is what lets sends
 * arrive on either side of that hand-over: a later one waits there for the next.
 */
#include "modules/synths/SendContainer.h"

#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/ModulatorFactoryTypes.h"

namespace quor
{

SendContainer::SendContainer (MainController* mc, const juce::String& id)
    : ModulatorSynth (mc, id, 1)
{
    wireGainAndPitchChains();
    getGainChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);
    getPitchChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);

    constrainer = std::make_unique<NoMidiInputConstrainer> (VoiceStartModulatorFactoryType (1, Modulation::GainMode, this).getAllowedTypes(),
                                                            EnvelopeModulatorFactoryType (1, Modulation::GainMode, this).getAllowedTypes());
    getEffectChain()->getFactoryType()->setConstrainer (constrainer.get(), false);

    setGain (getDefaultValue (Gain));
    updateParameterSlots();
}

SendContainer::~SendContainer()
{
    auto* mc = getMainController();
    const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock, mc != nullptr);
    // From here on the weak references read as null; this must happen while the object is still
    // whole.
    masterReference.clear();
}

float SendContainer::getDefaultValue (int index) const
{
    return index == Gain ? 1.0f : ModulatorSynth::getDefaultValue (index);
}

void SendContainer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);
    // Follows the base call because it takes its size from the internal buffer. The clear is
    // needed since setSize leaves new samples undefined.
    sendBuffer.setSize (internalBuffer.getNumChannels(), juce::jmax (samplesPerBlock, internalBuffer.getNumSamples()));
    sendBuffer.clear();
}

void SendContainer::addToSend (const juce::AudioBuffer<float>& source, int startSample, int numSamples, int channelOffset, float startGain, float endGain) noexcept
{
    // Start 384 with 256 samples in 512-sample buffers leaves 128 to add.
    const int n = juce::jmin (numSamples, sendBuffer.getNumSamples() - startSample, source.getNumSamples() - startSample);

    if (n <= 0 || startSample < 0 || channelOffset < 0)
        return;

    for (int c = 0; c < source.getNumChannels() && c + channelOffset < sendBuffer.getNumChannels(); ++c)
        {
        if (startGain == endGain)
            sendBuffer.addFrom (c + channelOffset, startSample, source, c, startSample, n, startGain);
        else
            sendBuffer.addFromWithRamp (c + channelOffset, startSample, source.getReadPointer (c, startSample), n, startGain, endGain);
    }
}

void SendContainer::clearInternalBuffer()
{
    // Channels or samples that the send buffer lacks are not reached by the copy and would
    // otherwise keep old audio.
    internalBuffer.clear();
    const int n = juce::jmin (internalBuffer.getNumSamples(), sendBuffer.getNumSamples());

    for (int c = 0; c < juce::jmin (internalBuffer.getNumChannels(), sendBuffer.getNumChannels()); ++c)
        internalBuffer.copyFrom (c, 0, sendBuffer, c, 0, n);

    // Without this the same sends would be heard again in the next block.
    sendBuffer.clear();
}

} // namespace quor
