/*
 * Drives a synth's effects through one list per render family, which own the effects, and through
 * allEffects, which only points to them. Voice calls go to the family lists, while events and the
 * pre-render go through allEffects. Master effects then process the whole buffer, and that same
 * call advances the tail countdown started by killMasterEffects. When the countdown runs out, the
 * soft bypass is updated and effects with a tail are reset. The nested handler edits the lists,
 * and it must keep each effect in allEffects and in exactly one family list.
 */
#include "core/processors/EffectProcessorChain.h"

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/TreeServices.h"

namespace quor
{


EffectProcessorChain::EffectProcessorChain (Processor* parent, const juce::String& id, int numVoices)
    : ChainProcessor (parent, parent->getMainController(), id, numVoices), handler (this)
{
    // The factory copies the registered effect types while it is constructed, so a type registered
    // later is not offered by this chain.
    setFactoryType (new EffectProcessorChainFactoryType (numVoices, parent));
    setEditorState (Processor::Visible, false);
}

EffectProcessorChain::~EffectProcessorChain()
{
    handler.clearAsync (this);
    setFactoryType (nullptr);
}

void EffectProcessorChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* e : allEffects)
        e->prepareToPlay (sampleRate, samplesPerBlock);

    // The scratch buffer normally only grows: going from 1024 to 256 samples keeps 1024. On iOS it
    // follows the block size exactly and would shrink to 256.
    if (samplesPerBlock > 0 && samplesPerBlock != crossfadeBuffer.getNumSamples())
    {
        const bool exactSize = juce::SystemStats::getOperatingSystemType() == juce::SystemStats::iOS;

        if (exactSize || crossfadeBuffer.getNumSamples() < samplesPerBlock)
            crossfadeBuffer.setSize (2, samplesPerBlock, true, true);

        crossfadeBuffer.clear();
    }

    // 120 ms in samples, for example 5292 at 44100 Hz. killMasterEffects loads it into the
    // countdown.
    tailLength = (int) (0.12 * sampleRate);

    for (auto* m : masterEffects)
        m->setCrossfadeBuffer (&crossfadeBuffer);
}

void EffectProcessorChain::handleQuorEvent (const QuorEvent& e)
{
    if (isBypassed())
        return;

    for (auto* fx : allEffects)
        if (! fx->isBypassed())
            fx->handleQuorEvent (e);
}

// Only voice effects learn the voice index. The other two families keep no state per voice here
// and are just told that a voice started. Master effects are tested for soft bypass rather than
// plain bypass, as in processMasterEffects; stopVoice and resetVoice follow the same pattern.
void EffectProcessorChain::startVoice (int voiceIndex, const QuorEvent& e)
{
    if (isBypassed())
        return;

    for (auto* fx : voiceEffects)
        if (! fx->isBypassed())
            fx->startVoice (voiceIndex, e);

    for (auto* fx : monoEffects)
        if (! fx->isBypassed())
            fx->startMonophonicVoice (e);

    for (auto* fx : masterEffects)
        if (! fx->isSoftBypassed())
            fx->startMonophonicVoice();
}

void EffectProcessorChain::stopVoice (int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto* fx : voiceEffects)
        if (! fx->isBypassed())
            fx->stopVoice (voiceIndex);

    for (auto* fx : monoEffects)
        if (! fx->isBypassed())
            fx->stopMonophonicVoice();

    for (auto* fx : masterEffects)
        if (! fx->isSoftBypassed())
            fx->stopMonophonicVoice();
}

void EffectProcessorChain::resetVoice (int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto* fx : voiceEffects)
        if (! fx->isBypassed())
            fx->resetVoice (voiceIndex);

    for (auto* fx : monoEffects)
        if (! fx->isBypassed())
            fx->resetMonophonicVoice();

    for (auto* fx : masterEffects)
        if (! fx->isSoftBypassed())
            fx->resetMonophonicVoice();
}

void EffectProcessorChain::preRenderCallback (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    // With monophonic rendering the voice effects get their block preparation here, once per
    // block; otherwise it has to come through preRenderVoiceEffects.
    if (monophonicVoiceEffects)
        for (auto* fx : voiceEffects)
            if (! fx->isBypassed())
                fx->preRenderCallback (startSample, numSamples);

    for (auto* fx : allEffects)
        if (! fx->isBypassed())
            fx->renderNextBlock (buffer, startSample, numSamples);
}

void EffectProcessorChain::preRenderVoiceEffects (int startSample, int numSamples)
{
    for (auto* fx : voiceEffects)
        if (! fx->isBypassed())
            fx->preRenderCallback (startSample, numSamples);
}

void EffectProcessorChain::processVoiceEffects (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    for (auto* fx : voiceEffects)
        if (! fx->isBypassed())
            fx->renderVoice (voiceIndex, buffer, startSample, numSamples);
}

