// The sampler's face towards the scripting API (ScriptableSampler): sounds as counted
// references, selections, the hand-over of work and the sample-map operations.
#include "modules/sampler/ModulatorSampler.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "modules/sampler/SampleMetadata.h"
#include "modules/sampler/SfzImporter.h"
#include "modules/sampler/SoundPatternSelection.h"

namespace quor
{

namespace
{
ModulatorSampler::SamplerFunction forSampler (const ScriptableSampler::SamplerFunction& f)
{
    return [f] (ModulatorSampler& s) { return f (s); };
}
} // namespace

juce::Array<ScriptableSampler::SoundPtr> ModulatorSampler::getSoundsForScript() const
{
    juce::Array<SoundPtr> sounds;

    forEachSound ([&sounds] (ModulatorSamplerSound& s) {
        sounds.add (&s);
        return true;
    });

    return sounds;
}

void ModulatorSampler::selectSounds (const juce::String& pattern, juce::Array<SoundPtr>& selection)
{
    SampleSelection set;

    for (auto& s : selection)
        if (auto* sound = dynamic_cast<ModulatorSamplerSound*> (s.get()))
            set.addToSelection (sound);

    selectSoundsByPattern (pattern, *this, set);

    selection.clearQuick();

    for (auto& s : set)
        selection.add (s.get());
}

bool ModulatorSampler::isNoteNumberMapped (int noteNumber) const
{
    return anySoundMatches ([noteNumber] (ModulatorSamplerSound& s) { return s.appliesToNote (noteNumber); });
}

ScriptableSampler::SoundPtr ModulatorSampler::duplicateSound (const SoundPtr& sound)
{
    auto* original = dynamic_cast<ModulatorSamplerSound*> (sound.get());

    if (original == nullptr || sampleMap == nullptr)
        return {};

    // While set, adding the entry makes the new sound at once, on this thread.
    const bool wasSync = sampleMap->isSyncEditMode();
    sampleMap->setSyncEditMode (true);

    SoundPtr added;

    {
        // The sample lock and then the write side, as every change of the list takes them:
        // the new entry makes its sound at once, on this thread.
        const SoundListWrite write (*this);
        auto* undo = getMainController()->getControlUndoManager();
        undo->beginNewTransaction(); // each copy is one undoable step
        sampleMap->getValueTree().addChild (original->getData().createCopy(), -1, undo);
        refreshPreloadSizes();

        if (getNumSounds() > 0)
            added = dynamic_cast<ModulatorSamplerSound*> (getSound (getNumSounds() - 1).get());
    }

    sampleMap->setSyncEditMode (wasSync);
    return added;
}

void ModulatorSampler::killAllVoicesAndCall (const ScriptableSampler::SamplerFunction& f)
{
    callOnLoadingThread (forSampler (f), true);
}

void ModulatorSampler::callAsyncIfJobsPending (const ScriptableSampler::SamplerFunction& f)
{
    if (getMainController()->getSampleManager().hasPendingFunction (this))
        callOnLoadingThread (forSampler (f), true);
    else
        f (*this);
}

void ModulatorSampler::loadUnsavedSampleMap (const juce::ValueTree& sampleMapTree)
{
    sampleMap->loadUnsavedValueTree (sampleMapTree);
}

void ModulatorSampler::clearSampleMap()
{
    sampleMap->clear (juce::sendNotificationAsync);
}

juce::String ModulatorSampler::getCurrentSampleMapId() const
{
    return sampleMap->getId().toString();
}

PoolReference ModulatorSampler::getCurrentSampleMapReference() const
{
    return sampleMap->getReference();
}

juce::ValueTree ModulatorSampler::copySampleMapTree() const
{
    // A load holds the write side for its whole run: the copy is of one map, whole. The audio
    // thread tries once (and copies nothing when a load runs); other threads wait.
    const SoundReadHold hold (*this);
    return hold.ok() ? sampleMap->getValueTree().createCopy() : juce::ValueTree();
}

juce::ValueTree ModulatorSampler::parseSampleFile (const juce::File& audioFile)
{
    return sample_metadata::parseSampleFile (*getMainController(), audioFile.getFullPathName());
}

juce::ValueTree ModulatorSampler::importSfzFile (const juce::File& sfzFile, juce::String& errorMessage)
{
    try
    {
        return SfzImporter (sfzFile).importSfzFile();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        errorMessage = e.getErrorMessage();
    }

    return {};
}

StreamingHelpers::SharedReleaseStartOptions::Ptr ModulatorSampler::getReleaseStartOptions() const
{
    return sampleMap->getReleaseStartOptions();
}

void ModulatorSampler::addSampleMapListener (SampleMapListener* l)
{
    sampleMap->addListener (l);
}

void ModulatorSampler::removeSampleMapListener (SampleMapListener* l)
{
    sampleMap->removeListener (l);
}

void ModulatorSampler::refreshInterface()
{
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
    sampleMap->getSoundPool().SafeChangeBroadcaster::sendChangeMessage();
}

juce::String ModulatorSampler::getMicPositionName (int channelIndex) const
{
    return juce::isPositiveAndBelow (channelIndex, maxNumChannels) ? channelData[(size_t) channelIndex].suffix : juce::String();
}

bool ModulatorSampler::isMicPositionEnabled (int channelIndex) const noexcept
{
    return juce::isPositiveAndBelow (channelIndex, maxNumChannels) && channelData[(size_t) channelIndex].enabled;
}

} // namespace quor
