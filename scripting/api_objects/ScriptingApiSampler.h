#pragma once

#include "core/processors/ScriptableSampler.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{
class Processor;
class RoundRobinGroups;
}

namespace quor::ScriptingApi
{

/** "Sampler": a script's handle on one sampler module: its round-robin groups, its sounds
    and their properties (by the index of getSamplePropertyIds), its microphone positions,
    its sample maps, its attributes and its time-stretch and release-start options. Its 24
    sample-property constants (FileName = 1 ... NumQuarters = 24) are registered always.

    Bound to a module that is a ScriptableSampler (the streaming sampler) every method works
    on it; bound to nothing, or once the module is gone, every method returns its fallback
    and sends its soft error. Work that replaces sounds (map loads, clears, SFZ imports,
    purging a selection) goes to the sampler's loading thread with the audio faded out and
    holds only copies; the methods return before it runs.

    Threads: the thread of the calling script: the scripting thread, or the audio thread in
    a MIDI callback (the group methods and the property reads allocate nothing there, and
    report through soft errors). The script selection belongs to that thread.
*/
class Sampler : public ConstScriptingObject
{
public:
    Sampler (ProcessorWithScriptingContent* owner, Processor* samplerModule);
    ~Sampler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Sampler"); return id; }

    bool targetWasDeleted() const override { return sampler.get() == nullptr; }
    bool targetExists() const override { return sampler.get() != nullptr; }

    /** The 25 sample property ids by index: "ID", "FileName", "Root", ... "NumQuarters". */
    static const juce::Array<juce::Identifier>& getSamplePropertyIds();

    /** The id at the index; the empty identifier outside 0..24. */
    static juce::Identifier getSamplePropertyId (int index);

    /** The most samples a JSON sample list may hold. */
    static constexpr int maxJsonSamples = 131072;

    /** The groups of the bound sampler; null without one (or once it is gone). */
    RoundRobinGroups* getRoundRobinGroups() const;

    /** The bound sampler; null without one (or once it is gone). */
    ScriptableSampler* getSampler() const;

    //==============================================================================
    // Groups and round robin
    void enableRoundRobin (bool shouldUseRoundRobin);
    void setActiveGroup (int activeGroupIndex);
    int getActiveRRGroup() const;
    void setActiveGroupForEventId (int eventId, int activeGroupIndex);
    int getActiveRRGroupForEventId (int eventId);
    void setMultiGroupIndexForEventId (int eventId, juce::var groupIndex, bool enabled);
    void setRRGroupVolume (int groupIndex, int gainInDecibels);
    void setMultiGroupIndex (juce::var groupIndex, bool enabled);
    int getRRGroupsForMessage (int noteNumber, int velocity);
    void refreshRRMap();
    void setSortByRRGroup (bool shouldSort);

    //==============================================================================
    // Selections and sound properties
    void selectSounds (juce::String regex);
    int getNumSelectedSounds();
    void setSoundPropertyForSelection (int propertyIndex, juce::var newValue);
    void setSoundPropertyForAllSamples (int propertyIndex, juce::var newValue);
    juce::var getSoundProperty (int propertyIndex, int soundIndex);
    void setSoundProperty (int soundIndex, int propertyIndex, juce::var newValue);
    juce::var loadSampleForAnalysis (int indexInSelection);
    juce::var createSelection (juce::String regex);
    juce::var createSelectionFromIndexes (juce::var indexData);
    juce::var createSelectionWithFilter (juce::var filterFunction);
    juce::var createListFromGUISelection();
    juce::var createListFromScriptSelection();
    void setGUISelection (juce::var sampleList, bool addToSelection);

    //==============================================================================
    // Purging and microphone positions
    void purgeMicPosition (juce::String micName, bool shouldBePurged);
    void purgeSampleSelection (juce::var selection);
    juce::String getMicPositionName (int channelIndex);
    int getNumMicPositions();
    bool isMicPositionPurged (int micIndex);

    //==============================================================================
    // The module
    void refreshInterface();
    int getNumAttributes();
    juce::var getAttribute (int index);
    juce::String getAttributeId (int index);
    int getAttributeIndex (juce::String id);
    void setAttribute (int index, juce::var newValue);
    bool isNoteNumberMapped (int noteNumber);
    void setUseStaticMatrix (bool shouldUseStaticMatrix);

    //==============================================================================
    // Sample maps and import
    void loadSampleMap (juce::String fileName);
    juce::String getCurrentSampleMapId();
    juce::var getSampleMapList();
    juce::var loadSfzFile (juce::var sfzFile);
    bool saveCurrentSampleMap (juce::String relativePathWithoutXml);
    juce::var parseSampleFile (juce::var sampleFile);
    juce::var importSamples (juce::var fileNameList, bool skipExistingSamples);
    bool clearSampleMap();
    void loadSampleMapFromJSON (juce::var jsonSampleMap);
    void loadSampleMapFromBase64 (juce::String b64);
    juce::String getSampleMapAsBase64();
    juce::String getAudioWaveformContentAsBase64 (juce::var presetObj);

    //==============================================================================
    // Time stretching and release start
    void setTimestretchRatio (double newRatio);
    void setTimestretchOptions (juce::var newOptions);
    juce::var getTimestretchOptions();
    juce::var getReleaseStartOptions();
    void setReleaseStartOptions (juce::var newOptions);

    //==============================================================================
    /** The "samplemap" tree of a JSON sample list ("ID" "CustomJSON"); invalid for a value
        that is not an array. */
    static juce::ValueTree convertJsonToSampleMap (const juce::var& jsonSampleMap);

    /** JUCE's memory-block Base64 text of the map: its binary value tree in one zstd frame
        (level 19, no dictionary). */
    static juce::String compressSampleMap (const juce::ValueTree& sampleMap);

    /** The map of such a text; the reason it does not decode or expand otherwise. */
    static juce::Result expandSampleMap (const juce::String& b64, juce::ValueTree& result);

    /** Every method's place in the table of names and no-sampler texts. */
    enum class Method;

private:
    using SoundPtr = juce::SynthesiserSound::Ptr;

    /** The bound sampler, or null after the method's no-sampler soft error. */
    ScriptableSampler* samplerOrReport (Method m) const;
    void reportNoSampler (Method m) const;

    juce::var createSampleObject (const SoundPtr& sound) const;
    juce::var createSampleObjects (const juce::Array<SoundPtr>& sounds) const;

    /** The sound at the index of the script selection; null with "no sound with index N". */
    SoundPtr getSelectedSound (int soundIndex, bool reportMissing) const;

    /** Whether the file names stay below the project's sample folder; reported otherwise. */
    bool samplesStayInSampleFolder (const juce::ValueTree& sampleMap) const;

    void setMultiGroupIndexValue (int eventId, const juce::var& groupIndex, bool enabled);

    juce::WeakReference<Processor> sampler;
    RoundRobinGroups* groups = nullptr; // valid while sampler is alive
    juce::WeakReference<ScriptableSampler> scriptable; // gone as soon as the sampler's destruction starts
    juce::Array<SoundPtr> scriptSelection;  // the calling script's thread
};

} // namespace quor::ScriptingApi
