/*
 * Keeps a sampler's sounds in step with a value tree whose children each describe one sample.
 * Loading a map replaces the tree, checks the memory needed against the pool's limit and builds
 * the sounds one by one; later edits of the tree arrive through its listener callbacks and add,
 * remove or change single sounds. The notifier gathers changes from the threads that make them and
 * normally reports them on the message thread. Streaming properties take a longer way: they are
 * collected, applied on the loading thread under the sample lock and then reported.
 */
#include "modules/sampler/SampleMap.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "modules/sampler/ModulatorSampler.h"

#include <unordered_set>

namespace quor
{

namespace sample_map_detail
{
juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / 1024.0 / 1024.0, 1) + " MB";
}

// The names are separated by semicolons and empty ones are dropped, so "Close;Room;" gives two
// names, not three.
juce::StringArray getMicPositions (const juce::ValueTree& data)
{
    auto names = juce::StringArray::fromTokens (data.getProperty ("MicPositions").toString(), ";", "");
    names.removeEmptyStrings();
    return names;
}
/** Holds the notifier's deliveries for the length of a map load, then delivers what the
    load left (one map change). */
struct ScopedDeliveryHold
{
    explicit ScopedDeliveryHold (SampleMap::Notifier& n) : notifier (n) { notifier.holdDeliveries (true); }

    ~ScopedDeliveryHold()
    {
        // Deliveries are allowed again before the trigger; in the other order the message thread
        // could run the update while it is still held and return without delivering.
        notifier.holdDeliveries (false);
        notifier.triggerAsyncUpdate();
    }

    SampleMap::Notifier& notifier;
};
} // namespace sample_map_detail

//==============================================================================
SampleMap::Notifier::Notifier (SampleMap& p) : parent (p) {}

SampleMap::Notifier::~Notifier() { stopTimer(); }

// A map change covers any change of the sample count noted before it, so listeners get one call
// instead of two.
void SampleMap::Notifier::setMapWasChanged()
{
    const juce::ScopedLock sl (lock);
    mapWasChanged = true;
    samplesWereChanged = false;
}

void SampleMap::Notifier::setSamplesWereChanged()
{
    const juce::ScopedLock sl (lock);
    samplesWereChanged = true;
}

// Routes a changed property by its kind. A streaming property is only collected here, as applying
// it is left to the loading thread; any other is applied to the sound at once, and only the report
// to the listeners is deferred. An index without a sound is ignored.
void SampleMap::Notifier::addPropertyChange (int soundIndex, const juce::Identifier& id, const juce::var& newValue)
{
    auto* sound = parent.getSound (soundIndex);

    if (sound == nullptr)
        return;

    if (ModulatorSamplerSound::isStreamingProperty (id))
    {
        {
            const juce::ScopedLock sl (collectorLock);
            CollectedChange* entry = nullptr;

            // There is one entry per property, with sounds and values as parallel arrays. Setting
            // the same property twice on one sound overwrites its value, so only the last one is
            // applied.
            for (auto& c : collected)
                if (c.id == id)
                    entry = &c;

            if (entry == nullptr)
            {
                collected.add ({ id, {}, {} });
                entry = &collected.getReference (collected.size() - 1);
            }

            const auto index = entry->sounds.indexOf (sound);

            if (index >= 0)
                entry->values.set (index, newValue);
            else
            {
                entry->sounds.add (sound);
                entry->values.add (newValue);
            }
        }

        // The timer is started on the message thread, whichever thread made the change. Each
        // further change restarts the 30 ms, so a burst ends up in one delivery. While suspended,
        // the entries wait for suspend (false).
        if (! suspended)
            juce::MessageManager::callAsync ([weak = juce::WeakReference<SampleMap> (&parent)] {
                if (auto* m = weak.get())
                    m->notifier.startTimer (30);
            });

        return;
    }

    sound->applyPropertyChange (id, newValue);

    {
        const juce::ScopedLock sl (lock);
        PendingChange* entry = nullptr;

        // Changes are merged by sound index, and a repeated property keeps its latest value until
        // the update runs.
        for (auto& p : pending)
            if (p.soundIndex == soundIndex)
                entry = &p;

        if (entry == nullptr)
        {
            pending.add ({ soundIndex, {} });
            entry = &pending.getReference (pending.size() - 1);
        }

        entry->values.set (id, newValue);
    }

    triggerAsyncUpdate();
}

