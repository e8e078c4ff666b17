#pragma once

#include "compression/pools/SharedPoolBase.h"
#include "tools/text/ParserTextCheck.h"
#include "core/main_controller/Dispatchable.h"
#include "core/processors/ScriptableSampler.h"
#include "streaming/pool/ModulatorSamplerSoundPool.h"
#include "streaming/sound/StreamingHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace quor
{

class ModulatorSampler;
class ModulatorSamplerSound;
class MainController;

/** The "samplemap" tree of one sampler and the sounds built from it: one sampler sound per
    child of the root. Loads maps from the sample-map pool or from a tree, keeps the sounds in
    step with every edit of the tree, applies the map-wide crossfade gamma and release-start
    options, and tells its listeners about changes in batches on the message thread.

    Monolith maps (SaveMode 2) play sections of the map's monolith files, found in the
    project's "Samples" folder and shared through the sound pool (VorcMonolithInfo). A
    monolith that cannot be opened is reported (overlay 12 with its text) and its map loads
    no sounds.

    Thread contract:
    - load, loadUnsavedValueTree, parseValueTree and clear run on the loading thread (or the
      message thread before audio runs) under the write side of the sampler's sound lock.
    - Tree edits from any thread become sound changes on the loading thread while the audio
      is silent (the kill-state handler), or at once in sync-edit mode.
    - Listeners are called on the message thread; the listener list has its own lock, the
      notifier's pending changes and flags the notifier's lock.
*/
class SampleMap : public Dispatchable,
                  public juce::ValueTree::Listener,
                  public PoolBase::Listener
{
public:
    /** Told on the message thread about new maps, property changes of the sounds (the sound
        is the map's ModulatorSamplerSound), sample counts and clears. */
    using Listener = ScriptableSampler::SampleMapListener;

    /** Set by any property change, child addition or removal anywhere in the watched tree. */
    class ChangeWatcher : public juce::ValueTree::Listener
    {
    public:
        explicit ChangeWatcher (juce::ValueTree t) : tree (t) { tree.addListener (this); }
        ~ChangeWatcher() override { tree.removeListener (this); }

        bool isChanged() const noexcept { return changed; }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed = true; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed = true; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed = true; }

    private:
        juce::ValueTree tree;
        bool changed = false;
    };

    /** Batches property changes: other properties are applied at once and delivered per
        sound; the streaming ("audio data") properties are collected per id for 30 ms and
        applied on the loading thread while the audio is silent. */
    class Notifier : private juce::Timer
    {
    public:
        explicit Notifier (SampleMap& parent);
        ~Notifier() override;

        void addPropertyChange (int soundIndex, const juce::Identifier& id, const juce::var& newValue);
        void triggerAsyncUpdate();
        void handleAsyncUpdate();

        void setMapWasChanged();
        void setSamplesWereChanged();

        /** The collector's entries (tests read how changes were batched). */
        int getNumCollectedEntries() const;
        int getNumCollectedSounds (int entryIndex) const;

        /** Stops or restarts the collector's timer (interface suspension). */
        void suspend (bool shouldBeSuspended);

        /** While held (a map load runs) nothing is delivered; the load's end delivers what
            it changed at once: the new map, without the sample counts on the way. */
        void holdDeliveries (bool shouldHold) noexcept { held.store (shouldHold); }

    private:
        struct CollectedChange
        {
            juce::Identifier id;
            juce::Array<juce::WeakReference<ModulatorSamplerSound>> sounds;
            juce::Array<juce::var> values;
        };

        struct PendingChange
        {
            int soundIndex;
            juce::NamedValueSet values;
        };

        void timerCallback() override;
        void deliverCollected();

        SampleMap& parent;
        mutable juce::CriticalSection lock, collectorLock;
        juce::Array<PendingChange> pending;
        juce::Array<CollectedChange> collected;
        std::atomic<bool> asyncUpdatePending { false };
        bool mapWasChanged = false, samplesWereChanged = false;
        bool suspended = false;
        std::atomic<bool> held { false };
    };

    explicit SampleMap (ModulatorSampler& owner);
    ~SampleMap() override;

    //==============================================================================
    // Loading

    /** Loads a map from the sample-map pool (the project's, when the sampler's controller
        has resource pools). */
    void load (const PoolReference& reference);

    /** Loads a tree that does not come from the pool. */
    void loadUnsavedValueTree (const juce::ValueTree& tree);

    void parseValueTree (const juce::ValueTree& tree);

    void clear (juce::NotificationType n);

    /** The bytes a load may still take: the sound pool's held bytes (its getMemoryUsage
        count, with the objects of the map's sounds counted in before they are made) against
        the pool's memory limit. */
    struct MemoryBudget
    {
        juce::int64 used = 0, limit = 0;
    };

    /** Creates and adds the sound of one child of the root. Throws "Can't find monolith" for
        a monolith map whose monolith is not open, and the refusal text when the sound's
        preloads would take the pool past its memory limit (counted in the budget, or against
        the pool's held bytes without one); a refused sound is not added. */
    void addSound (juce::ValueTree& sampleTree, MemoryBudget* budget = nullptr);

    /** "the sample map X needs more preload memory than the limit of N MB ..." */
    juce::String getMemoryRefusalText (juce::int64 needed, const MemoryBudget& budget, int sampleIndex) const;

    /** The fixed bytes the sounds of the map's entries will hold (the sampler sounds, and
        one stream per microphone position, or per file where the pool shares sounds),
        counted from the map's data before any sound is made. */
    juce::int64 getObjectBytesOfEntries() const;

    /** "The sample map X was not loaded: its sounds need more memory than the limit of N MB ..." */
    juce::String getObjectRefusalText (juce::int64 needed, const MemoryBudget& budget) const;

    //==============================================================================
    // State

    juce::ValueTree getValueTree() const { return data; }
    /** Any thread: the loading thread replaces the map while the message thread reads. */
    PoolReference getReference() const;
    bool hasUnsavedChanges() const noexcept { return changeWatcher != nullptr && changeWatcher->isChanged(); }
    bool isMonolith() const { return (int) data.getProperty ("SaveMode", 0) == 2; }
    juce::Identifier getId() const noexcept { return sampleMapId; }
    float getCrossfadeGamma() const { return (float) parser_text::toDouble (data.getProperty ("CrossfadeGamma", 1.0)); }
    juce::String getMonolithID() const;

    StreamingHelpers::SharedReleaseStartOptions::Ptr getReleaseStartOptions() const { return releaseStartOptions; }
    void setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options) { releaseStartOptions = options; }

    /** The monolith of a monolith map once it was opened (none otherwise). */
    VorcMonolithInfo::Ptr getCurrentMonolith() const { return currentMonolith; }

    ModulatorSamplerSoundPool& getSoundPool() const;
    ModulatorSampler& getSampler() const noexcept { return sampler; }
    int getNumRRGroups() const;
    ModulatorSamplerSound* getSound (int index) const;

    Notifier& getNotifier() noexcept { return notifier; }

    void setSyncEditMode (bool shouldBeSync) noexcept { syncEditMode = shouldBeSync; }
    bool isSyncEditMode() const noexcept { return syncEditMode; }

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** The first missing sample of a map tree: its full path, or its reference text for an
        absolute path (logged and shown as an overlay, never a modal window); empty when none
        is missing. "Sample Root folder does not exist" without a sample folder. */
    static juce::String checkSampleReferences (MainController& mc, const juce::ValueTree& sampleMapTree,
                                               const juce::File& sampleFolder, const juce::Array<juce::File>& existingFiles);

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void onEntryReloaded (PoolBase*, PoolReference reference) override;

    void sendSamplesChangedMessage();

    /** Sends the samples-changed message that a change of the sound list held back until the
        count it carries was published (the end of the outermost SoundListWrite calls it). */
    void sendHeldSamplesChangedMessage();
    void sendSampleMapChangedMessage (juce::NotificationType n);

