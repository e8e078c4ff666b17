#pragma once

#include "compression/pools/PoolReference.h"
#include "core/processors/ModulatorSynthSound.h"
#include "streaming/sound/StreamingHelpers.h"
#include "tools/sampler_options/TimestretchOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>

namespace quor
{

class StreamingSamplerSound;

/** What a script's reference to one mapped sample ("Sample") needs of the sample: its
    properties by identifier and its microphone positions. The sampler's sound (a higher
    area) implements this; scripts hold the sound through its counted SynthesiserSound.

    Thread contract: the calling script's thread. Property reads are lock- and
    allocation-free; writes go into the sound's tree (the sample map applies them), and
    the readers and positions are read while the audio runs.
*/
class ScriptableSamplerSound
{
public:
    virtual ~ScriptableSamplerSound() = default;

    /** The property (its default when absent); an unknown or empty identifier gives 0. */
    virtual juce::var getSampleProperty (const juce::Identifier& id) const = 0;

    /** Clamps the value to the property's range and stores it (undoable when asked). */
    virtual void setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo) = 0;

    /** The allowed values: getStart() the lowest, getEnd() the highest. */
    virtual juce::Range<int> getPropertyRange (const juce::Identifier& id) const = 0;
    virtual juce::String getPropertyAsString (const juce::Identifier& id) const = 0;

    virtual int getNumMultiMicSamples() const noexcept = 0;
    virtual StreamingSamplerSound* getReferenceToSound (int micIndex) const noexcept = 0;

    /** A new reader of the position's audio (its monolith section or its file), or none. */
    virtual std::unique_ptr<juce::AudioFormatReader> createAudioReader (int micIndex) const = 0;

    virtual void setPurged (bool shouldBePurged) = 0;
};

/** What the scripting API (the "Sampler" object, "Sample" references and the broadcaster's
    sample-map source) needs of a sampler module, which lives in a higher area and
    implements this beside RoundRobinGroups.

    Sounds are handed out as counted references (SoundPtr): a script may keep one after the
    sampler dropped it. Work that replaces or rebuilds sounds goes through killAllVoicesAndCall
    (the sample-loading thread, with the audio faded out); work that changes sounds in place
    through callAsyncIfJobsPending.

    Thread contract: the calling script's thread (the scripting thread, or the audio thread
    for a MIDI callback). The group setters are atomic stores, safe while voices start; the
    sound walks take the sampler's sound lock for reading; map loads run on the loading thread.
*/
class ScriptableSampler
{
public:
    using SoundPtr = juce::SynthesiserSound::Ptr;
    using SamplerFunction = std::function<bool (ScriptableSampler&)>;

    /** Told on the message thread what happens to the sampler's sample map. */
    class SampleMapListener
    {
    public:
        virtual ~SampleMapListener() = default;

        /** A new map was loaded (its reference), or the map told about a change without one
            (an empty reference). */
        virtual void sampleMapWasChanged (const PoolReference& newMap) = 0;
        virtual void samplePropertyWasChanged (ModulatorSynthSound*, const juce::Identifier&, const juce::var&) {}
        virtual void sampleAmountChanged() {}
        virtual void sampleMapCleared() {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapListener)
    };

    virtual ~ScriptableSampler() = default;

    /** The sound's scripting face (null for a sound of another kind). */
    static ScriptableSamplerSound* asScriptable (const SoundPtr& s) noexcept { return dynamic_cast<ScriptableSamplerSound*> (s.get()); }

    //==============================================================================
    // Round-robin groups (beyond RoundRobinGroups)

    virtual bool setActiveGroupForEventId (int eventId, int group) = 0;
    virtual int getActiveRRGroupForEventId (int eventId) const noexcept = 0;
    virtual bool setMultiGroupIndexForEventId (int eventId, int group, bool enabled) = 0;

    /** Groups 0..63 on where values[i] is not -1; the count of active groups is count. */
    virtual bool setMultiGroupIndexArray (const std::array<int, 128>& values, int count, int eventId) = 0;

    /** Decibels (at or below -100: silence); group -1 is the active group. */
    virtual void setRRGroupVolume (int group, float gainDecibels) noexcept = 0;
    virtual int getRRGroupsForMessage (int noteNumber, int velocity) const noexcept = 0;
    virtual void refreshRRMap() = 0;
    virtual void setSortByRRGroup (bool shouldSort) = 0;

    //==============================================================================
    // Sounds

    /** The sounds in the sampler's order, collected under the sound lock. */
    virtual juce::Array<SoundPtr> getSoundsForScript() const = 0;