int SampleMap::Notifier::getNumCollectedEntries() const
{
    const juce::ScopedLock sl (collectorLock);
    return collected.size();
}

int SampleMap::Notifier::getNumCollectedSounds (int entryIndex) const
{
    const juce::ScopedLock sl (collectorLock);
    return juce::isPositiveAndBelow (entryIndex, collected.size()) ? collected.getReference (entryIndex).sounds.size() : 0;
}

// Pauses or resumes the delivery of streaming changes. Those collected in the meantime are kept,
// and resuming starts the timer for them; a call that changes nothing returns at once.
void SampleMap::Notifier::suspend (bool shouldBeSuspended)
{
    if (suspended == shouldBeSuspended)
        return;

    suspended = shouldBeSuspended;

    if (suspended)
        stopTimer();
    else if (getNumCollectedEntries() > 0)
        startTimer (30);
}

void SampleMap::Notifier::triggerAsyncUpdate()
{
    // Only the first trigger posts a message; later ones return until handleAsyncUpdate clears the
    // flag.
    if (asyncUpdatePending.exchange (true))
        return;

    auto* mc = parent.sampler.getMainController();
    mc->getLockFreeDispatcher().runOnMessageThread (&parent, [] (Dispatchable* d) {
        static_cast<SampleMap*> (d)->notifier.handleAsyncUpdate();
        return Dispatchable::OK;
    });
}

// Delivers one kind of change per run, the widest first: a new map, else a changed sample count,
// else the single properties.
void SampleMap::Notifier::handleAsyncUpdate()
{
    // Cleared before the change flags are read, so that a change arriving during the delivery
    // posts a new update instead of being missed.
    asyncUpdatePending.store (false);

    // The change flags stay set here, and the end of the hold triggers the update again.
    if (held.load())
        return;

    bool mapChanged = false, samplesChanged = false;

    {
        const juce::ScopedLock sl (lock);
        mapChanged = mapWasChanged;
        samplesChanged = samplesWereChanged;

        if (mapChanged)
            mapWasChanged = samplesWereChanged = false;
        else if (samplesChanged)
            samplesWereChanged = false;
    }

    if (mapChanged)
    {
        const auto ref = parent.getReference();
        parent.callListeners ([&ref] (Listener& l) { l.sampleMapWasChanged (ref); });
        return;
    }

    if (samplesChanged)
    {
        parent.callListeners ([] (Listener& l) { l.sampleAmountChanged(); });
        return;
    }

    // Takes one entry at a time and releases the lock before calling listeners. Other threads can
    // add changes meanwhile, and a property change made by a listener is picked up by this same
    // loop.
    while (true)
    {
        PendingChange entry;

        {
            const juce::ScopedLock sl (lock);

            if (pending.isEmpty())
                break;

            entry = pending.getFirst();
            pending.remove (0);
        }

        // The message thread: the sound is held, and a load on the loading thread is seen whole.
        if (const auto sound = parent.getSampler().getSamplerSoundHeld (entry.soundIndex))
            for (auto& nv : entry.values)
                parent.callListeners ([&] (Listener& l) { l.samplePropertyWasChanged (sound.get(), nv.name, nv.value); });
    }
}

void SampleMap::Notifier::timerCallback()
{
    stopTimer();

    parent.sampler.callOnLoadingThread ([weak = juce::WeakReference<SampleMap> (&parent)] (ModulatorSampler&) {
        if (auto* m = weak.get())
            m->notifier.deliverCollected();
        return true;
    }, true);
}

// Applies the collected streaming changes in one go, then reports them on the message thread. The
// sample lock is taken before the collector lock; code that needs both must keep that order to
// avoid a deadlock.
void SampleMap::Notifier::deliverCollected()
{
    juce::Array<CollectedChange> swapped;

    {
        LockHelpers::ScopedTypeLock sampleLock (parent.sampler.getMainController(), LockHelpers::SampleLock);
        {
            const juce::ScopedLock sl (collectorLock);
            // Swapping empties the shared list at once, so changes made while the sounds are being
            // updated go into the next delivery.
            swapped.swapWith (collected);
        }

        // Many sounds refused for one reason write one line with their count; the
        // listeners hear the values the sounds keep.
        SoundWarnings refusals;

        for (auto& c : swapped)
            for (int i = 0; i < c.sounds.size(); ++i)
                if (auto* s = c.sounds[i].get(); s != nullptr && ! s->isDeletePending())
                    c.values.set (i, s->applyStreamingProperty (c.id, (int) c.values[i], refusals));

        refusals.write (parent.sampler);
    }

    // The changes are captured by value because swapped ends with this method, and the map is held
    // weakly because it may be deleted before the call runs.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<SampleMap> (&parent), swapped] {
        if (auto* m = weak.get())
            for (auto& c : swapped)
                for (int i = 0; i < c.sounds.size(); ++i)
                    if (auto* s = c.sounds[i].get())
                        m->callListeners ([&] (Listener& l) { l.samplePropertyWasChanged (s, c.id, c.values[i]); });
    });
}

