/*
 * A note to the group starts one group voice, and that voice starts, renders and stops the voices
 * of the child synths. On a note-on the enabled children collect their sounds first, then the
 * voice limits are checked against those counts, and the group voice plays what was collected. The
 * child list, the enabled bits and each voice's own child list describe the same children, so the
 * handler changes them together under the audio lock. Attributes are atomics that the voices read
 * while rendering, and a job that waits for silence works out whether FM is usable.
 */
#include "core/processors/ModulatorSynthGroup.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/ModulatorSynthGroupVoice.h"
#include "core/processors/ProcessorDocumentation.h"
#include "core/processors/TreeServices.h"
#include "core/processors/VoiceEffectProcessor.h"

#include <cmath>

namespace quor
{

namespace
{
// Script and host values may be anything: a child position outside what a group can hold names no child.
int toChildPosition (float v) noexcept
{
    // The limit comes before the cast because converting a float beyond the range of int is
    // undefined. 2.7 becomes 2, 1e9 becomes 9, which is one past the last possible child, and NaN
    // or infinity becomes -1.
    return std::isfinite (v) ? (int) juce::jlimit (-1.0f, (float) ModulatorSynthGroup::maxChildren + 1.0f, v) : -1;
}

// The order must be that of SpecialParameters: the names are appended to parameterNames, and
// saving and loading look them up there by enum value.
const char* const groupParameterIds[] = { "EnableFM", "CarrierIndex", "ModulatorIndex", "UnisonoVoiceAmount",
                                          "UnisonoDetune", "UnisonoSpread", "ForceMono", "KillSecondVoices" };
}

ModulatorSynthGroup::ModulatorSynthGroup (MainController* mc, const juce::String& id, int voices)
    : ModulatorSynth (mc, id, voices), handler (this), numVoices (voices)
{
    // These two records become modulation chains 2 and 3. The bypass calls, getChildProcessor()
    // and the two mod value getters use those numbers, so the order of the two lines matters.
    addModulationChainRecord ("Detune Mod", Modulation::GainMode);
    addModulationChainRecord ("Spread Mod", Modulation::GainMode);
    wireGainAndPitchChains();

    auto* factory = new ModulatorSynthChainFactoryType (numVoices, this);
    factory->setConstrainer (new SynthGroupConstrainer());
    setFactoryType (factory);

    setGain (1.0f);

    for (auto* p : groupParameterIds)
        parameterNames.add (p);

    updateParameterSlots();

    // Unison starts at 1 voice: its chains stay out of the render until it grows.
    for (auto i : { 2, 3 })
        getModulationChain (i)->getChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);

    // Only group voices are added here, and the static casts in getGroupVoice(),
    // getNumActiveVoices() and killAllVoices() rely on that.
    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new ModulatorSynthGroupVoice (this));

    // The pointer is kept as a member because collectSoundsToBeStarted() pushes this same sound
    // again for each note-on.
    groupSound = new ModulatorSynthGroupSound();

    {
        const juce::ScopedLock sl (getSynthLock());
        addSound (groupSound);
    }

    soundsToBeStarted.push (groupSound);
}

ModulatorSynthGroup::~ModulatorSynthGroup()
{
    // The children have to go while the group voices still exist, because clear() visits each
    // voice to make it drop the child voices it holds.
    handler.clear();
    setFactoryType (nullptr);
    numChildSynthsToStart = 0;
}

//==============================================================================
// Attributes

float ModulatorSynthGroup::getAttribute (int index) const
{
    // The group's own parameters are numbered directly after those of the base synth, so one
    // comparison decides which class answers. The same split is used when setting.
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case EnableFM:           return fmEnabled.load() ? 1.0f : 0.0f;
        case CarrierIndex:       return (float) carrierIndex.load();
        case ModulatorIndex:     return (float) modulatorIndex.load();
        case UnisonoVoiceAmount: return (float) unisonoVoiceAmount.load();
        // Detune is stored as a double but leaves here as a float, and the voices read it through
        // this method, so they work with float precision.
        case UnisonoDetune:      return (float) unisonoDetune.load();
        case UnisonoSpread:      return unisonoSpread.load();
        case ForceMono:          return forceMono.load() ? 1.0f : 0.0f;
        case KillSecondVoices:   return killSecondVoices.load() ? 1.0f : 0.0f;
        default:                 return -1.0f;
    }
}

