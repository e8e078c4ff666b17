/*
 * Lets one atomic flag per voice decide how long that voice lives, while the envelope output
 * itself stays at a constant 1. startVoice raises the flag and isPlaying reads it; resetVoices and
 * reset lower it, and so does stopVoice, but only until tryRegister has succeeded. Registration
 * climbs from the killer to its chain and on to the synth, then hands the killer over as the voice
 * resetter.
 */
#include "scripting/native_midi/NodeflowVoiceKiller.h"

#include "core/processors/ModulatorSynth.h"
#include "core/processors/ProcessorTree.h"
#include "node_network/core/NetworkHolder.h"

namespace quor
{

NodeflowVoiceKiller::NodeflowVoiceKiller (MainController* mc, const juce::String& id, int numVoices, Mode m)
    : EnvelopeModulator (mc, id, numVoices, m)
{
    for (int i = 0; i < numVoices; ++i)
        states.add (createSubclassedState (i));

    // The monophonic state uses index -1 and stays out of the states array, so resetVoices and
    // activeVoiceCount, which walk that array, leave it alone.
    monophonicState.reset (createSubclassedState (-1));
}

NodeflowVoiceKiller::~NodeflowVoiceKiller()
{
    // The holder's weak reference (VoiceResetter's master) goes with the base.
    masterReference.clear();
}

NodeflowVoiceKiller::State* NodeflowVoiceKiller::getState (int voiceIndex) const noexcept
{
    return getTypedState<State> (voiceIndex);
}

float NodeflowVoiceKiller::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
        s->playing.store (1);

    lastStartedVoice = voiceIndex;
    return 1.0f;
}

void NodeflowVoiceKiller::stopVoice (int voiceIndex)
{
    // A registered killer leaves the end to the network; an unregistered one must not
    // keep the voice forever.
    if (! registered.load())
        if (auto* s = getState (voiceIndex))
            s->playing.store (0);
}

void NodeflowVoiceKiller::calculateBlock (int startSample, int numSamples)
{
    internalBuffer.setNotClear();
    juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (0, startSample), 1.0f, numSamples);
}

bool NodeflowVoiceKiller::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->playing.load() != 0;
}

void NodeflowVoiceKiller::reset (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
        s->playing.store (0);
}

// With allVoices set, voiceIndex is ignored; otherwise only that voice's flag falls.
void NodeflowVoiceKiller::resetVoices (bool allVoices, int voiceIndex)
{
    if (! allVoices)
    {
        reset (voiceIndex);
        return;
    }

    for (auto* s : states)
        static_cast<State*> (s)->playing.store (0);
}

// Each flag is loaded on its own, so a voice that starts or ends during the loop may or may not be
// counted.
int NodeflowVoiceKiller::activeVoiceCount() const
{
    int n = 0;

    for (auto* s : states)
        n += static_cast<State*> (s)->playing.load() != 0 ? 1 : 0;

    return n;
}

void NodeflowVoiceKiller::parentProcessorChanged()
{
    tryRegister();
}

bool NodeflowVoiceKiller::tryRegister()
{
    auto* chain = getParentProcessor();
    auto* synth = chain != nullptr ? dynamic_cast<ModulatorSynth*> (chain->getParentProcessor()) : nullptr;

    // Other chains share the same parent synth, so the chain itself is compared with the gain
    // chain.
    if (synth == nullptr || synth->getChildProcessor (ModulatorSynth::GainModulation) != chain)
        return false;

    auto* holder = dynamic_cast<nodeflow::NetworkHolder*> (synth);

    if (holder == nullptr || ! holder->isPolyphonic())
        return false;

    holder->setVoiceResetter (this);
    // Set last: from here on stopVoice no longer ends voices, so the holder must already have its
    // resetter.
    registered.store (true);
    return true;
}

NodeflowVoiceKiller* NodeflowVoiceKiller::findIn (ModulatorSynth& synth)
{
    auto* chain = synth.getChildProcessor (ModulatorSynth::GainModulation);

    if (chain == nullptr)
        return nullptr;

    for (int i = 0; i < chain->getNumChildProcessors(); ++i)
        if (auto* killer = dynamic_cast<NodeflowVoiceKiller*> (chain->getChildProcessor (i)))
            return killer;

    return nullptr;
}

} // namespace quor