//==============================================================================
SampleMap::SampleMap (ModulatorSampler& owner) : sampler (owner)
{
    data.addListener (this);
    changeWatcher = std::make_unique<ChangeWatcher> (data);

    releaseStartOptions = new StreamingHelpers::SharedReleaseStartOptions();
    releaseStartOptions->options.useAscendingZeroCrossing = false;
}

SampleMap::~SampleMap()
{
    data.removeListener (this);

    releaseMonolith();

    if (auto* p = currentPool.get())
        p->removeListener (this);

    changeWatcher.reset();
    masterReference.clear();
}

ModulatorSamplerSoundPool& SampleMap::getSoundPool() const
{
    return sampler.getMainController()->getSampleManager().getModulatorSamplerSoundPool();
}

int SampleMap::getNumRRGroups() const
{
    return (int) sampler.getAttribute (ModulatorSampler::RRGroupAmount);
}

ModulatorSamplerSound* SampleMap::getSound (int index) const
{
    return sampler.getSamplerSound (index);
}

juce::String SampleMap::getMonolithID() const
{
    return VorcMonolithInfo::getMonolithId (data);
}

void SampleMap::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void SampleMap::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

void SampleMap::callListeners (const std::function<void (Listener&)>& f)
{
    // The list lock is not held while a listener runs: a script's listener takes the script
    // lock, and a script thread holding that lock adds or removes listeners (lock-order
    // inversion). A listener removed meanwhile is skipped.
    juce::Array<juce::WeakReference<Listener>> current;

    {
        const juce::ScopedLock sl (listenerLock);
        current = listeners;
    }

    // The loop runs over a copy, so a listener added during a round is first called in the next
    // one.
    for (auto& w : current)
    {
        auto* l = w.get();

        if (l == nullptr)
            continue;

        {
            const juce::ScopedLock sl (listenerLock);

            if (! listeners.contains (w))
                continue;
        }

        f (*l);
    }
}

//==============================================================================
void SampleMap::load (const PoolReference& reference)
{
    // The delivery hold ends last: the listeners that read the published count see the load's.
    const sample_map_detail::ScopedDeliveryHold hold (notifier);
    const ModulatorSampler::SoundListWrite write (sampler);

    // Empties the map first, so a failed load leaves no sounds of the previous map behind. It also
    // unregisters from the old pool before currentPool is replaced.
    clear (juce::dontSendNotification);

    auto* pools = sampler.getMainController()->getResourcePools();

    if (pools == nullptr)
    {
        sampler.getMainController()->getDebugLogger().logMessage ("No sample-map pool: " + reference.getReferenceString() + " wasn't found.");
        return;
    }

    auto& pool = pools->getSampleMapPool();
    currentPool = &pool;
    setSampleMapData (pool.loadFromReference (reference, LoadWeak));
    pool.addListener (this);

    if (auto* tree = sampleMapData.getData(); tree != nullptr && tree->isValid())
    {
        parseValueTree (*tree);
        // parseValueTree made data refer to another tree, so the watcher that clear built for the
        // empty one is replaced.
        changeWatcher = std::make_unique<ChangeWatcher> (data);
    }

    // Set after the parsing, because setMapWasChanged also clears the note of a changed sample
    // count that setNewValueTree left.
    notifier.setMapWasChanged();
    notifier.triggerAsyncUpdate();
}

// Takes the same steps as load but with no pool behind the tree: currentPool stays null, the
// reference stays empty and no pool listener is registered.
void SampleMap::loadUnsavedValueTree (const juce::ValueTree& tree)
{
    // One change of the sound list, as a load from the pool is: no reader sees the cleared map.
    const sample_map_detail::ScopedDeliveryHold hold (notifier);
    const ModulatorSampler::SoundListWrite write (sampler);
    clear (juce::dontSendNotification);
    currentPool = nullptr;
    setSampleMapData ({});
    parseValueTree (tree);
    changeWatcher = std::make_unique<ChangeWatcher> (data);
    notifier.setMapWasChanged();
    notifier.triggerAsyncUpdate();
}