// Besides reporting defaults, this supplies the value that loadFromValueTree() uses when a stored
// number is not finite.
float ModulatorSynthGroup::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:               return 1.0f;
        case Balance:            return 0.0f;
        case VoiceLimit:         return 64.0f;
        case KillFadeTime:       return 20.0f;
        case EnableFM:           return 0.0f;
        case CarrierIndex:       return -1.0f;
        case ModulatorIndex:     return -1.0f;
        case UnisonoVoiceAmount: return 1.0f;
        case UnisonoDetune:      return 0.0f;
        case UnisonoSpread:      return 1.0f;
        case ForceMono:          return 0.0f;
        case KillSecondVoices:   return 0.0f;
        default:                 return -1.0f;
    }
}

void ModulatorSynthGroup::setAttributeDirect (int index, float v)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::setAttributeDirect (index, v);
        return;
    }

    switch (index)
    {
        case EnableFM:
            // exchange() returns the old state, so the FM check runs only on a real change. This
            // matters because checkFmState() sets EnableFM again with its current value, which
            // must not start another check.
            if (fmEnabled.exchange (v > 0.5f) != (v > 0.5f))
                checkFmState();
            break;

        case CarrierIndex:
            // The converted positions are compared, not the raw floats: going from 2.0 to 2.4
            // still names child 2 and triggers nothing.
            if (carrierIndex.exchange (toChildPosition (v)) != toChildPosition (v))
            {
                // The lookup has to follow the exchange, since getCarrier() reads carrierIndex and
                // would otherwise return the previous carrier.
                const auto* carrier = getCarrier();
                carrierIsSampler.store (carrier != nullptr && carrier->isSampler());
                checkFmState();
            }
            break;

        case ModulatorIndex:
            if (modulatorIndex.exchange (toChildPosition (v)) != toChildPosition (v))
                checkFmState();
            break;

        case UnisonoVoiceAmount:
        {
            // More than 16 unison voices would share the voice's unison slots.
            const int n = std::isfinite (v) ? (int) juce::jlimit (1.0f, (float) ModulatorSynthGroupVoice::maxUnisonVoices, v) : 1;
            unisonoVoiceAmount.store (n);

            // With one voice there is nothing to detune or spread, so both chains are bypassed, as
            // in the constructor. Any larger amount switches them on again.
            for (auto i : { 2, 3 })
                getModulationChain (i)->getChain()->setBypassed (n == 1, dispatch::DispatchType::dontDispatch);

            // A group voice with index v uses the n child indices from n * v upwards, so the
            // number of group voices is divided by n. With 4 unison voices, a quarter of maxVoices
            // remains. The integer division rounds down, and n is at least 1 here.
            setVoiceLimit (maxVoices / n);
            break;
        }

        // Non-finite values would turn every unison voice into NaN samples.
        case UnisonoDetune: unisonoDetune.store (std::isfinite (v) ? (double) v : 0.0); break;
        case UnisonoSpread: unisonoSpread.store (std::isfinite (v) ? v : 1.0f); break;
        case ForceMono: forceMono.store (v > 0.5f); break;
        case KillSecondVoices: killSecondVoices.store (v > 0.5f); break;
        default: break;
    }
}

ProcessorDocumentation* ModulatorSynthGroup::createDocumentation()
{
    auto* d = ModulatorSynth::createDocumentation();
    d->name = "Synthesiser Group";

    const auto add = &ProcessorDocumentation::add;

    add (d->attributes, EnableFM, "EnableFM", "Enable FM", "Enables FM synthesis for this group.");
    add (d->attributes, CarrierIndex, "CarrierIndex", "Carrier Index", "the index for the FM carrier.");
    add (d->attributes, ModulatorIndex, "ModulatorIndex", "Modulator Index", "the index for the FM Modulator");
    add (d->attributes, UnisonoVoiceAmount, "UnisonoVoiceAmount", "Unisono Voices", "the number of unisono voices");
    add (d->attributes, UnisonoDetune, "UnisonoDetune", "Unisono Detune", "The detune amount for the unisono voices");
    add (d->attributes, UnisonoSpread, "UnisonoSpread", "Unisono Spread", "the spread amount for the unisono voices");
    add (d->attributes, ForceMono, "ForceMono", "Force Mono", "if enabled, the voices will be rendered as mono voice");
    add (d->attributes, KillSecondVoices, "KillSecondVoices", "Kill second voices", "kills the second voices");
    add (d->childChains, DetuneModulation, "DetuneModulation", "Detune Mod", "Modulates the unisono detune amount.");
    add (d->childChains, SpreadModulation, "SpreadModulation", "Spread mod", "Modulates the unisono stereo spread amount.");
    return d;
}

