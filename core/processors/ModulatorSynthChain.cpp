/*
 * A synth container that keeps an ordered list of child synths behind its own internal chains and
 * passes voice queries, voice resets, preparation and channel layout on to them. In a block it
 * prepares its own copy of the events, runs the master effects directly on the buffer it is given,
 * then hands the events to those effects. The list changes through the nested handler, which holds
 * a lock just around the list change and deletes removed synths after it. The root chain also
 * filters events by MIDI channel and saves the engine-wide state: package name, macros, MIDI
 * automation and MPE data.
 */
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorFactoryTypes.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/TreeServices.h"
#include "core/processors/UniformVoiceHandler.h"

namespace quor
{

namespace
{
const juce::Identifier packageNameId ("packageName");
// Used for lookup on load only: saving appends whatever tree the automation handler returns, so
// that tree's type has to match this name. The same holds for the MPE name below.
const juce::Identifier midiAutomationId ("MidiAutomation");
const juce::Identifier mpeDataId ("MPEData");
}

//==============================================================================
ModulatorSynthChain::ActiveChannels::ActiveChannels()
{
    // Stored one by one because a default-constructed atomic has no defined value before C++20.
    for (auto& c : channels)
        c.store (false);
}

void ModulatorSynthChain::ActiveChannels::setChannelEnabled (int midiChannel, bool enabled) noexcept
{
    // Channels are 1-based and slots 0-based: channel 3 sets slot 2. Channels 0 and 17 give -1 and
    // 16, which both fail the range test and change nothing.
    if (juce::isPositiveAndBelow (midiChannel - 1, 16))
        channels[(size_t) (midiChannel - 1)].store (enabled);
}

bool ModulatorSynthChain::ActiveChannels::isChannelEnabled (int midiChannel) const noexcept
{
    return enableAllChannels.load() || (juce::isPositiveAndBelow (midiChannel - 1, 16) && channels[(size_t) (midiChannel - 1)].load());
}

//==============================================================================
ModulatorSynthChain::ModulatorSynthChain (MainController* mc, const juce::String& id, int voices)
    : ModulatorSynth (mc, id, voices), MacroControlBroadcaster (this), handler (this), numVoices (voices)
{
    // Comes first because the lines below dereference the gain and pitch chains that this call
    // builds.
    wireGainAndPitchChains();
    setFactoryType (new ModulatorSynthChainFactoryType (numVoices, this));
    // Unity instead of the base class's initial 0.25.
    setGain (1.0f);

    editorStateIdentifiers.add ("InterfaceShown");
    setEditorState (Processor::BodyShown, false);

    getPitchChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);

    // Built from the type lists of two temporary factories. Both chains below receive the same
    // object without owning it, so this member has to outlive their use of it.
    constrainer = std::make_unique<NoMidiInputConstrainer> (VoiceStartModulatorFactoryType (numVoices, Modulation::GainMode, this).getAllowedTypes(),
                                                            EnvelopeModulatorFactoryType (numVoices, Modulation::GainMode, this).getAllowedTypes());
    getGainChain()->getFactoryType()->setConstrainer (constrainer.get(), false);
    getEffectChain()->getFactoryType()->setConstrainer (constrainer.get(), false);
    getEffectChain()->setMonophonicVoiceEffects();

    updateParameterSlots();
    disableChain (PitchModulation, true);
}

// Members of this class are destroyed before the base class's chains, so the factories have to
// drop their constrainer pointer here or they would be left pointing at a deleted object.
ModulatorSynthChain::~ModulatorSynthChain()
{
    handler.clear();

    // The constrainer lives in the gain and effect chains' factories without being owned.
    if (auto* g = getGainChain())
        g->getFactoryType()->setConstrainer (nullptr, false);

    getEffectChain()->getFactoryType()->setConstrainer (nullptr, false);
    setFactoryType (nullptr);
    uniformVoiceHandler.reset();
}

//==============================================================================
// Children

