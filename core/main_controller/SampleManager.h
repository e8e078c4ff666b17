#pragma once

#include "core/main_controller/SafeFunctionCall.h"
#include "core/main_controller/SuspendHelpers.h"
#include "streaming/pool/ModulatorSamplerSoundPool.h"
#include "streaming/threading/SampleThreadPool.h"
#include "tools/events/LockfreeQueue.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quor
{

class MainController;
class ScriptableSampler;

/** Owns the "Sample Loading Thread" and the work that must run there while the audio is
    silent: deferred functions, each queued with its own suspension ticket, run one after the
    other by the internal preload job once the kill-state handler reports silence. It also
    carries the preload state that displays show, the host's non-realtime mode and the
    sample lock ("SampleLock").

    Thread contract:
    - addDeferredFunction: any thread but the audio thread; never waits for the loading thread.
    - The deferred queue is popped only by the loading thread. Its cells are made by the first
      addDeferredFunction (under a lock that only a push finding no queue takes), not with
      the manager: most instances never defer a function, and the full reservation
      is 512 kB. From then on it is the bounded lock-free queue it always was.
    - handleNonRealtimeState: audio thread, once per engine block.
    - Preload listeners are added, removed and called on the message thread (under their lock).
*/
class SampleManager
{
public:
    static constexpr int deferredQueueCapacity = 8192;

    /** Silence polls before a deferred function gives up on one attempt (20 ms each). */
    static constexpr int silenceTimeoutMs = 1000;

    /** Attempts to get silence before a deferred function is reported as not run. */
    static constexpr int maxSilenceAttempts = 3;

    /** Told (on the message thread, within 30 ms) when preloading starts or ends. */
    class PreloadListener
    {
    public:
        explicit PreloadListener (SampleManager& manager);
        virtual ~PreloadListener();

        virtual void preloadStateChanged (bool isPreloading) = 0;

    private:
        juce::WeakReference<SampleManager> manager;
        JUCE_DECLARE_WEAK_REFERENCEABLE (PreloadListener)
    };

    explicit SampleManager (MainController& owner);
    ~SampleManager();

    /** Queues a function to run on the loading thread while the audio is silent. The ticket
        taken now starts the fade-out. False when the queue is full (nothing queued). */
    bool addDeferredFunction (Dispatchable* target, const Dispatchable::Function& f);

    bool hasPendingFunction (Dispatchable* target) const;

    /** Deferred functions that could not get silence and were not run (each is logged). */
    int getNumFailedFunctions() const noexcept { return numFailed.load(); }

    /** Sets the stop flag and waits for the loading thread to end (never kills it; a wait past
        timeoutMs is logged); queued functions stay unrun. */
    void stopLoadingThread (int timeoutMs);

    juce::Thread::ThreadID getLoadingThreadId() const noexcept;

    /** The loading thread's ThreadIdentity (none without a loading thread). */
    ThreadIdentity::Number getLoadingThreadIdentity() const noexcept;

    /** The "Sample Loading Thread": streaming refills, sampler jobs and the deferred functions. */
    SampleThreadPool& getGlobalSampleThreadPool() noexcept { return *threadPool; }

    /** Set while the loading thread is asked to stop: long walks end early. */
    bool shouldStopLoading() const noexcept { return threadPool->threadShouldExit(); }

    //==============================================================================
    // The project's sound pool and the samplers

    /** The project's sample pool, made on first use over the controller's resource pools
        (or, without them, over a pool host of the sample manager's own). */
    ModulatorSamplerSoundPool& getModulatorSamplerSoundPool();

    /** Disk mode 1 makes every sampler preload twice as much; other modes 1x. A mode of the
        same kind as the current one changes nothing; else the controller is marked changed
        and each registered sampler whose factor differs re-applies its preload sizes and
        loader buffers. */
    void setDiskMode (int mode);
    int getDiskMode() const noexcept { return diskMode.load(); }

    /** While set, samplers only mark their preload as pending; clearing it runs the preload
        of every marked sampler on the loading thread (preloadDeferredSamplers). */
    void setShouldSkipPreloading (bool shouldSkip);

    /** Only while preloading is skipped: ends the skipping and lets every registered sampler
        whose preload is pending apply its preload sizes (at once on the loading thread, else
        there while the audio is silent). */
    void preloadDeferredSamplers();
    bool isPreloadingSkipped() const noexcept { return skipPreloading.load(); }

    /** What the sample manager needs of a sampler (the module lives in a higher area). */
    class SamplerHandle
    {
    public:
        virtual ~SamplerHandle() = default;
        virtual void setPreloadScaleFactor (int factor) = 0;
        virtual int getPreloadScaleFactor() const = 0;
        virtual bool isPreloadPending() const = 0;
        virtual void runPendingPreload() = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (SamplerHandle)
    };

    void registerSampler (SamplerHandle* s);
    void unregisterSampler (SamplerHandle* s);
    bool isRegistered (const SamplerHandle* s) const;
    int getNumRegisteredSamplers() const;

    /** Runs the missing-sample check over every map of the sample-map pool; posts overlay
        state 10 with "The sample " + name + " was not found." for the first missing one and
        marks the project's samples as found or not (FrontendHandler::setSamplesFound).
        The check itself is the sample map's (a higher area), handed in at start-up. Returns
        the name of the first missing sample (empty when every sample was found). */
    juce::String reportFirstMissingSample();

    /** The same check over the pool's maps and then over the maps the samplers of the module
        tree hold now (also those that were never in the pool); one overlay post at most. A
        report leaves the loads in flight as they are: their errors are still posted. */
    juce::String reportFirstMissingSampleOfLoadedMaps();

    /** Marks the loads asked for so far of every sampler of the module tree as superseded
        (ScriptableSampler::supersedeLoads): for a caller about to replace them all, so that
        none of their late errors covers what it reports first. */
    void supersedeLoads();

    /** Asks every sampler of the module tree that has a sample map to reload it (on the
        loading thread, through the kill-state handler); with onlyProjectMaps, only the
        samplers whose map is the project's own, not an expansion's. Maps without a file
        reload from their trees. Returns the number of samplers that reload (a reload the
        memory limit refuses is not counted).
        Never from the audio thread (it takes the iterator lock): there it asks none. */
    int reloadSampleMaps (bool onlyProjectMaps);

    using SampleReferenceCheck = std::function<juce::String (MainController&, const juce::ValueTree& map, const juce::File& sampleFolder, const juce::Array<juce::File>& existing)>;
    static void setSampleReferenceCheck (SampleReferenceCheck check);

    //==============================================================================
    // Non-realtime mode

    /** Set by the host through the front end (any thread). */
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    /** Audio thread: passes a changed mode on to the controller's non-realtime broadcaster. */
    void handleNonRealtimeState();

    //==============================================================================
    // Preload state

    void setPreloadFlag();
    void clearPreloadFlag();
    bool isPreloading() const noexcept { return preloading.load(); }

    double getPreloadProgress() const noexcept { return progress.load(); }
    void setPreloadProgress (double p) noexcept { progress.store (juce::jlimit (0.0, 1.0, p)); }

    juce::String getPreloadMessage() const;
    void setPreloadMessage (const juce::String& m);

    void addPreloadListener (PreloadListener* l);
    void removePreloadListener (PreloadListener* l);

    juce::CriticalSection& getSampleLock() noexcept { return sampleLock; }

    juce::ValueTree getSampleClipboard() const { return clipboard; }

private:
    juce::String reportFirstMissing (bool includeLoadedMaps);
    juce::Array<ScriptableSampler*> collectSamplers();
    // The targets' weak references (of the items and of pendingTargets) are made and read
    // through Dispatchable::BoundWork, under the lock that targets clear them with; a target
    // whose work must not outlive it revokes it first in its destructor (BoundWork::revoke).
    struct DeferredItem
    {
        Dispatchable::Function function;
        juce::WeakReference<Dispatchable> target;
        SuspendHelpers::ScopedTicket ticket;
    };

    class DeferredJob;
    class FallbackPoolHost;
    struct PreloadListenerUpdater;

    void runDeferredFunctions();
    void runOne (DeferredItem& item);

    void removePending (Dispatchable* target);
    juce::Array<juce::WeakReference<SamplerHandle>> copyRegisteredSamplers() const;
    void deliverPreloadState();

    MainController& mc;

    std::atomic<bool> nonRealtime { false };
    bool lastNonRealtime = false; // audio thread only

    mutable juce::CriticalSection messageLock;
    juce::String preloadMessage;

    std::atomic<bool> updatePending { false };
    std::unique_ptr<PreloadListenerUpdater> updater;

    juce::CriticalSection sampleLock;
    juce::ValueTree clipboard { "clipboard" };

    std::atomic<bool> preloading { false };
    std::atomic<double> progress { 0.0 };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<PreloadListener>> preloadListeners;

    /** The deferred queue, made on first use; null until then (the loading thread and the
        destructor then find nothing to pop). */
    LockfreeQueue<DeferredItem>* getOrMakeDeferredQueue();
    LockfreeQueue<DeferredItem>* findDeferredQueue() const noexcept { return deferred.load (std::memory_order_acquire); }

    std::mutex deferredCreationLock;
    std::unique_ptr<LockfreeQueue<DeferredItem>> deferredStorage;
    std::atomic<LockfreeQueue<DeferredItem>*> deferred { nullptr };

    mutable juce::CriticalSection pendingLock;
    juce::Array<juce::WeakReference<Dispatchable>> pendingTargets;

    std::atomic<int> numFailed { 0 };

    std::unique_ptr<SampleThreadPool> threadPool;
    juce::ReferenceCountedObjectPtr<DeferredJob> deferredJob;

    std::unique_ptr<FallbackPoolHost> fallbackPoolHost;
    std::unique_ptr<ModulatorSamplerSoundPool> soundPool;

    std::atomic<int> diskMode { 0 };
    std::atomic<bool> skipPreloading { false };

    mutable juce::CriticalSection samplerListLock;
    juce::Array<juce::WeakReference<SamplerHandle>> samplers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleManager)
    JUCE_DECLARE_NON_COPYABLE (SampleManager)
};

} // namespace quor