private:
    friend class Notifier;

    /** Thrown by addSound with a budget when the sound does not fit. */
    struct MemoryRefusal
    {
        juce::String text;
    };

    void setNewValueTree (const juce::ValueTree& tree);

    /** "The sample map X was not loaded: its <what> need more memory than the limit of N MB". */
    juce::String getRefusalStart (const juce::String& what, const MemoryBudget& budget) const;

    /** A map refused for memory: the console line, the log and the overlay (12). */
    void reportMemoryRefusal (const juce::String& text);

    /** Finds or opens the monolith of a monolith map; a failure is posted (overlay 12), all
        sounds are deleted and false is returned. */
    bool loadMonolithData();

    /** Lets go of the current monolith; the pool drops it when nothing else holds it. */
    void releaseMonolith();
    void updateCrossfades();
    void applyMicPositions();
    void callListeners (const std::function<void (Listener&)>& f);
    void setSampleMapData (SampleMapPool::ManagedPtr newData);

    bool delayNotifications = false;
    bool notificationPending = false;
    bool syncEditMode = false;

    std::unique_ptr<ChangeWatcher> changeWatcher;
    Notifier notifier { *this };
    SampleMapPool::ManagedPtr sampleMapData;
    // A copy of sampleMapData's reference for readers on other threads than the loading one.
    mutable juce::SpinLock referenceLock;
    PoolReference currentReference;
    StreamingHelpers::SharedReleaseStartOptions::Ptr releaseStartOptions;
    juce::ValueTree data { "samplemap" };
    ModulatorSampler& sampler;
    juce::WeakReference<SampleMapPool> currentPool;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::Identifier sampleMapId;
    VorcMonolithInfo::Ptr currentMonolith;
    float lastGamma = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMap)
    JUCE_DECLARE_NON_COPYABLE (SampleMap)
};

} // namespace quor