// Swaps the tree and leaves the sampler without sounds; parseValueTree fills it again. A ValueTree
// is a handle to shared data, so data and the caller's tree are the same tree afterwards, and a
// missing CrossfadeGamma is written into it.
void SampleMap::setNewValueTree (const juce::ValueTree& tree)
{
    data.removeListener (this);
    sampler.deleteAllSounds();
    notifier.setSamplesWereChanged();
    notifier.triggerAsyncUpdate();
    data = tree;
    data.addListener (this);

    if (! data.hasProperty ("CrossfadeGamma"))
        data.setProperty ("CrossfadeGamma", 1.0, nullptr);

    // Keeps updateCrossfades from returning early when the new tree has the same gamma as the last
    // one.
    lastGamma = -1.0f;
    updateCrossfades();
}

// Sets the channel count from the position names or, for a map without names, from the mic entries
// of its first sample: three children give 3 channels, none or one gives 1. A sampler with a
// static matrix keeps its channels.
void SampleMap::applyMicPositions()
{
    if (sampler.isUsingStaticMatrix())
        return;

    const auto names = sample_map_detail::getMicPositions (data);

    if (! names.isEmpty())
    {
        sampler.setNumChannels (names.size());

        // Runs over every possible channel so that suffixes left by a map with more positions are
        // emptied.
        for (int i = 0; i < ModulatorSampler::maxNumChannels; ++i)
            sampler.getChannelData (i).suffix = i < sampler.getNumMicPositions() ? names[i] : juce::String();

        sampler.sendOtherChangeMessage (4, dispatch::DispatchType::async);
        return;
    }

    const auto children = data.getChild (0).getNumChildren();
    sampler.setNumChannels (children >= 2 ? children : 1);
}

void SampleMap::releaseMonolith()
{
    if (currentMonolith == nullptr)
        return;

    // The map's own reference must go first, or the monolith would still count as referenced in
    // the call below.
    currentMonolith = nullptr;
    getSoundPool().clearUnreferencedMonoliths();
}

// Finds the monolith in the pool or loads it. On failure the reason goes to the log and the
// overlay, the sampler is left without sounds, and parseValueTree skips the entries.
bool SampleMap::loadMonolithData()
{
    auto result = juce::Result::ok();
    currentMonolith = getSoundPool().findOrLoadMonolith (data, result);

    if (result.wasOk())
        return true;

    auto* mc = sampler.getMainController();
    mc->getDebugLogger().logMessage ("Monolith " + getMonolithID() + ": " + result.getErrorMessage());
    mc->postOverlayMessage (12, result.getErrorMessage());
    sampler.deleteAllSounds();
    return false;
}