// A bypassed chain returns before the countdown, so a running tail stands still until the chain is
// enabled again.
void EffectProcessorChain::processMasterEffects (juce::AudioBuffer<float>& buffer, QuorEventBuffer& events)
{
    if (isBypassed())
        return;

    for (auto* fx : masterEffects)
    {
        if (! fx->isSoftBypassed())
        {
            // Handed over again for every block, before processing, because the caller decides
            // which event buffer belongs to the block.
            fx->setEventBuffer (&events);
            fx->processWholeBuffer (buffer);
        }
    }

    // The reset must fire once, on the block that crosses zero. With 5292 samples left and blocks
    // of 512, the eleventh block takes the count to -340 and triggers it. Later blocks find
    // wasCounting false, although the count keeps falling.
    const bool wasCounting = tailCountdown > 0;
    tailCountdown -= buffer.getNumSamples();

    if (wasCounting && tailCountdown <= 0)
        resetMasterEffects();
}

void EffectProcessorChain::killMasterEffects()
{
    // The countdown is also advanced by the audio thread's block.
    const juce::ScopedLock sl (getMainController()->getAudioLockSection());

    // A second kill during the fade must not restart the countdown, or repeated kills would keep
    // postponing the reset.
    if (tailCountdown > 0)
        return;

    if (isBypassed())
    {
        tailCountdown = -1;
        return;
    }

    bool anyTail = false;

    // Plain bypass is tested here, so a tail on a disabled effect does not start a fade.
    for (auto* fx : masterEffects)
        anyTail = anyTail || (! fx->isBypassed() && fx->hasTail());

    if (! anyTail)
        return;

    // One tail is enough to fade every enabled master effect, including those without a tail of
    // their own.
    for (auto* fx : masterEffects)
        if (! fx->isBypassed())
            fx->setSoftBypass (true, true);

    tailCountdown = tailLength;
}

void EffectProcessorChain::updateSoftBypassState()
{
    for (auto* fx : masterEffects)
        fx->updateSoftBypass();

    tailCountdown = -1;
}

void EffectProcessorChain::resetMasterEffects()
{
    // Runs at the end of the countdown. The soft bypass state is updated before the reset, and
    // effects without a tail are not reset.
    updateSoftBypassState();

    for (auto* fx : masterEffects)
        if (fx->hasTail())
            fx->reset();

    tailCountdown = -1;
}

// Unlike resetMasterEffects, this also resets effects without a tail and leaves the soft bypass
// state alone.
void EffectProcessorChain::resetEffects()
{
    for (auto* fx : masterEffects)
        fx->reset();

    tailCountdown = -1;
}

bool EffectProcessorChain::hasTailingPolyEffects() const
{
    // Having a tail is a fixed trait of the effect, while isTailActive tells whether its last
    // block sounded; both must hold, so a delay that has died away no longer counts.
    for (auto* fx : voiceEffects)
        if (! fx->isBypassed() && fx->hasTail() && fx->isTailActive())
            return true;

    return false;
}

//==============================================================================

EffectProcessorChain::EffectChainHandler::EffectChainHandler (EffectProcessorChain* c) : chain (*c) {}
EffectProcessorChain::EffectChainHandler::~EffectChainHandler() = default;

void EffectProcessorChain::EffectChainHandler::add (Processor* newProcessor, Processor* sibling)
{
    auto* fx = dynamic_cast<EffectProcessor*> (newProcessor);
    auto* voice = dynamic_cast<VoiceEffectProcessor*> (newProcessor);
    auto* master = dynamic_cast<MasterEffectProcessor*> (newProcessor);
    auto* mono = dynamic_cast<MonophonicEffectProcessor*> (newProcessor);

    // A rejected processor is left untouched: no parent is set, no list takes ownership and no
    // listener is told.
    if (fx == nullptr || (voice == nullptr && master == nullptr && mono == nullptr))
    {
        jassertfalse; // only the three effect families belong here
        return;
    }

    newProcessor->setParentProcessor (&chain);

    // Preparing may allocate, so it happens before the locks are taken. A chain that has no sample
    // rate yet skips it, and the effect is then prepared with the others by the chain's own
    // prepareToPlay.
    if (chain.getSampleRate() > 0.0)
        newProcessor->prepareToPlay (chain.getSampleRate(), chain.getLargestBlockSize());

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
        newProcessor->setLiveFlagRecursive (chain.isLive());

        if (voice != nullptr)
        {
            // A null sibling, or one from another family, casts to null and gives index -1, for
            // which insert appends at the end. The sibling therefore only sets the place within
            // the effect's own family.
            chain.voiceEffects.insert (chain.voiceEffects.indexOf (dynamic_cast<VoiceEffectProcessor*> (sibling)), voice);
            voice->setMonophonicRendering (chain.monophonicVoiceEffects);
        }
        else if (master != nullptr)
        {
            chain.masterEffects.insert (chain.masterEffects.indexOf (dynamic_cast<MasterEffectProcessor*> (sibling)), master);
            master->setCrossfadeBuffer (&chain.crossfadeBuffer);

            // Gives the effect the synth's events at once, so it holds a buffer even before
            // processMasterEffects hands it one.
            if (auto* synth = dynamic_cast<ModulatorSynth*> (chain.parentProcessor))
                master->setEventBuffer (&synth->getEventBuffer());
        }
        else
        {
            chain.monoEffects.insert (chain.monoEffects.indexOf (dynamic_cast<MonophonicEffectProcessor*> (sibling)), mono);
        }

        chain.allEffects.add (fx);
    }

    if (auto* routable = dynamic_cast<RoutableProcessor*> (newProcessor))
    {
        if (auto* parentRoutable = dynamic_cast<RoutableProcessor*> (chain.parentProcessor))
        {
            // Sources and destinations both take the parent's source count, so a parent with four
            // source channels gives the effect four in and four out.
            const int n = parentRoutable->getMatrix().getNumSourceChannels();
            routable->getMatrix().setNumSourceChannels (n);
            routable->getMatrix().setNumDestinationChannels (n);
        }

        routable->getMatrix().setTargetProcessor (chain.parentProcessor);
    }

    notifyListeners (ProcessorAdded, newProcessor);
}