Processor* ModulatorSynthChain::getChildProcessor (int processorIndex)
{
    // Indices 0 to 3 are the internal chains and index 4 is the first child synth. An index past
    // the last synth gives null, as the array checks its range.
    if (processorIndex < numInternalChains)
        return ModulatorSynth::getChildProcessor (processorIndex);

    return synths[processorIndex - numInternalChains];
}

const Processor* ModulatorSynthChain::getChildProcessor (int processorIndex) const
{
    return const_cast<ModulatorSynthChain*> (this)->getChildProcessor (processorIndex);
}

int ModulatorSynthChain::getNumChildProcessors() const
{
    return numInternalChains + synths.size();
}

//==============================================================================
// Voices

int ModulatorSynthChain::getNumActiveVoices() const
{
    int n = 0;

    for (auto* s : synths)
        n += s->getNumActiveVoices();

    return n;
}

void ModulatorSynthChain::resetAllVoices()
{
    for (auto* s : synths)
        s->resetAllVoices();

    getEffectChain()->resetMasterEffects();
}

void ModulatorSynthChain::killAllVoices()
{
    for (auto* s : synths)
        s->killAllVoices();

    getEffectChain()->killMasterEffects();
}

bool ModulatorSynthChain::areVoicesActive() const
{
    if (isSoftBypassed())
        return false;

    // One sounding child is enough. With none, the chain still counts as active while its effects
    // ring out, so a reverb or delay tail is not cut off.
    for (auto* s : synths)
        if (s->areVoicesActive())
            return true;

    return getEffectChain()->isTailing();
}

void ModulatorSynthChain::setUseUniformVoiceHandler (bool shouldUse, UniformVoiceHandler* h)
{
    // Without a handler passed in, this chain is the top of the sharing tree: it makes its own
    // when switching on, or swaps in null when switching off. A nested chain that receives its
    // parent's handler skips this, so all synths below share one set of voice indices.
    if (h == nullptr)
    {
        std::unique_ptr<UniformVoiceHandler> next (shouldUse ? new UniformVoiceHandler (this) : nullptr);
        h = next.get();

        {
            const juce::ScopedLock sl (getMainController()->getAudioLockSection());
            uniformVoiceHandler.swap (next);
        }
        // the previous handler (now in next) is deleted here, after the lock
    }

    ModulatorSynth::setUseUniformVoiceHandler (shouldUse, h);

    // On switching off, h is still null here, so a nested chain enters the branch above and drops
    // a handler of its own.
    for (auto* s : synths)
        s->setUseUniformVoiceHandler (shouldUse, h);
}

//==============================================================================
// Render

namespace
{
// The controller's all-notes-off request (channel 0) belongs to no channel that could be off.
bool isAllChannelEvent (const QuorEvent& e) noexcept { return e.getChannel() == 0 && e.getType() == QuorEvent::Type::AllNotesOff; }
} // namespace

void ModulatorSynthChain::filterIncomingEvents (QuorEventBuffer& events)
{
    // Only the root filters; a nested container leaves its events as they are.
    if (activeChannels.enableAllChannels.load() || ! isMainSynthChain())
        return;

    QuorEventBuffer::Iterator it (events);

    // Events are flagged, not removed, so positions and timestamps in the buffer stay intact. With
    // only channel 1 enabled, a note on channel 2 is ignored, while an all-notes-off on channel 0
    // passes. Other events on channel 0 match no slot and are ignored.
    while (auto* e = it.getNextEventPointer())
        if (! isAllChannelEvent (*e) && ! activeChannels.isChannelEnabled (e->getChannel()))
            e->ignoreEvent (true);
}