// Builds all sounds of a tree in one change of the sound list. The settings come first (ID,
// monolith, RR group amount, mic channels), then the memory check, then one addSound per entry.
// What the sampler derives from its sounds is refreshed at the end, when the list is complete.
void SampleMap::parseValueTree (const juce::ValueTree& tree)
{
    const ModulatorSampler::SoundListWrite write (sampler);

    setNewValueTree (tree);

    const auto idText = data.getProperty ("ID").toString();
    // An Identifier must not be built from an empty string, so a tree without an ID gets a null
    // one.
    sampleMapId = idText.isEmpty() ? juce::Identifier() : juce::Identifier (idText);

    // A monolith that could not be opened was reported with its reason: the sounds are not
    // tried, so the reason is not replaced by "Can't find monolith".
    releaseMonolith();
    const bool monolithFailed = isMonolith() && ! loadMonolithData();

    sampler.setRRGroupAmount (juce::jmax (1, (int) data.getProperty ("RRGroupAmount", 1)));
    applyMicPositions();

    // Each addSound below asks for a change message; while this is set, the requests merge into
    // one pending flag.
    delayNotifications = true;
    auto& manager = sampler.getMainController()->getSampleManager();
    const int n = data.getNumChildren();

    // Every preload of the map counts against the pool's memory limit, shared sounds once.
    MemoryBudget budget { getSoundPool().getHeldMemory(), getSoundPool().getMemoryLimit() };

    // The objects of every sound count first, from the entries, so that a map too large for
    // the limit is refused before its sounds are made (their preloads follow one by one).
    bool refused = false;

    if (! monolithFailed)
    {
        const auto objects = getObjectBytesOfEntries();
        // Compares with what is left: a limit of 1000 MB with 900 MB held refuses objects of 150
        // MB, as only 100 MB remain. Objects that fit are charged at once, so the preloads share
        // the rest.
        refused = objects > budget.limit - budget.used;

        if (refused)
            reportMemoryRefusal (getObjectRefusalText (objects, budget));
        else
            budget.used += objects;
    }

    // A loading thread asked to stop (its controller is going) ends the map at the next
    // sound: a map of many thousands would otherwise hold the controller's wait to its end.
    for (int i = 0; i < n && ! monolithFailed && ! refused && ! manager.shouldStopLoading(); ++i)
    {
        manager.setPreloadProgress ((double) i / (double) juce::jmax (1, n));
        auto child = data.getChild (i);

        try
        {
            addSound (child, &budget);
        }
        catch (const MemoryRefusal& refusal)
        {
            // A map that does not fit is refused whole: no part of it plays.
            sampler.deleteAllSounds();
            reportMemoryRefusal (refusal.text);
            break;
        }
        catch (const juce::String& message)
        {
            // Another failure ends the loading at this entry, but unlike a memory refusal it
            // leaves the sounds added so far in the sampler.
            sampler.getMainController()->postOverlayMessage (10, {});
            sampler.getMainController()->getDebugLogger().logMessage (message);
            break;
        }
    }

    sampler.updateRRGroupAmountFromSounds();
    sampler.refreshRRMap();
    sampler.reallocateVoiceBuffers();
    sampler.updateReleaseStartFlag();

    delayNotifications = false;
    sendHeldSamplesChangedMessage();
}

// Returns a copy made under the spin lock, because a load on another thread may replace the
// reference at the same time.
PoolReference SampleMap::getReference() const
{
    const juce::SpinLock::ScopedLockType sl (referenceLock);
    return currentReference;
}

void SampleMap::setSampleMapData (SampleMapPool::ManagedPtr newData)
{
    // The reference is taken before newData is moved from. As ref is declared ahead of the lock,
    // the old reference swapped into it is destroyed only after the lock is released, which keeps
    // the spin short.
    auto ref = newData.getRef();
    sampleMapData = std::move (newData);

    const juce::SpinLock::ScopedLockType sl (referenceLock);
    std::swap (currentReference, ref);
}

// Returns the map to an empty tree with no pool, reference or monolith. With dontSendNotification
// the map change is not noted here, which lets load and loadUnsavedValueTree report it once at
// their end.
void SampleMap::clear (juce::NotificationType n)
{
    const ModulatorSampler::SoundListWrite write (sampler);
    delayNotifications = true;

    sampleMapData.clearStrongReference();
    setNewValueTree (juce::ValueTree ("samplemap"));
    data.setProperty ("SaveMode", 0, nullptr);
    sampleMapId = {};
    changeWatcher = std::make_unique<ChangeWatcher> (data);
    setSampleMapData ({});

    if (auto* p = currentPool.get())
        p->removeListener (this);

    currentPool = nullptr;

    releaseMonolith();

    sampler.sendOtherChangeMessage (4, dispatch::DispatchType::async);
    getSoundPool().SafeChangeBroadcaster::sendChangeMessage();

    if (n != juce::dontSendNotification)
        sendSampleMapChangedMessage (n);

    delayNotifications = false;
    sendHeldSamplesChangedMessage();
}

juce::String SampleMap::getRefusalStart (const juce::String& what, const MemoryBudget& budget) const
{
    const auto id = data.getProperty ("ID").toString();

    return "The sample map " + (id.isEmpty() ? juce::String ("without an ID") : "\"" + id + "\"") + " was not loaded: its " + what
           + " need more memory than the limit of " + sample_map_detail::megabytes (budget.limit);
}

// sampleIndex counts from 0 and the text from 1: index 4 of 20 entries reads as sample 5 of 20.
juce::String SampleMap::getMemoryRefusalText (juce::int64 needed, const MemoryBudget& budget, int sampleIndex) const
{
    auto mb = sample_map_detail::megabytes;

    return getRefusalStart ("sample preloads", budget)
           + " (" + mb (budget.used) + " held, " + mb (needed) + " more for sample " + juce::String (sampleIndex + 1)
           + " of " + juce::String (data.getNumChildren()) + ")";
}