//==============================================================================
// Children and FM

Processor* ModulatorSynthGroup::getChildProcessor (int processorIndex)
{
    // Indices below numInternalChains belong to the base synth. The next two are the unison
    // chains, where index 4 maps to modulation chain 2 and 5 to chain 3.
    if (processorIndex < numInternalChains)
        return ModulatorSynth::getChildProcessor (processorIndex);

    if (processorIndex == DetuneModulation || processorIndex == SpreadModulation)
        return getModulationChain (processorIndex - 2)->getChain();

    // Index 6 is the first child. OwnedArray returns null for an index past its end, so asking for
    // too many gives null instead of a bad read.
    return synths[processorIndex - numGroupInternalChains];
}

const Processor* ModulatorSynthGroup::getChildProcessor (int processorIndex) const
{
    return const_cast<ModulatorSynthGroup*> (this)->getChildProcessor (processorIndex);
}

ModulatorSynth* ModulatorSynthGroup::getCarrier() const
{
    const int c = carrierIndex.load();
    // The position is 1-based, so -1 and 0 mean no carrier, and a position behind the last child
    // yields null from OwnedArray. This does not depend on FM: with FM off, a carrier still
    // selects the one child that a new note plays.
    return c >= 1 ? synths[c - 1] : nullptr;
}

ModulatorSynth* ModulatorSynthGroup::getFmModulator() const
{
    const int m = modulatorIndex.load();
    // Unlike the carrier, the modulator is only reported while the FM state is valid. Callers can
    // therefore compare a child with this result and get no match when FM is off.
    return fmIsCorrectlySetup.load() && m >= 1 ? synths[m - 1] : nullptr;
}

ModulatorSynthGroupVoice* ModulatorSynthGroup::getGroupVoice (int index) const
{
    return static_cast<ModulatorSynthGroupVoice*> (getVoice (index));
}

void ModulatorSynthGroup::checkFmState()
{
    if (auto* mc = getMainController())
    {
        // The job waits until the audio is silent, so isFmCorrectlySetup() may still give the old
        // answer when this method returns. The lambda captures nothing and gets the group back
        // from its argument.
        mc->getKillStateHandler().runOnThreadWhenSilent (this, [] (Dispatchable* d) {
            if (auto* g = dynamic_cast<ModulatorSynthGroup*> (d))
                g->checkFmStateInternal();

            return Dispatchable::OK;
        }, KillStateHandler::SampleLoadingThread);
    }

    // The value is the one already stored. setAttributeDirect() sees no change in it, so this only
    // serves to notify and cannot loop back into another check.
    setAttribute (EnableFM, getAttribute (EnableFM), dispatch::DispatchType::async);
}

void ModulatorSynthGroup::checkFmStateInternal()
{
    // Always locked: a group rendered on its own (not live) reads the FM state per block too.
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);

    const int c = carrierIndex.load();
    const int m = modulatorIndex.load();
    const int n = synths.size();
    // A position is valid from 1 up to the number of children. With three children, carrier 1 and
    // modulator 4 fail, and so do carrier 2 and modulator 2, because a child cannot modulate
    // itself.
    auto names = [n] (int i) { return i >= 1 && i <= n; };

    fmIsCorrectlySetup.store (fmEnabled.load() && names (c) && names (m) && c != m);
}

float ModulatorSynthGroup::getDetuneModValue (int sampleIndex) const noexcept
{
    return getModulationChain (2)->getConstantOrVoiceValue (sampleIndex);
}

float ModulatorSynthGroup::getSpreadModValue (int sampleIndex) const noexcept
{
    return getModulationChain (3)->getConstantOrVoiceValue (sampleIndex);
}