void ModulatorSynthChain::renderNextBlock (juce::AudioBuffer<float>& buffer, const QuorEventBuffer& events)
{
    // A bypassed chain returns before touching the buffer, so its content stays as it was.
    if (isSoftBypassed())
        return;

    const int n = buffer.getNumSamples();
    clearInternalBuffer();

    // The block's events are ready before the master effects run, so a hosted node's
    // process call sees this block's events (not the previous block's); the effects still
    // hear them one by one afterwards.
    eventBuffer.clear();
    preprocessEvents (events, n);

    getEffectChain()->preRenderCallback (buffer, 0, n);
    getEffectChain()->processMasterEffects (buffer, eventBuffer);

    // Events flagged by the channel filter or otherwise ignored during preprocessing are not
    // passed to the effects.
    for (int i = 0; i < eventBuffer.getNumUsed(); ++i)
    {
        const auto e = eventBuffer.getEvent (i);

        if (! e.isIgnored())
            getEffectChain()->handleQuorEvent (e);
    }

    // The chain's output peaks for the meters of its matrix (nothing while no meter watches).
    getMatrix().setGainValuesFromBuffers (buffer, buffer, true);

    if (uniformVoiceHandler != nullptr)
        uniformVoiceHandler->cleanupAfterBlock();
}

void ModulatorSynthChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // The children get the same rate and block size before the voice handler rebuilds its list of
    // them.
    for (auto* s : synths)
        s->prepareToPlay (sampleRate, samplesPerBlock);

    if (uniformVoiceHandler != nullptr)
        uniformVoiceHandler->rebuildChildSynthList();
}

void ModulatorSynthChain::numSourceChannelsChanged()
{
    const int n = getMatrix().getNumSourceChannels();

    if (isMainSynthChain())
        if (auto* mc = getMainController())
            mc->numSourceChannelsChanged (n);

    // A child writes into this chain's channels, so its destination count has to equal this
    // chain's source count. The handler's add sets up the same match for a new child.
    for (auto* s : synths)
        s->getMatrix().setNumDestinationChannels (n);

    ModulatorSynth::numSourceChannelsChanged();
}

//==============================================================================
// Module tree

juce::ValueTree ModulatorSynthChain::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();

    // Macros, MIDI automation and MPE data belong to the whole engine, so they are written once,
    // at the root.
    if (isMainSynthChain())
    {
        v.setProperty (packageNameId, packageName, nullptr);

        saveMacrosToValueTree (v);

        auto& midi = getMainController()->getMacroManager().getMidiControlAutomationHandler();
        v.appendChild (midi.saveToValueTree(), nullptr);
        v.appendChild (midi.getMPEData().saveToValueTree(), nullptr);
    }

    return v;
}

void ModulatorSynthChain::loadFromValueTree (const juce::ValueTree& v)
{
    packageName = v.getProperty (packageNameId, "").toString();
    ModulatorSynth::loadFromValueTree (v);

    // A container below the root has none of these children: restoring from it would wipe
    // the engine's MIDI automation and MPE state.
    if (! isMainSynthChain())
        return;

    auto* mc = getMainController();
    auto& midi = mc->getMacroManager().getMidiControlAutomationHandler();

    // While a module tree is built, the loader restores the MIDI automation and the macros
    // once the script controls they may target exist.
    if (! mc->isBuildingModules())
    {
        loadMacrosFromValueTree (v, true);

        const auto midiTree = v.getChildWithName (midiAutomationId);

        // Without a stored automation tree the current automation is left alone, unlike the MPE
        // data below, which is reset when its tree is absent.
        if (midiTree.isValid())
            midi.loadFromValueTree (midiTree);
    }

    // Restored even while modules are being built, as it is outside the check above.
    const auto mpeTree = v.getChildWithName (mpeDataId);

    if (mpeTree.isValid())
        midi.getMPEData().loadFromValueTree (mpeTree);
    else
        midi.getMPEData().resetState();
}

