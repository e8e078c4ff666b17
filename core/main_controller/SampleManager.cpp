/*
 * Runs deferred functions on a loading thread once the audio is silent, and keeps the registered
 * samplers, the sound pool and the preload state. addDeferredFunction queues an item with its
 * ticket and wakes one reusable job, which pops the items in turn and calls each under a
 * suspension. The preload flag goes up on queuing and down at the end of the job, and a timer
 * passes the change on to the listeners. The pending targets, the samplers, the listeners and the
 * message each have their own lock, and the listeners and registered samplers are copied out of
 * theirs before they are called.
 */
#include "SampleManager.h"

#include "core/main_controller/ControllerPoolHost.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "compression/pools/PoolCollection.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/ScriptableSampler.h"

namespace quor
{

/** Runs the deferred functions on the loading thread, one after the other. */
class SampleManager::DeferredJob : public SampleThreadPool::Job
{
public:
    explicit DeferredJob (SampleManager& m) : Job ("Deferred functions"), manager (m) {}

    JobStatus runJob() override
    {
        // One run drains the whole queue, so a single job object serves any number of queued
        // functions.
        manager.runDeferredFunctions();
        return jobHasFinished;
    }

private:
    SampleManager& manager;
};

/** The sound pool's view of the engine. */
class SampleManager::FallbackPoolHost : public ControllerPoolHost
{
public:
    using ControllerPoolHost::ControllerPoolHost;
};

namespace sample_manager_detail
{
SampleManager::SampleReferenceCheck& getReferenceCheck()
{
    // A function-local static is built on first use and shared by all managers in the process, so
    // setting the check through one place changes it for each of them.
    static SampleManager::SampleReferenceCheck check;
    return check;
}
} // namespace sample_manager_detail

// Polls for a changed preload state every 30 ms on the message thread. Other threads only set a
// flag and never call a listener themselves.
struct SampleManager::PreloadListenerUpdater : public juce::Timer
{
    explicit PreloadListenerUpdater (SampleManager& m) : manager (m) { startTimer (30); }
    ~PreloadListenerUpdater() override { stopTimer(); }

    void timerCallback() override { manager.deliverPreloadState(); }