//==============================================================================
// Synth overrides

int ModulatorSynthGroup::getNumActiveVoices() const
{
    int n = 0;

    for (auto* v : activeVoices)
        if (v->isVoiceActiveFlag())
            n += static_cast<ModulatorSynthGroupVoice*> (v)->getNumChildVoices();

    return n;
}

void ModulatorSynthGroup::preRenderModulation (int startSample, int numSamples)
{
    ModulatorSynth::preRenderModulation (startSample, numSamples);

    for (auto* s : synths)
        s->preRenderModulation (startSample, numSamples);
}

void ModulatorSynthGroup::preHandleEvent (const QuorEvent& e)
{
    ModulatorSynth::preHandleEvent (e);

    for (int i = 0; i < synths.size(); ++i)
        if (enabledChildren[i])
            synths[i]->preHandleEvent (e);
}

// A group voice also calls this in the middle of a note-on, when a child has no free voice left.
// Code that starts child voices must therefore check isInactive() afterwards.
void ModulatorSynthGroup::resetAllVoices()
{
    ModulatorSynth::resetAllVoices();

    for (auto* s : synths)
        s->resetAllVoices();
}

void ModulatorSynthGroup::killAllVoices()
{
    for (auto* v : activeVoices)
    {
        if (v->isInactive())
            continue;

        v->killVoice();
        // The child voices belong to other synths, so they are told separately to fade out along
        // with the group voice.
        static_cast<ModulatorSynthGroupVoice*> (v)->killChildVoices();
    }

    getEffectChain()->killMasterEffects();
}

int ModulatorSynthGroup::collectSoundsToBeStarted (const QuorEvent& e)
{
    // The counts are rebuilt for each note-on and must be in place before handleVoiceLimit() reads
    // them. Collecting also fills each child's own soundsToBeStarted, which the group voice walks
    // through when it starts.
    numChildSynthsToStart = 0;

    for (int i = 0; i < synths.size() && numChildSynthsToStart < maxChildren; ++i)
        if (enabledChildren[i])
            childSynthsToStart[(size_t) numChildSynthsToStart++] = { synths[i], synths[i]->collectSoundsToBeStarted (e) };

    // The voice limit step may have truncated the list: the group's one sound is put back.
    soundsToBeStarted.clear();
    soundsToBeStarted.push (groupSound);
    return 1;
}

void ModulatorSynthGroup::clearInternalBuffer()
{
    ModulatorSynth::clearInternalBuffer();

    for (auto* s : synths)
        s->clearInternalBuffer();
}

void ModulatorSynthGroup::handleRetriggeredNote (ModulatorSynthVoice* voice)
{
    // The voice handed in is the older one playing the same note.
    if (killSecondVoices.load())
    {
        voice->killVoice();
        return;
    }

    // A carrier that is gone (removed, or the index moved) leaves the base rule in charge.
    if (carrierIsSampler.load())
    {
        if (auto* c = getCarrier())
        {
            c->handleRetriggeredNote (voice);
            return;
        }
    }

    ModulatorSynth::handleRetriggeredNote (voice);
}

bool ModulatorSynthGroup::handleVoiceLimit (int numVoicesToStart)
{
    const int limit = getEffectiveVoiceLimit();
    // Voices already waiting for removal count as free. With a limit of 8, 8 active voices and 2
    // of them pending, 2 are free.
    int free = limit + pendingRemoveVoices.size() - activeVoices.size();

    if (numVoicesToStart > limit)
    {
        numVoicesToStart = limit;
        soundsToBeStarted.truncate (juce::jmax (0, limit));
    }

    bool killed = false;

    auto stealUntil = [this, &killed] (int& freeCount, int needed) {
        // The comparison includes equality, so one voice more than needed is kept free: with 1
        // free and 1 needed, a voice is still stolen.
        while (freeCount <= needed)
        {
            const int k = killLastVoice (freeCount != 0);

            // If no voice can be taken the count would never grow, so the loop has to end here.
            if (k == 0)
                break;

            killed = true;
            freeCount += k;
        }
    };

    stealUntil (free, numVoicesToStart);

    // Once a group voice has been stolen, the child limits are not examined for this note.
    if (killed)
        return true;

    const int n = unisonoVoiceAmount.load();

    for (int i = 0; i < numChildSynthsToStart; ++i)
    {
        auto* child = childSynthsToStart[(size_t) i].synth;
        // Each sound is started once per unison voice, so a child with 2 sounds and 4 unison
        // voices needs 8 free voices.
        const int needed = childSynthsToStart[(size_t) i].numSounds * n;
        int childFree = child->getEffectiveVoiceLimit() + child->getPendingRemoveVoices().size() - child->getActiveVoices().size();
        // Stealing for a child takes voices of the group, not of the child directly, and the
        // returned number is credited to the child's free count.
        stealUntil (childFree, needed);
    }

    return killed;
}