void SampleMap::reportMemoryRefusal (const juce::String& text)
{
    sampler.getMainController()->getConsoleHandler().writeToConsole (text, 1, &sampler);
    sampler.getMainController()->getDebugLogger().logMessage (text);
    sampler.getMainController()->postOverlayMessage (12, text);
}

juce::String SampleMap::getObjectRefusalText (juce::int64 needed, const MemoryBudget& budget) const
{
    auto mb = sample_map_detail::megabytes;

    return getRefusalStart ("sounds", budget) + " (" + mb (budget.used) + " held, " + mb (needed) + " more for the objects of its " + juce::String (data.getNumChildren()) + " samples)";
}

// Works out the objects' memory from the tree alone, before any sound exists: a fixed size per
// entry plus one per stream. Two entries naming the same two mic files count as 2 streams when
// shared and 4 when not.
juce::int64 SampleMap::getObjectBytesOfEntries() const
{
    auto& pool = getSoundPool();
    const int n = data.getNumChildren();

    // The pool shares the stream of a file named again, except in a monolith (every entry is
    // its own section) and for a lazily loading sampler (it keeps its streams to itself).
    const bool shares = pool.sharesSounds() && ! sampler.isLazyLoading() && ! isMonolith();
    std::unordered_set<juce::int64> files;
    juce::int64 streams = 0;

    auto countStream = [&] (const juce::ValueTree& tree)
    {
        // The second member of insert's result is true only for a name not seen before, so a
        // shared file counts once; without sharing, each stream counts.
        if (! shares || files.insert (tree.getProperty ("FileName").toString().hashCode64()).second)
            ++streams;
    };

    for (int i = 0; i < n; ++i)
    {
        const auto entry = data.getChild (i);

        if (entry.getNumChildren() > 0)
            for (int m = 0; m < entry.getNumChildren(); ++m)
                countStream (entry.getChild (m));
        else
            countStream (entry);
    }

    return (juce::int64) n * ModulatorSamplerSound::getFixedBytes() + streams * ModulatorSamplerSoundPool::getFixedBytesPerStream();
}

// Creates the sound for one entry, checks its preload against the budget, adds it to the sampler
// and preloads it. parseValueTree passes one budget through the whole map; a single added entry
// comes without one. Errors are thrown, and a refusal comes before the sound joins the list, which
// is then unchanged.
void SampleMap::addSound (juce::ValueTree& sampleTree, MemoryBudget* budget)
{
    // One change of the list: the sound is added, preloaded and set up before a reader sees it.
    const ModulatorSampler::SoundListWrite write (sampler);

    if (isMonolith() && currentMonolith == nullptr)
        throw juce::String ("Can't find monolith");

    ModulatorSamplerSound::Ptr sound = new ModulatorSamplerSound (*this, sampleTree);

    MemoryBudget single;

    // An entry added alone gets its own budget from the pool's present state. A purged sampler
    // preloads nothing here, so it needs none.
    if (budget == nullptr && ! sampler.isPurged())
    {
        single = { getSoundPool().getHeldMemory(), getSoundPool().getMemoryLimit() };
        budget = &single;
    }

    // The preloads this sound still needs (a shared stream loaded already needs none), refused
    // before anything is read.
    juce::int64 before = 0;

    if (budget != nullptr && ! sampler.isPurged())
    {
        const auto size = sampler.getPreloadSizeFor (*sound);
        juce::int64 needed = 0;

        for (int i = 0; i < sound->getNumMultiMicSamples(); ++i)
        {
            auto* stream = sound->getReferenceToSound (i);

            if (stream == nullptr)
                continue;

            before += stream->getMemoryUsage();

            // Only a stream that already holds a preload of this very size is free; one of another
            // size is charged in full.
            if (! (stream->getPreloadSize() == size && stream->getPreloadLength() > 0))
                needed += stream->getPreloadBytesFor (size);
        }

        if (needed > budget->limit - budget->used)
        {
            auto text = getMemoryRefusalText (needed, *budget, data.indexOf (sampleTree));

            // The type thrown decides what is lost: valueTreeChildAdded catches the string and
            // drops one entry, while parseValueTree catches MemoryRefusal and drops the map.
            if (budget == &single)
                throw juce::String (text);

            throw MemoryRefusal { text };
        }
    }

    sampler.addSoundToList (sound.get());

    // A new stream checked its file when it was made; a shared one is loaded already.
    sound->updateFilesExist();

    if (! sampler.isPurged())
    {
        const auto size = sampler.getPreloadSizeFor (*sound);

        for (int i = 0; i < sound->getNumMultiMicSamples(); ++i)
        {
            auto* stream = sound->getReferenceToSound (i);

            if (stream != nullptr && stream->getPreloadSize() == size && stream->getPreloadLength() > 0)
                continue;

            sampler.preloadSound (stream, size);
        }
    }

    sound->setReversed (sampler.isReversed());

    if (budget != nullptr)
    {
        juce::int64 after = 0;

        for (int i = 0; i < sound->getNumMultiMicSamples(); ++i)
            if (auto* stream = sound->getReferenceToSound (i))
                after += stream->getMemoryUsage();

        // Charges the measured growth and not the estimate: a stream that went from 2 MB to 10 MB
        // adds 8 MB.
        budget->used += after - before;
    }

    sendSamplesChangedMessage();
}