    SampleManager& manager;
};

//==============================================================================
SampleManager::PreloadListener::PreloadListener (SampleManager& m) : manager (&m)
{
    m.addPreloadListener (this);
}

SampleManager::PreloadListener::~PreloadListener()
{
    // The weak reference reads null if the manager went first; there is no list left to leave
    // then.
    if (auto* m = manager.get())
        m->removePreloadListener (this);

    masterReference.clear();
}

//==============================================================================
SampleManager::SampleManager (MainController& owner)
    : mc (owner),
      updater (std::make_unique<PreloadListenerUpdater> (*this)),
      threadPool (std::make_unique<SampleThreadPool>()),
      deferredJob (new DeferredJob (*this))
{
}

SampleManager::~SampleManager()
{
    {
        const juce::ScopedLock sl (listenerLock);
        preloadListeners.clear();
    }

    // The loading thread stops before the queue is drained, so this thread is the only one that
    // still pops items.
    stopLoadingThread (2000);

    // Unrun items return their tickets as they are destroyed.
    DeferredItem item;

    if (auto* queue = findDeferredQueue())
        while (queue->pop (item))
            item = DeferredItem();

    // The pool was given a plain pointer to the job, so it goes before the job. In the same way
    // the sound pool goes before the host it was built on.
    threadPool.reset();
    deferredJob = nullptr;
    soundPool.reset();
    fallbackPoolHost.reset();
    updater.reset();
    masterReference.clear();
}

void SampleManager::stopLoadingThread (int timeoutMs)
{
    if (threadPool != nullptr)
        threadPool->stopThread (timeoutMs);
}

juce::Thread::ThreadID SampleManager::getLoadingThreadId() const noexcept
{
    return threadPool != nullptr ? threadPool->getThreadId() : nullptr;
}

ThreadIdentity::Number SampleManager::getLoadingThreadIdentity() const noexcept
{
    return threadPool != nullptr ? threadPool->getThreadIdentity() : ThreadIdentity::none;
}

//==============================================================================
bool SampleManager::addDeferredFunction (Dispatchable* target, const Dispatchable::Function& f)
{
    DeferredItem item;
    item.function = f;
    item.target = Dispatchable::BoundWork::refer (target);

    {
        // Recorded before the push, because the loading thread may run the item and remove its
        // entry as soon as it is queued.
        const juce::ScopedLock sl (pendingLock);
        pendingTargets.add (Dispatchable::BoundWork::refer (target));
    }

    // Taken before the item is visible to the loading thread. The ticket moves with the item and
    // is returned when the item is destroyed or overwritten.
    item.ticket = SuspendHelpers::ScopedTicket (&mc);

    auto* queue = getOrMakeDeferredQueue();

    if (! queue->push (std::move (item)))
    {
        // Undoes the entry made above; the ticket goes back when the local item is destroyed.
        removePending (target);
        juce::Logger::writeToLog ("The deferred-job queue is full: a job was not queued");
        return false;
    }

    // Raised only after a successful push, so a refused item does not start a loading state.
    setPreloadFlag();

    // Only the loading thread's own wake-up is signalled: no other waiting job is cancelled.
    if (threadPool != nullptr)
        threadPool->addJob (deferredJob.get());

    return true;
}

LockfreeQueue<SampleManager::DeferredItem>* SampleManager::getOrMakeDeferredQueue()
{
    if (auto* queue = findDeferredQueue())
        return queue;

    // Two threads may both find no queue. The second one waits here, sees the storage filled and
    // returns the same queue.
    const std::lock_guard<std::mutex> sl (deferredCreationLock);

    if (deferredStorage == nullptr)
    {
        deferredStorage = std::make_unique<LockfreeQueue<DeferredItem>> ((size_t) deferredQueueCapacity);
        // The release store publishes the pointer only after the queue is fully built.
        deferred.store (deferredStorage.get(), std::memory_order_release);
    }

    return deferredStorage.get();
}

bool SampleManager::hasPendingFunction (Dispatchable* target) const
{
    const juce::ScopedLock sl (pendingLock);

    for (auto& p : pendingTargets)
        if (Dispatchable::BoundWork::get (p) == target)
            return true;

    return false;
}

void SampleManager::removePending (Dispatchable* target)
{
    // Removes one entry only, because a target has one entry per queued function: with two queued,
    // the first run leaves one and hasPendingFunction still returns true.
    const juce::ScopedLock sl (pendingLock);

    for (int i = 0; i < pendingTargets.size(); ++i)
    {
        if (Dispatchable::BoundWork::get (pendingTargets.getReference (i)) == target)
        {
            pendingTargets.remove (i);
            return;
        }
    }
}

void SampleManager::runDeferredFunctions()
{
    DeferredItem item;

    // Every queued item runs (or is reported) before the job ends, so no ticket stays behind.
    // The job is added only after a push, so the queue exists by now.
    if (auto* queue = findDeferredQueue())
    {
        // When the thread is asked to exit, the remaining items stay queued and the destructor
        // discards them unrun.
        while (! threadPool->threadShouldExit() && queue->pop (item))
        {
            runOne (item);
            // Without this the last item would keep its function and ticket until the next pop or
            // the end of the job.
            item = DeferredItem(); // returns its ticket
        }
    }

    clearPreloadFlag();
}

// Waits for silence, calls the function if its target still lives, and removes the pending entry
// on every path, so a failed item does not leave its target marked as pending.
void SampleManager::runOne (DeferredItem& item)
{
    auto& killState = mc.getKillStateHandler();

    setPreloadMessage ("Kill voices...");

    bool silent = false;

    for (int attempt = 0; attempt < maxSilenceAttempts && ! silent && ! threadPool->threadShouldExit(); ++attempt)
    {
        // The wait takes the timeout by pointer, so each attempt gets a fresh copy of the full
        // value.
        int timeout = silenceTimeoutMs;
        silent = killState.waitForSuspension (&timeout);
    }

    setPreloadMessage ({});

    // A suspension is released only if the wait obtained one. Giving up, whether after the last
    // attempt or because the thread must exit, counts as a failure and the function is not called.
    if (silent)
    {
        // The target stays claimed for the call: a destructor that revokes it waits.
        if (auto* t = Dispatchable::BoundWork::claim (item.target))
        {
            if (item.function)
                item.function (t);

            Dispatchable::BoundWork::release (t);
        }

        killState.releaseSuspension();
    }
    else
    {
        numFailed.fetch_add (1);
        juce::Logger::writeToLog ("A deferred job was not run: the audio did not go silent");
    }

    // A target that died meanwhile reads null, as does its pending entry.
    removePending (Dispatchable::BoundWork::get (item.target));
}

//==============================================================================
ModulatorSamplerSoundPool& SampleManager::getModulatorSamplerSoundPool()
{
    // Created on first request under the lock, so two callers cannot make two pools. The pool then
    // stays until the destructor, and so does the returned reference.
    const juce::ScopedLock sl (samplerListLock);

    if (soundPool == nullptr)
    {
        fallbackPoolHost = std::make_unique<FallbackPoolHost> (mc);
        soundPool = std::make_unique<ModulatorSamplerSoundPool> (*fallbackPoolHost, mc.getFrontendHandler());
        soundPool->setPreloadingCheck ([this] { return isPreloading(); });
        // The pool holds the project's sounds: a changed sharing rule reloads the maps that
        // draw from it.
        soundPool->setDuplicateSamplesChangedHandler ([this] { reloadSampleMaps (true); });
    }

    return *soundPool;
}

void SampleManager::registerSampler (SamplerHandle* s)
{
    const juce::ScopedLock sl (samplerListLock);
    samplers.addIfNotAlreadyThere (s);
}

void SampleManager::unregisterSampler (SamplerHandle* s)
{
    const juce::ScopedLock sl (samplerListLock);
    samplers.removeAllInstancesOf (s);
}

bool SampleManager::isRegistered (const SamplerHandle* s) const
{
    const juce::ScopedLock sl (samplerListLock);

    // Compares addresses and never reads through s, so a pointer to a sampler that may be gone can
    // be asked about.
    for (auto& w : samplers)
        if (w.get() == s)
            return true;

    return false;
}

int SampleManager::getNumRegisteredSamplers() const
{
    const juce::ScopedLock sl (samplerListLock);
    // Counts entries, including a sampler that died without unregistering.
    return samplers.size();
}

void SampleManager::setDiskMode (int mode)
{
    const auto previous = diskMode.exchange (mode);

    // Only a change to or from mode 1 reaches the samplers. Going from 0 to 2 stores the mode and
    // returns; going from 0 to 1 continues with factor 2, and going back gives factor 1.
    if ((previous == 1) == (mode == 1))
        return;

    mc.setChanged();
    const int factor = mode == 1 ? 2 : 1;

    for (auto& w : copyRegisteredSamplers())
        if (auto* s = w.get(); s != nullptr && s->getPreloadScaleFactor() != factor)
            s->setPreloadScaleFactor (factor);
}

void SampleManager::setShouldSkipPreloading (bool shouldSkip)
{
    if (shouldSkip)
        skipPreloading.store (true);
    else
        preloadDeferredSamplers();
}

void SampleManager::preloadDeferredSamplers()
{
    // The exchange lets one caller through per skip period; a second call finds false and returns.
    if (! skipPreloading.exchange (false))
        return;

    for (auto& w : copyRegisteredSamplers())
        if (auto* s = w.get(); s != nullptr && s->isPreloadPending())
            s->runPendingPreload();
}

juce::Array<juce::WeakReference<SampleManager::SamplerHandle>> SampleManager::copyRegisteredSamplers() const
{
    // Callers work on the copy without the lock, so a sampler may register or unregister during
    // its call. One deleted before its turn reads null and is skipped.
    const juce::ScopedLock sl (samplerListLock);
    return samplers;
}

void SampleManager::setSampleReferenceCheck (SampleReferenceCheck check)
{
    sample_manager_detail::getReferenceCheck() = std::move (check);
}

juce::String SampleManager::reportFirstMissingSample()
{
    return reportFirstMissing (false);
}

juce::String SampleManager::reportFirstMissingSampleOfLoadedMaps()
{
    return reportFirstMissing (true);
}

void SampleManager::supersedeLoads()
{
    // On the audio thread the collected list is empty and nothing is superseded.
    for (auto* sampler : collectSamplers())
        sampler->supersedeLoads();
}

juce::String SampleManager::reportFirstMissing (bool includeLoadedMaps)
{
    auto& check = sample_manager_detail::getReferenceCheck();
    auto* pools = mc.getResourcePools();

    // Without a check or pools nothing was examined, so the samples-found state is left as it was.
    if (! check || pools == nullptr)
        return {};

    // The folder and its file list are read once and used for each map, so one run judges them all
    // against the same listing.
    const auto sampleFolder = mc.getFrontendHandler().getSubDirectory (FileHandlerBase::Samples);
    const auto existing = mc.getFrontendHandler().getFileList (FileHandlerBase::Samples);
    auto& mapPool = pools->getSampleMapPool();
    juce::String missing;

    for (const auto& ref : mapPool.getListOfAllReferences())
    {
        auto entry = mapPool.loadFromReference (ref, LoadWeak);

        if (entry.get() == nullptr)
            continue;

        missing = check (mc, entry.get()->data, sampleFolder, existing);

        // Stops at the first map with a missing sample; the message names that one only.
        if (missing.isNotEmpty())
            break;
    }

    // The samplers' own maps are searched only if the pool's maps had nothing missing. They cover
    // maps that a sampler holds without a pool entry.
    if (missing.isEmpty() && includeLoadedMaps)
        for (auto* sampler : collectSamplers())
            if (missing = check (mc, sampler->copySampleMapTree(), sampleFolder, existing); missing.isNotEmpty())
                break;

    // Set on success too, so a run after the samples were restored clears an earlier failure.
    mc.getFrontendHandler().setSamplesFound (missing.isEmpty());

    if (missing.isNotEmpty())
        mc.postOverlayMessage (10, "The sample " + missing + " was not found.");

    return missing;
}

juce::Array<ScriptableSampler*> SampleManager::collectSamplers()
{
    juce::Array<ScriptableSampler*> samplers;
    auto* root = mc.getMainSynthChain();

    // Walking the processor tree and growing the array are not for the audio thread, which gets an
    // empty list. The result holds plain pointers, so use it at once and do not store it.
    if (root == nullptr || mc.getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        return samplers;

    ProcessorTypeIterator<ScriptableSampler> it (root);

    while (auto* s = it.getNext())
        samplers.add (s);

    return samplers;
}

int SampleManager::reloadSampleMaps (bool onlyProjectMaps)
{
    int numAsked = 0;

    for (auto* sampler : collectSamplers())
    {
        const auto ref = sampler->getCurrentSampleMapReference();

        // An expansion's maps draw from the expansion's pool. A map without a file (JSON,
        // Base64, an unsaved tree) reloads from its tree: it follows the rule too.
        if (onlyProjectMaps && ref.getReferenceString().startsWith ("{EXP::"))
            continue;

        // Counts the samplers that accepted the reload, not those visited.
        if (sampler->reloadSampleMap())
            ++numAsked;
    }

    return numAsked;
}

//==============================================================================
void SampleManager::handleNonRealtimeState()
{
    const auto flag = nonRealtime.load();

    // Compares with the last state seen here, so a flag that flips and returns between two calls
    // sends nothing.
    if (flag == lastNonRealtime)
        return;

    lastNonRealtime = flag;

    if (mc.nonRealtimeBroadcaster.getNumListeners() > 0)
        mc.nonRealtimeBroadcaster.sendMessage (juce::sendNotificationAsync, flag);
}

//==============================================================================
void SampleManager::setPreloadFlag()
{
    // Only the step from false to true asks for an update; queuing more work while loading does
    // not notify again.
    if (! preloading.exchange (true))
        updatePending.store (true);
}

void SampleManager::clearPreloadFlag()
{
    progress.store (0.0);
    preloading.store (false);
    // Set last, so a delivery that sees the pending flag reads the new state.
    updatePending.store (true);
}

juce::String SampleManager::getPreloadMessage() const
{
    const juce::ScopedLock sl (messageLock);
    return preloadMessage;
}

void SampleManager::setPreloadMessage (const juce::String& m)
{
    const juce::ScopedLock sl (messageLock);
    preloadMessage = m;
}

void SampleManager::addPreloadListener (PreloadListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    preloadListeners.addIfNotAlreadyThere (l);
}

void SampleManager::removePreloadListener (PreloadListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    preloadListeners.removeAllInstancesOf (l);
}

void SampleManager::deliverPreloadState()
{
    bool expected = true;

    // The pending flag is cleared before the state is read. A change that comes in between raises
    // it again and is delivered by the next tick instead of being lost.
    if (! updatePending.compare_exchange_strong (expected, false))
        return;

    juce::Array<juce::WeakReference<PreloadListener>> copy;

    {
        const juce::ScopedLock sl (listenerLock);
        // Listeners are called without the lock and may add or remove others. One destroyed during
        // the pass reads null; one added during it waits for the next change.
        copy = preloadListeners;
    }

    const auto state = preloading.load();

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->preloadStateChanged (state);
}

} // namespace quor