void ModulatorSynthGroup::childVoicesWillBeDeleted (ModulatorSynth& child)
{
    // The group voices keep plain pointers to child voices in their slots. They must let go of
    // them before the child deletes those voices, or the next render would read freed memory.
    for (int i = 0; i < getNumVoices(); ++i)
        getGroupVoice (i)->resetChildVoices (child);
}

void ModulatorSynthGroup::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate of -1.0 is not passed on, so the group and its children keep the settings they have.
    if (sampleRate == -1.0)
        return;

    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* s : synths)
        s->prepareToPlay (sampleRate, samplesPerBlock);
}

//==============================================================================
// Module tree

juce::ValueTree ModulatorSynthGroup::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();

    // The base class has stored its own parameters already, so the loop starts at the first group
    // parameter and writes the values by name.
    for (int i = EnableFM; i < numSynthGroupParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    return v;
}

void ModulatorSynthGroup::loadFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::loadFromValueTree (v);

    // Values are set in enum order, and each changed FM value requests a check. The check reads
    // all three atomics when it runs, so the last request sees the complete set.
    for (int i = EnableFM; i < numSynthGroupParameters; ++i)
    {
        const auto& id = parameterNames[i];

        // Trees saved before "ForceMono" was stored keep the current mode.
        if (i == ForceMono && ! v.hasProperty (id))
            continue;

        // A missing property reads as 0.0, not as the default. For CarrierIndex that names no
        // child, and for UnisonoVoiceAmount it is limited to 1. Only a stored number that is not
        // finite falls back to getDefaultValue().
        const auto value = v.hasProperty (id) ? parser_text::toDouble (v[id]) : 0.0;
        setAttributeDirect (i, std::isfinite (value) ? (float) value : getDefaultValue (i));
    }
}

//==============================================================================
// Handler