    /** Updates the selection by a file-name pattern ("add:", "sub:", "&"-joined pieces). */
    virtual void selectSounds (const juce::String& pattern, juce::Array<SoundPtr>& selection) = 0;

    virtual bool isNoteNumberMapped (int noteNumber) const = 0;

    /** Appends a copy of the sound's tree to the map (undoable, at once, under the sample
        lock), refreshes the preloads and returns the sampler's last sound. The caller holds
        the audio suspended. */
    virtual SoundPtr duplicateSound (const SoundPtr& sound) = 0;

    //==============================================================================
    // Work hand-over

    /** On the sample-loading thread with the audio faded out, or at once when the caller is
        that thread (holding the sample lock) or the sampler does not run in the engine. */
    virtual void killAllVoicesAndCall (const SamplerFunction& f) = 0;

    /** As killAllVoicesAndCall while sample-loading work for the sampler is pending, else at
        once on the calling thread. */
    virtual void callAsyncIfJobsPending (const SamplerFunction& f) = 0;

    //==============================================================================
    // Sample maps (loads and clears on the loading thread, through the hand-over)

    virtual void loadSampleMap (const PoolReference& reference) = 0;

    /** Loads the current sample map again on the sample-loading thread with the audio
        faded out (at once when already there and silent): from its file, or, for a map
        without one (JSON, Base64, an unsaved tree), from the tree it holds. A reload whose
        preloads would pass the sound pool's memory limit under its sharing rule is refused
        with a console line, and the loaded sounds stay. False when there was nothing to
        reload or it was refused. */
    virtual bool reloadSampleMap() = 0;

    /** Marks the loads asked for so far as superseded by a newer one (any thread): the late
        errors of a superseded load are still logged but no longer replace a newer overlay
        message, such as the missing-sample report made before a reload. Only the preloads
        such a load makes itself, on the thread that runs it, are quietened: another thread's
        preload at the same time still reports its errors. */
    virtual void supersedeLoads() = 0;
    virtual void loadUnsavedSampleMap (const juce::ValueTree& sampleMapTree) = 0;
    virtual void clearSampleMap() = 0;

    /** The number of sounds as the last whole change of the sound list left it (any thread,
        never waits): a load in progress shows the count before it, never a part of its map. */
    virtual int getPublishedSoundCount() const noexcept = 0;
    virtual juce::String getCurrentSampleMapId() const = 0;
    virtual PoolReference getCurrentSampleMapReference() const = 0;

    /** A deep copy of the current map's tree (unsaved changes included), taken under the
        sound lock so a load cannot change it meanwhile. */
    virtual juce::ValueTree copySampleMapTree() const = 0;

    /** The "sample" tree of an audio file's metadata (invalid when it cannot be read). */
    virtual juce::ValueTree parseSampleFile (const juce::File& audioFile) = 0;

    /** The "samplemap" tree of an SFZ file; an invalid tree and the importer's text
        ("Line N: ...") when it fails. */
    virtual juce::ValueTree importSfzFile (const juce::File& sfzFile, juce::String& errorMessage) = 0;

    virtual void refreshPreloadSizes() = 0;
    virtual void reallocateVoiceBuffers (bool calledFromPurgeJob) = 0;

    virtual StreamingHelpers::SharedReleaseStartOptions::Ptr getReleaseStartOptions() const = 0;
    virtual void setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options) = 0;

    virtual void addSampleMapListener (SampleMapListener* l) = 0;
    virtual void removeSampleMapListener (SampleMapListener* l) = 0;

    /** Editors and map displays redraw (asynchronously). */
    virtual void refreshInterface() = 0;

    //==============================================================================
    // Microphone positions

    virtual int getNumMicPositions() const noexcept = 0;
    virtual juce::String getMicPositionName (int channelIndex) const = 0;
    virtual bool isMicPositionEnabled (int channelIndex) const noexcept = 0;
    virtual void purgeMicPosition (int channelIndex, bool shouldBePurged) = 0;
    virtual bool isUsingStaticMatrix() const noexcept = 0;
    virtual void setUseStaticMatrix (bool shouldUseStaticMatrix) = 0;

    //==============================================================================
    // Time stretching

    virtual void setTimestretchRatio (double ratio) noexcept = 0;
    virtual void setTimestretchOptions (const TimestretchOptions& options) = 0;
    virtual TimestretchOptions getTimestretchOptions() const = 0;

    // Cleared by the sampler first thing in its destructor: whatever holds a weak reference
    // (a broadcaster's sample-map listener) lets go of a sampler that is being destroyed.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptableSampler)
};

} // namespace quor