// Tells the listeners of the pool, the sampler and the map that the sounds changed. The work is
// posted to the message thread, so the loading thread can call this too.
void SampleMap::sendSamplesChangedMessage()
{
    // Inside a change of the sound list the message waits for the change's end, when the
    // count its listeners read is published.
    if (delayNotifications || sampler.getSoundLock().writeAccessIsLockedByCurrentThread())
    {
        notificationPending = true;
        return;
    }

    sampler.getMainController()->getLockFreeDispatcher().runOnMessageThread (this, [] (Dispatchable* d) {
        auto* m = static_cast<SampleMap*> (d);
        m->getSoundPool().SafeChangeBroadcaster::sendChangeMessage();
        m->sampler.sendOtherChangeMessage (4, dispatch::DispatchType::async);
        m->notifier.setSamplesWereChanged();
        m->notifier.triggerAsyncUpdate();
        return Dispatchable::OK;
    });
}

// Sends one message for all those held back. If this thread still holds the sound lock for
// writing, sendSamplesChangedMessage sets the flag again and the message keeps waiting.
void SampleMap::sendHeldSamplesChangedMessage()
{
    if (notificationPending && ! delayNotifications)
    {
        notificationPending = false;
        sendSamplesChangedMessage();
    }
}

// An asynchronous change goes through the message thread; any other value delivers on the calling
// thread before this returns, unless deliveries are held.
void SampleMap::sendSampleMapChangedMessage (juce::NotificationType n)
{
    notifier.setMapWasChanged();

    if (n == juce::sendNotificationAsync)
        notifier.triggerAsyncUpdate();
    else
        notifier.handleAsyncUpdate();
}

void SampleMap::updateCrossfades()
{
    const auto gamma = getCrossfadeGamma();

    if (gamma == lastGamma)
        return;

    lastGamma = gamma;
    sampler.forEachSound ([gamma] (ModulatorSamplerSound& s) {
        for (int i = 0; i < s.getNumMultiMicSamples(); ++i)
            s.getReferenceToSound (i)->setCrossfadeGamma (gamma);
        return true;
    });
}

//==============================================================================
void SampleMap::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == data)
    {
        if (id == juce::Identifier ("CrossfadeGamma"))
            updateCrossfades();

        return;
    }

    // "Duplicate" is the sound pool's note on the tree, written while the sound is built:
    // no setting of the sound changes.
    if (tree.getParent() != data || id == ModulatorSamplerSound::Ids::Duplicate)
        return;

    // Only direct children of data get here, not the mic entries below them. The entry's position
    // in data serves as the index of its sound in the sampler.
    notifier.addPropertyChange (data.indexOf (tree), id, tree[id]);
}

// Makes a sound for an entry added to the tree: at once on the calling thread in sync edit mode,
// otherwise on the loading thread. Children added deeper in the tree, such as mic entries, are
// ignored.
void SampleMap::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != data)
        return;

    if (syncEditMode)
    {
        try
        {
            addSound (child);
        }
        catch (const juce::String& message)
        {
            sampler.getMainController()->getConsoleHandler().writeToConsole (message, 1, &sampler);
        }

        return;
    }

    // The lambda needs a handle of its own, as it can outlive the reference passed in; the copy
    // still refers to the same entry.
    auto c = child;
    sampler.callOnLoadingThread ([weak = juce::WeakReference<SampleMap> (this), c] (ModulatorSampler&) mutable {
        if (auto* m = weak.get())
        {
            try { m->addSound (c); }
            catch (const juce::String& message)
            {
                m->getSampler().getMainController()->getConsoleHandler().writeToConsole (message, 1, &m->getSampler());
                return false;
            }
        }
        return true;
    }, true);
}