ModulatorSynthGroup::ModulatorSynthGroupHandler::ModulatorSynthGroupHandler (ModulatorSynthGroup* g)
    : ChildSynthListHandler (g->synths), group (g) {}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::add (Processor* newProcessor, Processor*)
{
    auto* synth = dynamic_cast<ModulatorSynth*> (newProcessor);

    // The handler owns what it is given, so a rejected processor is deleted and the caller must
    // not use it afterwards. A null pointer ends here as well: it is logged as null, and deleting
    // it does nothing.
    if (synth == nullptr || group->synths.size() >= maxChildren)
    {
        juce::Logger::writeToLog ("Synth group " + group->getId() + ": "
                                  + (synth == nullptr ? juce::String ("only sound generators can be added")
                                                      : juce::String ("it holds eight children already"))
                                  + "; " + (newProcessor != nullptr ? newProcessor->getId() : juce::String ("null")) + " was deleted");
        delete newProcessor;
        return;
    }

    // A child renders inside the group voice, so only polyphonic effects can run there.
    auto* fxHandler = synth->getEffectChain()->getHandler();
    int numRemoved = 0;

    // Counting down keeps the indices still to be visited valid while effects are removed.
    for (int i = fxHandler->getNumProcessors(); --i >= 0;)
    {
        auto* fx = fxHandler->getProcessor (i);

        if (dynamic_cast<VoiceEffectProcessor*> (fx) == nullptr)
        {
            fxHandler->remove (fx, true);
            ++numRemoved;
        }
    }

    // A log line, not a modal window: this may run on the loading thread.
    if (numRemoved > 0)
        juce::Logger::writeToLog ("Removed non-polyphonic FX: A child of a synth group can only render polyphonic effects ("
                                  + synth->getId() + ")");

    // All of this setup happens before the locks are taken. The audio thread cannot reach the
    // child until it is in the list, so the locked part stays short.
    synth->setGroup (group);
    synth->updateEnvelopeRequirement();

    // A block size of 0 means the group has not been prepared yet. The child is then prepared
    // later, by the group's own prepareToPlay().
    if (group->getLargestBlockSize() > 0)
        synth->prepareToPlay (group->getSampleRate(), group->getLargestBlockSize());

    synth->setParentProcessor (group);

    auto* mc = group->getMainController();

    {
        // The audio lock is taken also when the group is not live: a group rendered on its
        // own still reads the child list and the voices' lists.
        tree_services::ScopedTreeChangeLock sl (*mc, group->isLive());
        const juce::ScopedLock audio (mc->getAudioLockSection());
        synth->setLiveFlagRecursive (group->isLive());
        group->synths.add (synth);
        // The new child is the last one, so its bit is size - 1, counted after the add. It starts
        // out enabled.
        group->enabledChildren.setBit (group->synths.size() - 1);

        // Each voice records the child as not active, so notes that are already playing do not
        // pick it up. The next note-on decides whether it takes part.
        for (int i = 0; i < group->getNumVoices(); ++i)
            group->getGroupVoice (i)->addChildSynth (synth);
    }

    // A new child can make a position valid: with carrier 1 and modulator 2, FM becomes possible
    // when the second child arrives.
    group->checkFmState();
    notifyListeners (ProcessorAdded, synth);
}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::remove (Processor* p, bool deleteProcessor)
{
    // Listeners are told first, while the processor still exists.
    notifyListeners (ProcessorDeleted, p);
    auto* synth = dynamic_cast<ModulatorSynth*> (p);
    const int index = group->synths.indexOf (synth);

    if (index < 0)
        return;

    {
        tree_services::ScopedTreeChangeLock sl (*group->getMainController(), group->isLive());
        const juce::ScopedLock audio (group->getMainController()->getAudioLockSection());

        // The voices must let go before the child leaves, as they find its voices by comparing
        // owner synths.
        for (int i = 0; i < group->getNumVoices(); ++i)
            group->getGroupVoice (i)->removeChildSynth (synth);

        synth->setLiveFlagRecursive (false);
        synth->leaveGroup();
        // The false keeps the object alive. It is deleted further down, or stays with the caller
        // if deleteProcessor is false.
        group->synths.remove (index, false);

        // The bits of the children behind the removed one move down with them.
        juce::BigInteger shifted;

        // The list is already one shorter here. With bits 1, 0, 1, 1 and index 1 removed,
        // positions 0, 1 and 2 read the old bits 0, 2 and 3, which gives 1, 1, 1.
        for (int i = 0; i < group->synths.size(); ++i)
            shifted.setBit (i, group->enabledChildren[i < index ? i : i + 1]);

        group->enabledChildren = shifted;
    }

    // CarrierIndex and ModulatorIndex are positions and do not follow a child. After the first
    // child is removed, position 2 names the former third child, so the state is worked out again.
    group->checkFmState();

    if (deleteProcessor)
        delete synth;
}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    // Declared outside the locked block so that it is destroyed at the end of the method, when
    // both locks have been released.
    juce::OwnedArray<ModulatorSynth> taken;
    auto* mc = group->getMainController();

    {
        tree_services::ScopedTreeChangeLock sl (*mc, group->isLive());
        const juce::ScopedLock audio (mc->getAudioLockSection());

        for (auto* s : group->synths)
        {
            for (int i = 0; i < group->getNumVoices(); ++i)
                group->getGroupVoice (i)->removeChildSynth (s);

            s->setLiveFlagRecursive (false);
            s->leaveGroup();
        }

        while (! group->synths.isEmpty())
            taken.add (group->synths.removeAndReturn (group->synths.size() - 1));

        group->enabledChildren.clear();
        // With no children left no FM pair can exist, so the flag is cleared directly under the
        // lock instead of waiting for a job. The destructor takes this path too.
        group->fmIsCorrectlySetup.store (false);
    }

    // taken deletes the children here, outside the locks
}

} // namespace quor
