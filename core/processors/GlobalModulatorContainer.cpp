/*
 * Runs the modulators of its gain chain once and stores their output in records, from which
 * modulators elsewhere can read it, while its own voices render silence. Chain events add and
 * remove the records, and prepareToPlay sizes their buffers. A note-on stores voice-start values
 * per note, preRenderModulation fills the time-variant records, and the envelope callback fills
 * one channel per voice. Voice-start and time-variant values are also sent to cables registered as
 * targets. dataLock guards the records, targetLock the target lists and connectionLock the
 * parameter connections.
 */
#include "core/processors/GlobalModulatorContainer.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/ModulationOnlyVoices.h"

namespace quor
{

namespace
{
using Cable = nodeflow::routing::GlobalRoutingManager::Cable;

// A linear search by address that takes no lock itself, so the list must not change while it runs
// or while the caller uses the result.
template <class Record>
Record* findRecord (const juce::OwnedArray<Record>& list, const Modulator* m) noexcept
{
    if (m == nullptr)
        return nullptr;

    for (auto* r : list)
        if (r->modulator == m)
            return r;

    return nullptr;
}

/** Takes the record of the modulator out of the list (the caller deletes it after the lock). */
template <class Record>
std::unique_ptr<Record> takeRecord (juce::OwnedArray<Record>& list, const Processor* p)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->modulator == p)
            return std::unique_ptr<Record> (list.removeAndReturn (i));

    // The empty result is a normal case: removeRecordFor tries all three lists, and a modulator
    // has its record in one of them.
    return {};
}
} // namespace

/** A container voice: renders silence; when it ends, so do its stored envelope blocks. */
class ContainerVoice : public ModulationOnlyVoice
{
public:
    using ModulationOnlyVoice::ModulationOnlyVoice;

    void clearVoiceState() override
    {
        ModulationOnlyVoice::clearVoiceState();
        // Only marks the voice; its stored blocks are zeroed at the start of the next block. The
        // cast relies on the owner being this container, as it is for the voices its constructor
        // makes.
        static_cast<GlobalModulatorContainer*> (getOwnerSynth())->markVoiceCleared (getVoiceIndex());
    }
};

GlobalModulatorContainer::GlobalModulatorContainer (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    wireGainAndPitchChains();

    // Mode 3 replaces the chain's factory, so the constrainer comes after it.
    auto* chain = getGainChain();
    chain->setMode (Modulation::GlobalMode, dispatch::DispatchType::dontDispatch);
    modChains[0]->checkForConstantValues = false;
    // This callback is the way envelope output gets into the records; the time-variant and
    // voice-start values are collected by preRenderModulation and preHandleEvent instead.
    modChains[0]->setEnvelopeCallback ([this] (int voiceIndex, Modulator* envelope, float* values, int startSample, int numSamples)
                                       { storeEnvelopeValues (voiceIndex, envelope, values, startSample, numSamples); });

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new ContainerVoice (this));

    addSound (new AllNotesSound());

    disableChain (PitchModulation, true);
    disableChain (EffectChain, true);
    updateParameterSlots();

    chain->setColour (juce::Colour (0xff88a3a8));

    // The factory takes ownership, as setConstrainer does by default. This constrainer accepts
    // every type, so it changes the description and not the list of allowed types.
    if (auto* factory = chain->getFactoryType())
        factory->setConstrainer (new NoGlobalsConstrainer());

    chain->setId ("Global Modulators");
    chain->setTableValueConverter ([] (float) { return juce::String ("Not assigned"); });
    // From here on, modulators added to the chain get their records through processorChanged.
    chain->getHandler()->addListener (this);
}

GlobalModulatorContainer::~GlobalModulatorContainer()
{
    // Unregistering comes first, so that no chain change can reach processorChanged while the
    // records are being torn down.
    if (auto* chain = getGainChain())
        chain->getHandler()->removeListener (this);

    const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);
    timeVariantData.clear();
    envelopeData.clear();
    voiceStartData.clear();
}

//==============================================================================
// Records

GlobalModulatorContainer::TimeVariantData* GlobalModulatorContainer::findTimeVariantData (const Modulator* m) const noexcept
{
    return findRecord (timeVariantData, m);
}