void EffectProcessorChain::EffectChainHandler::remove (Processor* p, bool deleteProcessor)
{
    // Listeners are told while the processor still exists and is still in the lists; add does the
    // reverse and notifies once the effect is in place.
    notifyListeners (ProcessorDeleted, p);

    auto* fx = dynamic_cast<EffectProcessor*> (p);

    if (fx == nullptr || ! chain.allEffects.contains (fx))
        return;

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
        // Taken explicitly so that the audio lock is held even when the chain is not live.
        const juce::ScopedLock audioLock (chain.getMainController()->getAudioLockSection());

        p->setLiveFlagRecursive (false);
        chain.allEffects.removeFirstMatchingValue (fx);
        // The casts are null for the two families the effect does not belong to, and removing null
        // changes nothing. Passing false releases the object without deleting it.
        chain.voiceEffects.removeObject (dynamic_cast<VoiceEffectProcessor*> (p), false);
        chain.masterEffects.removeObject (dynamic_cast<MasterEffectProcessor*> (p), false);
        chain.monoEffects.removeObject (dynamic_cast<MonophonicEffectProcessor*> (p), false);
    }

    // Deleted after both locks are released, so the destructor cannot hold up the audio thread.
    // Without deleteProcessor, ownership passes to the caller.
    if (deleteProcessor)
        delete p;
}

Processor* EffectProcessorChain::EffectChainHandler::getProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const EffectChainHandler*> (this)->getProcessor (index));
}

// Maps one index over three lists. With two voice, one monophonic and three master effects, index
// 4 becomes 2 after the voice effects and 1 after the monophonic one, which is the second master
// effect.
const Processor* EffectProcessorChain::EffectChainHandler::getProcessor (int index) const
{
    if (index < 0)
        return nullptr;

    if (index < chain.voiceEffects.size())
        return chain.voiceEffects[index];

    index -= chain.voiceEffects.size();

    if (index < chain.monoEffects.size())
        return chain.monoEffects[index];

    index -= chain.monoEffects.size();
    return chain.masterEffects[index]; // null beyond the list
}

void EffectProcessorChain::EffectChainHandler::moveProcessor (Processor* p, int delta)
{
    auto* master = dynamic_cast<MasterEffectProcessor*> (p);
    const int index = chain.masterEffects.indexOf (master);

    if (master == nullptr || index == -1)
        return;

    // The upper limit is the size, not the last index, so a move past the end is recognised below
    // and skipped. With three effects, index 2 and delta 1 give 3 and nothing is swapped.
    const int newIndex = juce::jlimit (0, chain.masterEffects.size(), index + delta);

    if (newIndex == index)
        return;

    const int allIndex = chain.allEffects.indexOf (master);
    const int newAllIndex = juce::jlimit (0, chain.allEffects.size(), allIndex + delta);

    // Both swaps share one lock, so the audio thread never meets one list changed and the other
    // not.
    const juce::ScopedLock sl (chain.getMainController()->getAudioLockSection());

    if (newIndex < chain.masterEffects.size())
        chain.masterEffects.swap (index, newIndex);

    if (newAllIndex < chain.allEffects.size())
        chain.allEffects.swap (allIndex, newAllIndex);
}

int EffectProcessorChain::EffectChainHandler::getNumProcessors() const
{
    return chain.allEffects.size();
}

void EffectProcessorChain::EffectChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    juce::OwnedArray<Processor> toDelete;
    // allEffects counts every owned effect, so reserving its size here spares the loops below from
    // allocating under the locks.
    toDelete.ensureStorageAllocated (chain.allEffects.size());

    {
        // The audio thread iterates these lists, so they empty under the tree locks and
        // the effects are deleted after the locks are released.
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());

        for (int i = chain.voiceEffects.size(); --i >= 0;)
            toDelete.add (chain.voiceEffects.removeAndReturn (i));

        for (int i = chain.masterEffects.size(); --i >= 0;)
            toDelete.add (chain.masterEffects.removeAndReturn (i));

        for (int i = chain.monoEffects.size(); --i >= 0;)
            toDelete.add (chain.monoEffects.removeAndReturn (i));

        // These are plain pointers, so clearing them deletes nothing.
        chain.allEffects.clearQuick();
    }
}

} // namespace quor
