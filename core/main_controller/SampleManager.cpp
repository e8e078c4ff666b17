#include "SampleManager.h"

#include "core/main_controller/MainController.h"

namespace quor
{

class SampleManager::LoadingThread : public juce::Thread
{
public:
    explicit LoadingThread (SampleManager& m) : juce::Thread ("Sample Loading Thread"), manager (m) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (-1);

            if (! threadShouldExit())
                manager.runDeferredFunctions();
        }
    }

private:
    SampleManager& manager;
};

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
    if (auto* m = manager.get())
        m->removePreloadListener (this);

    masterReference.clear();
}

//==============================================================================
SampleManager::SampleManager (MainController& owner)
    : mc (owner),
      updater (std::make_unique<PreloadListenerUpdater> (*this)),
      thread (std::make_unique<LoadingThread> (*this))
{
    thread->startThread (juce::Thread::Priority::high);
}

SampleManager::~SampleManager()
{
    {
        const juce::ScopedLock sl (listenerLock);
        preloadListeners.clear();
    }

    stopLoadingThread (2000);

    // Unrun items return their tickets as they are destroyed.
    DeferredItem item;

    while (deferred.pop (item))
        item = DeferredItem();

    thread.reset();
    updater.reset();
    masterReference.clear();
}

void SampleManager::stopLoadingThread (int timeoutMs)
{
    if (thread != nullptr)
    {
        thread->signalThreadShouldExit();
        thread->notify();
        thread->stopThread (timeoutMs);
    }
}

juce::Thread::ThreadID SampleManager::getLoadingThreadId() const noexcept
{
    return thread != nullptr ? thread->getThreadId() : nullptr;
}

//==============================================================================
bool SampleManager::addDeferredFunction (Dispatchable* target, const Dispatchable::Function& f)
{
    {
        const juce::ScopedLock sl (pendingLock);
        pendingTargets.add (target);
    }

    DeferredItem item { SafeFunctionCall (target, f), target, SuspendHelpers::ScopedTicket (&mc) };

    if (! deferred.push (std::move (item)))
    {
        removePending (target);
        juce::Logger::writeToLog ("The deferred-job queue is full: a job was not queued");
        return false;
    }

    setPreloadFlag();

    // Only the loading thread's own wake-up is signalled: no other waiting job is cancelled.
    if (thread != nullptr)
        thread->notify();

    return true;
}

bool SampleManager::hasPendingFunction (Dispatchable* target) const
{
    const juce::ScopedLock sl (pendingLock);

    for (auto& p : pendingTargets)
        if (p.get() == target)
            return true;

    return false;
}

void SampleManager::removePending (Dispatchable* target)
{
    const juce::ScopedLock sl (pendingLock);

    for (int i = 0; i < pendingTargets.size(); ++i)
    {
        if (pendingTargets.getReference (i).get() == target)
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
    while (! thread->threadShouldExit() && deferred.pop (item))
    {
        runOne (item);
        item = DeferredItem(); // returns its ticket
    }

    clearPreloadFlag();
}

void SampleManager::runOne (DeferredItem& item)
{
    auto& killState = mc.getKillStateHandler();

    setPreloadMessage ("Kill voices...");

    bool silent = false;

    for (int attempt = 0; attempt < maxSilenceAttempts && ! silent && ! thread->threadShouldExit(); ++attempt)
    {
        int timeout = silenceTimeoutMs;
        silent = killState.waitForSuspension (&timeout);
    }

    setPreloadMessage ({});

    if (silent)
    {
        item.call.call();
        killState.releaseSuspension();
    }
    else
    {
        numFailed.fetch_add (1);
        juce::Logger::writeToLog ("A deferred job was not run: the audio did not go silent");
    }

    // A target that died meanwhile reads null, as does its pending entry.
    removePending (item.target.get());
}

//==============================================================================
void SampleManager::handleNonRealtimeState()
{
    const auto flag = nonRealtime.load();

    if (flag == lastNonRealtime)
        return;

    lastNonRealtime = flag;

    if (mc.nonRealtimeBroadcaster.getNumListeners() > 0)
        mc.nonRealtimeBroadcaster.sendMessage (juce::sendNotificationAsync, flag);
}

//==============================================================================
void SampleManager::setPreloadFlag()
{
    if (! preloading.exchange (true))
        updatePending.store (true);
}

void SampleManager::clearPreloadFlag()
{
    progress.store (0.0);
    preloading.store (false);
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

    if (! updatePending.compare_exchange_strong (expected, false))
        return;

    juce::Array<juce::WeakReference<PreloadListener>> copy;

    {
        const juce::ScopedLock sl (listenerLock);
        copy = preloadListeners;
    }

    const auto state = preloading.load();

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->preloadStateChanged (state);
}

} // namespace quor