GlobalModulatorContainer::EnvelopeData* GlobalModulatorContainer::findEnvelopeData (const Modulator* m) const noexcept
{
    return findRecord (envelopeData, m);
}

GlobalModulatorContainer::VoiceStartData* GlobalModulatorContainer::findVoiceStartData (const Modulator* m) const noexcept
{
    return findRecord (voiceStartData, m);
}

void GlobalModulatorContainer::processorChanged (Chain::Handler::EventType t, Processor* p)
{
    switch (t)
    {
        case Chain::Handler::ProcessorAdded:   addRecordFor (p); break;
        case Chain::Handler::ProcessorDeleted: removeRecordFor (p); break;
        case Chain::Handler::Cleared:          removeAllRecords(); break;
        default: break;
    }
}

void GlobalModulatorContainer::addRecordFor (Processor* p)
{
    auto* m = dynamic_cast<Modulator*> (p);

    if (m == nullptr)
        return;

    // Buffers are made before the lock: the audio thread waits only for the insertion.
    const int blockSize = juce::jmax (0, preparedBlockSize);

    // The first family that matches decides the list, so a modulator gets one record; a modulator
    // of none of the three families gets none.
    if (dynamic_cast<VoiceStartModulator*> (m) != nullptr)
    {
        auto r = std::make_unique<VoiceStartData>();
        r->modulator = m;
        // A note that has not been played yet reads as 1.0, the same value getVoiceStartValue
        // returns when it finds no record.
        r->noteValues.fill (1.0f);
        const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);

        // If the modulator already has a record, r keeps the new one and deletes it. As r was
        // declared before the lock, that happens after the lock is released.
        if (findVoiceStartData (m) == nullptr)
            voiceStartData.add (r.release());
    }
    else if (dynamic_cast<EnvelopeModulator*> (m) != nullptr)
    {
        auto r = std::make_unique<EnvelopeData>();
        r->modulator = m;
        // One channel per voice. Before the first preparation the block size is 0, so range checks
        // refuse reads and writes until prepareToPlay gives the buffer its length.
        r->values.setSize (maxEnvelopeVoices, blockSize);
        r->values.clear();
        const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);

        if (findEnvelopeData (m) == nullptr)
            envelopeData.add (r.release());
    }
    else if (dynamic_cast<TimeVariantModulator*> (m) != nullptr)
    {
        auto r = std::make_unique<TimeVariantData>();
        r->modulator = m;
        r->values.setSize (1, blockSize);
        r->values.clear();
        const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);

        if (findTimeVariantData (m) == nullptr)
            timeVariantData.add (r.release());
    }
}

void GlobalModulatorContainer::removeRecordFor (Processor* p)
{
    std::unique_ptr<TimeVariantData> tv;
    std::unique_ptr<EnvelopeData> env;
    std::unique_ptr<VoiceStartData> vs;

    {
        // The write lock ends with this scope, before the audio lock is requested. Holding both
        // could deadlock with a render that has the audio lock and waits for dataLock.
        const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);
        tv = takeRecord (timeVariantData, p);
        env = takeRecord (envelopeData, p);
        vs = takeRecord (voiceStartData, p);
    }

    // Freed under the audio lock: a reader in the middle of a block may still hold a pointer.
    const LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, getMainController() != nullptr);
    tv.reset();
    env.reset();
    vs.reset();
}

void GlobalModulatorContainer::removeAllRecords()
{
    juce::OwnedArray<TimeVariantData> tv;
    juce::OwnedArray<EnvelopeData> env;
    juce::OwnedArray<VoiceStartData> vs;

    {
        // Swapping with empty lists keeps the write lock short however many records there are; the
        // deletion follows outside it, as in removeRecordFor.
        const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);
        tv.swapWith (timeVariantData);
        env.swapWith (envelopeData);
        vs.swapWith (voiceStartData);
    }

    const LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, getMainController() != nullptr);
    tv.clear();
    env.clear();
    vs.clear();
}

//==============================================================================
// Rendering