void ModulatorSynthChain::reset()
{
    auto* mc = getMainController();

    {
        LockHelpers::ScopedTypeLock sl (mc, LockHelpers::IteratorLock);
    }

    getMidiProcessorChain()->getHandler()->clearAsync (this);
    getGainChain()->getHandler()->clearAsync (this);
    getEffectChain()->getHandler()->clearAsync (this);
    handler.clearAsync (nullptr);

    getMatrix().resetToDefault();
    getMatrix().setNumSourceChannels (2);

    setIconColour (getDefaultIconColour());

    // False with no handler deletes the chain's own one and switches sharing off in any child
    // still in the list.
    setUseUniformVoiceHandler (false, nullptr);

    for (int i = 0; i < getNumInternalChains(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setEditorState (Processor::Visible, false);

    resetAllMacros();

    for (int i = 0; i < getNumParameters(); ++i)
        setAttributeDirect (i, getDefaultValue (i));

    sendOtherChangeMessage (2, dispatch::DispatchType::async);
}

//==============================================================================
// Handler

ModulatorSynthChain::ModulatorSynthChainHandler::ModulatorSynthChainHandler (ModulatorSynthChain* c)
    : ChildSynthListHandler (c->synths), chain (c) {}

// Takes ownership of the new processor: it goes into the list, or is deleted if it is not a synth.
void ModulatorSynthChain::ModulatorSynthChainHandler::add (Processor* newProcessor, Processor* sibling)
{
    auto* synth = dynamic_cast<ModulatorSynth*> (newProcessor);

    if (synth == nullptr)
    {
        juce::Logger::writeToLog ("Synth chain " + chain->getId() + ": only sound generators can be added; "
                                  + (newProcessor != nullptr ? newProcessor->getId() : juce::String ("null")) + " was deleted");
        delete newProcessor;
        return;
    }

    // The new synth goes in front of the sibling: with the sibling at index 2 it takes index 2 and
    // the sibling moves to 3. A null or unknown sibling gives -1, which makes insert append.
    const int index = chain->synths.indexOf (dynamic_cast<ModulatorSynth*> (sibling));

    synth->getMatrix().setNumDestinationChannels (chain->getMatrix().getNumSourceChannels());
    synth->getMatrix().setTargetProcessor (chain);

    // Prepared before it enters the list, so a render never meets a synth without buffers. A block
    // size of 0 means the chain has not been prepared yet; its own prepareToPlay then reaches the
    // child later.
    if (chain->getLargestBlockSize() > 0)
        synth->prepareToPlay (chain->getSampleRate(), chain->getLargestBlockSize());

    synth->setParentProcessor (chain);

    {
        tree_services::ScopedTreeChangeLock sl (*chain->getMainController(), chain->isLive());
        synth->setLiveFlagRecursive (chain->isLive());
        chain->synths.insert (index, synth);
    }

    notifyListeners (ProcessorAdded, synth);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::remove (Processor* p, bool deleteProcessor)
{
    // Sent first, while the processor is still alive and in the list, so listeners can still look
    // at it.
    notifyListeners (ProcessorDeleted, p);
    auto* synth = dynamic_cast<ModulatorSynth*> (p);

    if (synth == nullptr || ! chain->synths.contains (synth))
        return;

    {
        tree_services::ScopedTreeChangeLock sl (*chain->getMainController(), chain->isLive());
        synth->setLiveFlagRecursive (false);
        // The false keeps the object alive when it leaves the list, so the delete can wait until
        // the lock is released. Without deleteProcessor the caller becomes its owner.
        chain->synths.removeObject (synth, false);
    }

    if (deleteProcessor)
        delete synth;
}

void ModulatorSynthChain::ModulatorSynthChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);
    auto* mc = chain->getMainController();
    auto* root = tree_services::getRootProcessor (*mc);

    // A container below the root hands the work to clearAsync; the root itself, or a chain when no
    // root is available, empties its list right here.
    if (root != nullptr && root != chain)
    {
        clearAsync();
        return;
    }

    // Out of the list inside the audio lock, deleted after it: a child's destructor takes
    // the iterator lock, which must never be entered while the audio lock is held.
    juce::OwnedArray<ModulatorSynth> removed;

    {
        const juce::ScopedLock sl (mc->getAudioLockSection());
        // Swapping exchanges just the array contents, so the audio lock is held briefly however
        // many synths there are.
        removed.swapWith (chain->synths);
    }
}

} // namespace quor