// The sound is found by its tree and not by the child's old index, since the list may change
// before the loading thread gets here. An entry that never got a sound, such as one refused for
// memory, matches nothing.
void SampleMap::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != data)
        return;

    auto removeIt = [weak = juce::WeakReference<SampleMap> (this), child] (ModulatorSampler& s) {
        auto* m = weak.get();

        if (m == nullptr)
            return true;

        // The search and the removal in one change of the list.
        const ModulatorSampler::SoundListWrite write (s);

        for (int i = 0; i < s.getNumSounds(); ++i)
        {
            if (auto* sound = s.getSamplerSound (i); sound != nullptr && sound->getData() == child)
            {
                s.deleteSound (i);
                break;
            }
        }

        // Held back while notifications are delayed or the list is being changed.
        if (! s.isBatchChangePending())
            m->sendSamplesChangedMessage();

        return true;
    };

    if (syncEditMode)
        removeIt (sampler);
    else
        sampler.callOnLoadingThread (removeIt, true);
}

void SampleMap::onEntryReloaded (PoolBase*, PoolReference reference)
{
    // Reloads of other maps in the pool are ignored; the hash codes of the references decide.
    if (reference.getHashCode() != getReference().getHashCode())
        return;

    // The reference is captured by value, because clear resets the map's own currentReference
    // before loadSampleMap needs it.
    sampler.callOnLoadingThread ([reference] (ModulatorSampler& s) {
        s.getSampleMap()->clear (juce::dontSendNotification);
        s.loadSampleMap (reference);
        return true;
    }, true);
}

//==============================================================================
juce::String SampleMap::checkSampleReferences (MainController& mc, const juce::ValueTree& tree, const juce::File& sampleFolder,
                                               const juce::Array<juce::File>& existingFiles)
{
    // An empty result means that nothing was found missing, and a map without samples passes
    // before the folder is looked at. Otherwise the text is the first problem found: a message
    // about the folder, a file path or an absolute reference.
    if (! tree.isValid() || tree.getNumChildren() == 0)
        return {};

    if (! sampleFolder.isDirectory())
        return "Sample Root folder does not exist";

    const auto mics = tree.getProperty ("MicPositions").toString();
    // Counts the semicolons: "Close;" gives 1 and "Close;Room;" gives 2.
    const int m = mics.length() - mics.removeCharacters (";").length();

    // Every file of the monolith as it is opened (its id, positions and splits), so that a
    // map without position names is checked too.
    if ((int) tree.getProperty ("SaveMode", 0) == 2)
    {
        const VorcMonolithInfo::FileReference reference (tree);

        for (const auto& name : reference.getAllFileNames())
            if (const auto f = sampleFolder.getChildFile (name); ! f.existsAsFile())
                return f.getFullPathName();

        return {};
    }

    auto* host = mc.getResourcePoolHost();

    auto checkOne = [&] (const juce::ValueTree& t) -> juce::String {
        const PoolReference ref (host, t["FileName"].toString(), FileHandlerBase::Samples);

        // An absolute reference is reported even if its file exists on this machine.
        if (ref.isAbsoluteFile() || ref.getMode() == PoolReference::AbsolutePath)
        {
            // Never a modal window here (this runs on any thread): logged and shown.
            const auto text = "The sample " + ref.getReferenceString() + " is a absolute path which will not be resolved when using the library on another system";
            mc.getDebugLogger().logMessage ("Absolute File path detected: " + text);
            mc.postOverlayMessage (12, text);
            return ref.getReferenceString();
        }

        // Looks the file up in the caller's list instead of asking the disk for each sample.
        if (! existingFiles.contains (ref.getFile()))
            return ref.getFile().getFullPathName();

        return {};
    };

    for (auto sample : tree)
    {
        // One position (or a map that names none) keeps the file on the sample itself.
        if (m == 1 || sample.getNumChildren() == 0)
        {
            if (auto missing = checkOne (sample); missing.isNotEmpty())
                return missing;

            continue;
        }

        for (auto mic : sample)
            if (auto missing = checkOne (mic); missing.isNotEmpty())
                return missing;
    }

    return {};
}

} // namespace quor