void GlobalModulatorContainer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    if (samplesPerBlock <= 0)
        return;

    const ReadWriteSpinLock::ScopedWriteLock sl (dataLock);

    // Preparing again with the same block size keeps the buffers and the values in them. The
    // voice-start records need no resizing, since they are indexed by note and not by sample.
    if (samplesPerBlock != preparedBlockSize)
    {
        neutralScratch.allocate ((size_t) samplesPerBlock, true);

        for (auto* r : timeVariantData)
        {
            r->values.setSize (1, samplesPerBlock);
            r->values.clear();
            // Makes getTimeVariantValues return null until the next render, so that readers do not
            // take the cleared buffer for real output.
            r->hasValues = false;
        }

        for (auto* r : envelopeData)
        {
            r->values.setSize (maxEnvelopeVoices, samplesPerBlock);
            r->values.clear();
        }

        // Changes under the same lock as the buffers, because preRenderModulation uses it as the
        // limit for both the scratch and the records.
        preparedBlockSize = samplesPerBlock;
    }
}

void GlobalModulatorContainer::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, const QuorEventBuffer& parentEvents)
{
    // Held for the whole block; the helpers below rely on it.
    const ReadWriteSpinLock::ScopedReadLock sl (dataLock);
    // Must come before the render: a voice that ended in the last block may start again in this
    // one, and clearing afterwards would wipe its new envelope values.
    clearEndedVoices();
    ModulatorSynth::renderNextBlock (outputBuffer, parentEvents);
}

void GlobalModulatorContainer::preRenderModulation (int startSample, int numSamples)
{
    // The time-variant modulators render here, once, into their own records; the chain's
    // own monophonic pass would render them a second time.
    if (startSample < 0 || numSamples <= 0 || startSample + numSamples > preparedBlockSize)
        return;

    float* neutral = neutralScratch.get();

    for (auto* r : timeVariantData)
    {
        // The cast is valid because addRecordFor puts only modulators that passed the matching
        // dynamic_cast into this list.
        auto* m = static_cast<TimeVariantModulator*> (r->modulator);

        if (m->isBypassed())
        {
            // A bypassed modulator leaves its old samples in the buffer, so the flag has to tell
            // readers and forwardTimeVariantValues to ignore them.
            r->hasValues = false;
            continue;
        }

        // Refilled for every modulator, so that nothing an earlier render call left in the shared
        // scratch can carry over.
        juce::FloatVectorOperations::fill (neutral + startSample, 1.0f, numSamples);
        m->render (neutral, r->values.getWritePointer (0), startSample, numSamples);
        r->hasValues = true;
    }

    // Passes the index of the last sample just rendered: a start of 64 with 64 samples gives 127.
    // The range check at the top keeps it inside the buffers.
    forwardTimeVariantValues (startSample + numSamples - 1);
}

void GlobalModulatorContainer::forwardTimeVariantValues (int lastSample)
{
    // The atomic flag avoids touching the lock when no time-variant target is registered.
    if (! timeVariantTargets.load())
        return;

    // Only an attempt, so the audio thread does not wait for setModulationTarget; if it fails,
    // this round of values is not sent.
    const ReadWriteSpinLock::ScopedTryReadLock tl (targetLock);

    if (! tl.ok())
        return;

    // One value per block and target: the block's last value.
    for (const auto& t : targets[(size_t) TargetList::TimeVariant])
    {
        // A target whose modulator was deleted gives null here, and findRecord answers null with
        // null, so the entry is skipped.
        auto* r = findTimeVariantData (static_cast<const Modulator*> (t.modulator.get()));

        if (r == nullptr || ! r->hasValues)
            continue;

        if (auto* cable = getCableForTarget (t.data))
            cable->sendValue (nullptr, (double) r->values.getSample (0, lastSample));
    }
}

void GlobalModulatorContainer::storeEnvelopeValues (int voiceIndex, Modulator* envelope, const float* values, int startSample,
                                                    int numSamples) noexcept
{
    auto* r = findEnvelopeData (envelope);

    // Voices at or above maxEnvelopeVoices are not stored, and getEnvelopeValues refuses the same
    // indices, so their readers get null. No lock is taken here; the read lock of renderNextBlock
    // keeps the record in place.
    if (r == nullptr || ! juce::isPositiveAndBelow (voiceIndex, maxEnvelopeVoices) || startSample < 0
        || startSample + numSamples > r->values.getNumSamples())
        return;

    // The same offset applies to both sides: values points to the start of the block, not to
    // startSample.
    juce::FloatVectorOperations::copy (r->values.getWritePointer (voiceIndex, startSample), values + startSample, numSamples);
}

void GlobalModulatorContainer::markVoiceCleared (int voiceIndex) noexcept
{
    if (juce::isPositiveAndBelow (voiceIndex, maxEnvelopeVoices))
        clearedVoices.set ((size_t) voiceIndex);
}

void GlobalModulatorContainer::clearEndedVoices() noexcept
{
    if (clearedVoices.none())
        return;

    // Zeroes the ended voice's channel over its full length in every envelope record, so if voice
    // 3 ended, channel 3 reads 0 until an envelope writes to it again.
    for (int v = 0; v < maxEnvelopeVoices; ++v)
        if (clearedVoices[(size_t) v])
            for (auto* r : envelopeData)
                r->values.clear (v, 0, r->values.getNumSamples());

    clearedVoices.reset();
}

void GlobalModulatorContainer::preHandleEvent (const QuorEvent& e)
{
    ModulatorSynth::preHandleEvent (e);

    if (! e.isNoteOn())
        return;

    // When a writer holds the lock, this note-on stores and forwards nothing, and the note keeps
    // the value it had before.
    const ReadWriteSpinLock::ScopedTryReadLock sl (dataLock);

    if (! sl.ok())
        return;

    const int note = e.getNoteNumber();

    // A value of -1.0 means that the modulator has nothing to report, so the note's stored value
    // stays.
    if (juce::isPositiveAndBelow (note, numNoteNumbers))
        for (auto* r : voiceStartData)
            if (const float v = static_cast<VoiceStartModulator*> (r->modulator)->getUnsavedValue(); v != -1.0f)
                r->noteValues[(size_t) note] = v;

    // Called while the read lock is still held, because the loop there walks voiceStartData
    // without locking it.
    forwardVoiceStartValues();
}

void GlobalModulatorContainer::forwardVoiceStartValues()
{
    if (! voiceStartCallback.load())
        return;

    const ReadWriteSpinLock::ScopedTryReadLock tl (targetLock);

    if (! tl.ok())
        return;

    const auto& list = targets[(size_t) TargetList::VoiceStart];

    // Each modulator sends to the first of its targets that yields a cable; targets without one
    // are passed over.
    for (auto* r : voiceStartData)
    {
        for (const auto& t : list)
        {
            if (t.modulator.get() != r->modulator)
                continue;

            if (auto* cable = getCableForTarget (t.data))
            {
                cable->sendValue (nullptr, (double) static_cast<VoiceStartModulator*> (r->modulator)->getUnsavedValue());
                break;
            }
        }
    }
}

//==============================================================================
// Reading the mirrored output

float GlobalModulatorContainer::getVoiceStartValue (const Modulator* source, int noteNumber) const noexcept
{
    if (! juce::isPositiveAndBelow (noteNumber, numNoteNumbers))
        return 1.0f;

    // Gives the neutral 1.0 instead of waiting when the records are being changed.
    const ReadWriteSpinLock::ScopedTryReadLock sl (dataLock);

    if (! sl.ok())
        return 1.0f;

    auto* r = findVoiceStartData (source);

    if (r == nullptr)
        return 1.0f;

    // A value still pending in the modulator wins over the stored one: with 0.4 stored for note 60
    // and 0.8 pending the result is 0.8, and with -1.0 pending it is 0.4.
    const float pending = static_cast<const VoiceStartModulator*> (r->modulator)->getUnsavedValue();
    return pending != -1.0f ? pending : r->noteValues[(size_t) noteNumber];
}

namespace
{
bool rangeFits (int startSample, int numSamples, int size) noexcept
{
    // With a size of 512, start 256 and 256 samples fit, while 257 samples do not; an empty range
    // is refused as well.
    return startSample >= 0 && numSamples > 0 && startSample + numSamples <= size;
}
} // namespace

const float* GlobalModulatorContainer::getTimeVariantValues (const Modulator* source, int startSample, int numSamples) const noexcept
{
    // Takes no lock, so the caller must hold the read side of dataLock for as long as it uses the
    // pointer; a resize or removal would invalidate it. Element 0 of the result is the sample at
    // startSample.
    auto* r = findTimeVariantData (source);

    if (r == nullptr || ! r->hasValues || ! rangeFits (startSample, numSamples, r->values.getNumSamples()))
        return nullptr;

    return r->values.getReadPointer (0, startSample);
}

const float* GlobalModulatorContainer::getEnvelopeValues (const Modulator* source, int startSample, int numSamples, int voiceIndex) const noexcept
{
    // The locking rule of getTimeVariantValues applies here too. There is no hasValues flag: a
    // voice without envelope output yet reads the zeros its channel was cleared to, not null.
    auto* r = findEnvelopeData (source);

    if (r == nullptr || ! juce::isPositiveAndBelow (voiceIndex, maxEnvelopeVoices)
        || ! rangeFits (startSample, numSamples, r->values.getNumSamples()))
        return nullptr;

    return r->values.getReadPointer (voiceIndex, startSample);
}

//==============================================================================
// Modulation targets

void GlobalModulatorContainer::setModulationTarget (Modulator* modulator, const juce::var& targetData, bool add)
{
    const ModulationTarget entry { modulator, targetData };
    const ReadWriteSpinLock::ScopedWriteLock sl (targetLock);

    if (add)
    {
        // The default: a modulator that is neither a voice-start nor an envelope modulator goes
        // into this list.
        auto list = TargetList::TimeVariant;

        if (dynamic_cast<VoiceStartModulator*> (modulator) != nullptr)
            list = TargetList::VoiceStart;
        else if (dynamic_cast<EnvelopeModulator*> (modulator) != nullptr)
            list = TargetList::Envelope;

        getTargets (list).addIfNotAlreadyThere (entry);
    }
    else
    {
        // Removal searches every list, so it does not depend on working out the modulator's family
        // again.
        for (auto& l : targets)
            l.removeAllInstancesOf (entry);
    }

    // Updated under the write lock, so the flags agree with the lists when it is released. The
    // envelope list has no flag, as no forwarding function here reads it.
    voiceStartCallback.store (! targets[(size_t) TargetList::VoiceStart].isEmpty());
    timeVariantTargets.store (! targets[(size_t) TargetList::TimeVariant].isEmpty());
}

int GlobalModulatorContainer::getNumModulationTargets (TargetList list) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (targetLock);
    return targets[(size_t) list].size();
}

GlobalModulatorContainer::ModulationTarget GlobalModulatorContainer::getModulationTarget (TargetList list, int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (targetLock);
    // Returned by value, so the entry stays usable after the lock is gone; an index outside the
    // list gives a default-constructed entry.
    return targets[(size_t) list][index];
}

//==============================================================================
// Parameter connections

void GlobalModulatorContainer::addParameterConnection (Processor* source, const juce::Array<ParameterTarget>& connectionTargets)
{
    if (source == nullptr || connectionTargets.isEmpty())
        return;

    const juce::ScopedLock sl (connectionLock);
    parameterConnections.add ({ source, connectionTargets });
}

void GlobalModulatorContainer::removeParameterConnection (Processor* source)
{
    const juce::ScopedLock sl (connectionLock);
    // Drops every entry of the source, however many calls added them.
    parameterConnections.removeIf ([source] (const ParameterConnection& c) { return c.source.get() == source; });
}

Processor* GlobalModulatorContainer::getSourceForParameter (const Processor* processor, int attributeIndex) const
{
    // Without this test, null would match a target whose processor has been deleted, since its
    // reference also reads null.
    if (processor == nullptr)
        return nullptr;

    const juce::ScopedLock sl (connectionLock);

    // If several sources drive the same parameter, the one added first is returned.
    for (const auto& c : parameterConnections)
        for (const auto& t : c.targets)
            if (t.processor.get() == processor && t.attributeIndex == attributeIndex)
                return c.source.get();

    return nullptr;
}

nodeflow::routing::GlobalRoutingManager::Cable* GlobalModulatorContainer::getCableForTarget (const juce::var& data) noexcept
{
    auto* object = data.getObject();

    // The target data holds either a cable or an object that can supply one. Data without an
    // object gives null in both casts, so the function returns null and the callers skip that
    // target.
    if (auto* cable = dynamic_cast<Cable*> (object))
        return cable;

    if (auto* source = dynamic_cast<CableSource*> (object))
        return source->getCableForModulationTarget();

    return nullptr;
}

} // namespace quor
