#include "scripting/processors/JavascriptThreadPool.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tools/threading/ThreadStopping.h"

namespace quor
{

//==============================================================================
JavascriptThreadPool::Task::Task (Type t, JavascriptProcessor* p, Function f)
    : type (t), function (std::move (f))
{
    if (p != nullptr)
    {
        processor = p->getTaskHandle();
        mc = p->getMainControllerOfScript();
        compileGeneration = p->getCompileGeneration();
    }
}

JavascriptThreadPool::Task::Task (Type t, JavascriptProcessor::TaskHandlePtr handle, MainController* controller,
                                  uint32_t generation, Function f)
    : type (t), processor (std::move (handle)), function (std::move (f)), mc (controller), compileGeneration (generation)
{
}

JavascriptProcessor* JavascriptThreadPool::Task::getProcessor() const noexcept
{
    return processor != nullptr ? processor->get() : nullptr;
}

bool JavascriptThreadPool::Task::isHiddenByCompilation() const
{
    auto* p = getProcessor();
    return type != Compilation && p != nullptr && p->getCompileGeneration() != compileGeneration;
}

juce::Result JavascriptThreadPool::Task::callWithResult()
{
    if (mc == nullptr)
        return juce::Result::fail ("Processor deleted");

    auto& pool = mc->getJavascriptThreadPool();

    if (pool.threadShouldExit())
        return juce::Result::fail ("Aborted");

    if (! function)
        return juce::Result::fail ("invalid function");

    // Processors are deleted under the script lock: the weak reference is read only inside it.
    LockHelpers::ScopedTypeLock sl (*mc, LockHelpers::ScriptLock);

    auto* p = getProcessor();

    if (p == nullptr)
        return juce::Result::fail ("Processor deleted");

    if (isHiddenByCompilation())
    {
        pool.numDropped.fetch_add (1);
        return juce::Result::ok();
    }

    const bool wasBusy = pool.busy.exchange (true);
    const int previousType = pool.currentType.exchange (type);
    auto* previousRunning = pool.setRunningTask (p);

    // No exception of a task may end the pool's thread: a task's own failure is its result.
    auto r = juce::Result::ok();

    try
    {
        r = function (p);
    }
    catch (const std::bad_alloc&)   { r = juce::Result::fail ("out of memory"); }
    catch (const std::exception& e) { r = juce::Result::fail (e.what()); }
    catch (const juce::String& e)   { r = juce::Result::fail (e); }

    pool.setRunningTask (previousRunning);
    pool.currentType.store (previousType);
    pool.busy.store (wasBusy);
    return r;
}

//==============================================================================
JavascriptThreadPool::JavascriptThreadPool (MainController* mc)
    : juce::Thread ("Javascript Thread"),
      ControlledObject (mc)
{
    compileLock.setEnabled (true);
    globalServer = std::make_unique<GlobalServer> (mc);
}

JavascriptThreadPool::~JavascriptThreadPool()
{
    // No script may run while the server goes (a Server object could reach into it), so the
    // worker stops first; the server then ends its request in flight within a second.
    cancelAllJobs();
    globalServer.reset();
    quor::stopThreadWithoutKilling (*this, stopTimeoutMs);
}

JavascriptProcessor* JavascriptThreadPool::setRunningTask (JavascriptProcessor* p) noexcept
{
    const juce::SpinLock::ScopedLockType sl (runningLock);
    std::swap (runningProcessor, p);
    return p;
}

void JavascriptThreadPool::abortRunningScript()
{
    // The running task holds the script lock, so its processor cannot be deleted while the
    // pointer is set; the pointer is cleared before the lock is released.
    const juce::SpinLock::ScopedLockType sl (runningLock);

    if (runningProcessor != nullptr)
        runningProcessor->abortRunningScript();
}

//==============================================================================
void JavascriptThreadPool::addJob (Task::Type type, JavascriptProcessor* p, const Task::Function& f)
{
    auto& ksh = getMainController()->getKillStateHandler();
    const auto thread = ksh.getCurrentThread();

    if (thread == KillStateHandler::AudioThread)
    {
        numDropped.fetch_add (1);
        return;
    }

    if (type != Task::Compilation && sleeping.load())
    {
        numDropped.fetch_add (1);
        return;
    }

    auto runNow = [&]
    {
        // A callback runs at once only when the script lock is free or this thread's already;
        // while another thread holds it the callback is queued, not waited for: the caller
        // may be inside a data object's listener lock, which a script holding the script lock
        // takes when it registers with that object, and waiting would order the two locks
        // both ways. Other task types are never queued from here, so they wait.
        const bool isCallback = type == Task::HighPriorityCallback || type == Task::LowPriorityCallback;
        const LockHelpers::ScopedTypeLock scriptLock (getMainController(), LockHelpers::ScriptLock,
                                                      LockHelpers::ScopedTypeLock::TryOnly {});

        if (isCallback && ! scriptLock.mayRun())
        {
            pushTask (Task (type, p, f));
            return;
        }

        Task t (type, p, f);
        auto r = t.callWithResult();

        if (r.failed())
            reportFailure (t, r);
    };

    switch (thread)
    {
        case KillStateHandler::MessageThread:
            if (ksh.isActive())
                pushTask (Task (type, p, f));
            else
                runNow();
            return;

        case KillStateHandler::SampleLoadingThread:
            if (type == Task::LowPriorityCallback)
                pushTask (Task (type, p, f));
            else
                runNow();
            return;

        case KillStateHandler::ScriptingThread:
            if (busy.load() && type == currentType.load())
                runNow();
            else if (type == Task::LowPriorityCallback)
                pushTask (Task (type, p, f));
            else
                runNow();
            return;

        default:
            pushTask (Task (type, p, f));
            return;
    }
}

void JavascriptThreadPool::addTask (Task&& task)
{
    if (getMainController()->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread
        || (task.type != Task::Compilation && sleeping.load()))
    {
        numDropped.fetch_add (1);
        return;
    }

    pushTask (std::move (task));
}

void JavascriptThreadPool::pushTask (Task&& t)
{
    switch (t.type)
    {
        case Task::Compilation:
            compileQueue.push ({ std::move (t), SuspendHelpers::ScopedTicket (getMainController()) });
            break;

        case Task::HighPriorityCallback:
            highPriorityQueue.push ({ std::move (t), {}, numPausesEnded.load() });
            break;

        case Task::LowPriorityCallback:
            lowPriorityQueue.push ({ std::move (t), {}, numPausesEnded.load() });
            break;

        default:
            return; // never queued, the worker is not woken
    }

    notify();
}

void JavascriptThreadPool::addDeferredPaintJob (DeferredPaintTarget* panel)
{
    if (getMainController()->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        return;

    deferredPaintQueue.push (juce::WeakReference<DeferredPaintTarget> (panel));
    notify();
}

//==============================================================================
void JavascriptThreadPool::reportFailure (Task& t, const juce::Result& r)
{
    numFailed.fetch_add (1);

    auto* mc = getMainController();
    LockHelpers::ScopedTypeLock sl (*mc, LockHelpers::ScriptLock);

    if (auto* p = t.getProcessor())
        p->setLastResult (r);
}

juce::Result JavascriptThreadPool::runTask (Task& t)
{
    auto r = t.callWithResult();

    if (r.failed())
        reportFailure (t, r);

    return r;
}

juce::Result JavascriptThreadPool::executeCompileLevel (CompiledList& compiled)
{
    // A paused thread polls this level: re-arming the pause here would wipe the compile
    // request that is meant to end it.
    if (! sleeping.load())
        allowSleep.store (true);

    auto result = juce::Result::ok();
    Element e;

    while (! threadShouldExit() && compileQueue.pop (e)) // the previous element's ticket goes back here
    {
        ReadWriteSpinLock::ScopedWriteLock sl (compileLock);

        waitForSuspensionBeforeCompile();

        const auto r = e.task.function ? runTask (e.task) : juce::Result::fail ("Invalid function call");

        if (r.failed())
            result = r;

        getMainController()->getKillStateHandler().releaseSuspension();

        if (e.task.processor != nullptr && std::find (compiled.begin(), compiled.end(), e.task.processor) == compiled.end())
            compiled.push_back (e.task.processor);

        e.ticket.release();
    }

    return result;
}

void JavascriptThreadPool::executeCallbackLevel (ConcurrentTaskQueue<Element>& queue)
{
    Element e;

    while (! threadShouldExit() && ! sleeping.load() && queue.pop (e))
    {
        // A callback that waited through a pause is stale: dropped here, on the queue's
        // consumer, where its function and references are freed.
        if (e.pausesEndedWhenQueued != numPausesEnded.load())
        {
            numDropped.fetch_add (1);
            continue;
        }

        if (! e.task.function)
        {
            reportFailure (e.task, juce::Result::fail ("Invalid function call"));
            continue;
        }

        runTask (e.task);
    }
}

void JavascriptThreadPool::executeDeferredPaints()
{
    juce::WeakReference<DeferredPaintTarget> panel;

    while (! threadShouldExit() && deferredPaintQueue.pop (panel))
    {
        auto* mc = getMainController();
        LockHelpers::ScopedTypeLock sl (*mc, LockHelpers::ScriptLock);

        if (auto* p = panel.get())
        {
            const bool wasBusy = busy.exchange (true);
            p->repaintDeferred();
            busy.store (wasBusy);
        }
    }
}

juce::Result JavascriptThreadPool::executeQueue (Task::Type level, CompiledList& compiled)
{
    auto result = executeCompileLevel (compiled);

    if (level == Task::Compilation || level == Task::Unqueued)
        return result;

    executeCallbackLevel (highPriorityQueue);

    if (level == Task::HighPriorityCallback)
        return result;

    executeCallbackLevel (lowPriorityQueue);
    executeDeferredPaints();
    return result;
}

void JavascriptThreadPool::run()
{
    getMainController()->getKillStateHandler().setScriptingThreadId (ThreadIdentity::current());

    while (! threadShouldExit())
    {
        CompiledList compiled;
        compiled.reserve (16);
        executeQueue (Task::LowPriorityCallback, compiled);
        wait (idleWaitMs);
    }
}

void JavascriptThreadPool::cancelAllJobs()
{
    signalThreadShouldExit();
    notify();

    // Every loop pass, call and long built-in of a script checks the abort, so the worker
    // returns within milliseconds. It is never killed: a killed thread would leave the
    // script lock held, or keep running the script regardless. The abort is repeated to
    // also stop a run that started after it; the worker is waited for without the script
    // lock, which it may be waiting for.
    const auto start = juce::Time::getMillisecondCounter();
    bool reported = false;

    while (isThreadRunning())
    {
        abortRunningScript();
        notify();
        waitForThreadToExit (10);

        if (! reported && juce::Time::getMillisecondCounter() - start > (juce::uint32) stopTimeoutMs)
        {
            reported = true;
            juce::Logger::writeToLog ("Javascript Thread: still stopping after " + juce::String (stopTimeoutMs) + " ms");
        }
    }

    compileQueue.clear();
    lowPriorityQueue.clear();
    highPriorityQueue.clear();
    deferredPaintQueue.clear();
}

void JavascriptThreadPool::waitForSuspensionBeforeCompile()
{
    auto& ksh = getMainController()->getKillStateHandler();

    if (ksh.isActive())
        ksh.waitForSuspension();
}

bool JavascriptThreadPool::suspendAudioAndExtendTimeOut (QuorJavascriptEngine* engine)
{
    auto& ksh = getMainController()->getKillStateHandler();

    if (! ksh.isActive())
        return false;

    int wait = 1000;
    const bool silent = ksh.waitForSuspension (&wait);

    if (silent && engine != nullptr && wait > 0)
        engine->extendTimeout (wait);

    return silent;
}

//==============================================================================
void JavascriptThreadPool::addSleepListener (JavascriptSleepListener* l)
{
    for (auto& existing : sleepListeners)
        if (existing.get() == l)
            return;

    sleepListeners.add (l);
    numSleepListeners.fetch_add (1);
}

void JavascriptThreadPool::postDebuggerNotice (DebuggerNotice&& notice) noexcept
{
    if (debuggerNotices.push (std::move (notice)))
        debuggerNoticeDelivery.triggerAsyncUpdate();
}

void JavascriptThreadPool::notifySleepListeners (const juce::Identifier& location, int line, bool isSleeping) noexcept
{
    if (numSleepListeners.load() == 0)
        return;

    DebuggerNotice notice;
    notice.kind = isSleeping ? DebuggerNotice::Kind::pauseBegins : DebuggerNotice::Kind::pauseEnds;
    notice.location = location;
    notice.line = line;
    postDebuggerNotice (std::move (notice));
}

void JavascriptThreadPool::DebuggerNoticeDelivery::handleAsyncUpdate()
{
    DebuggerNotice notice;

    while (pool.debuggerNotices.pop (notice))
    {
        if (notice.kind == DebuggerNotice::Kind::rebuild)
        {
            if (auto* p = notice.processor.get())
                p->rebuildDebugInformationWhilePaused();
        }
        else
        {
            for (auto& l : pool.sleepListeners)
                if (auto* listener = l.get())
                    listener->sleepStateChanged (notice.location, notice.line, notice.kind == DebuggerNotice::Kind::pauseBegins);
        }

        // The references the notice held are released here, on the message thread.
        notice = {};
    }
}

bool JavascriptThreadPool::mayPauseCallingThread() const noexcept
{
    const auto thread = getMainController()->getKillStateHandler().getCurrentThread();

    // The message thread never pauses (the host's and the tools' events would stop), nor a
    // host's audio callback; only the studio lets its own audio thread pause.
    const bool pausingThread = thread == KillStateHandler::ScriptingThread || thread == KillStateHandler::SampleLoadingThread
                               || (thread == KillStateHandler::AudioThread && mayAudioThreadPause());

    return pausingThread && allowSleep.load();
}

JavascriptThreadPool::SleepScope::SleepScope (JavascriptThreadPool& p, const juce::Identifier& id, int lineNumber,
                                              JavascriptProcessor* rebuildOf)
    : pool (p), location (id), line (lineNumber), wasSleeping (p.sleeping.load()),
      wasPausedKind (p.pausedThreadKind.load())
{
    if (! pool.mayPauseCallingThread())
        return;

    auto& ksh = pool.getMainController()->getKillStateHandler();
    const auto thread = ksh.getCurrentThread();
    const bool isAudio = thread == KillStateHandler::AudioThread;
    // JUCE's lookup of the calling thread's object takes a lock (and, on a thread that JUCE
    // did not start, makes that thread's record): it is made once per thread. The threads
    // that pause are JUCE's (the script and loading threads, the studio player's audio thread).
    thread_local juce::Thread* const juceThread = juce::Thread::getCurrentThread();

    // The ways out besides a resume and a compile request: the thread asked to exit, or the
    // engine killed. A thread that can be told neither way does not wait at all.
    const auto shouldAbort = [&ksh, isAudio]
    {
        if (ksh.getCurrentState() >= KillStateHandler::ShutdownRequested)
            return true;

        if (juceThread != nullptr)
            return juceThread->threadShouldExit();

        return ! isAudio;
    };

    paused = true;
    pool.notifySleepListeners (location, line, true);
    pool.pausedThreadKind.store ((int) thread);
    pool.sleeping.store (true);
    pool.resumeRequested.store (false);

    // The rebuild is posted once the pause is known to the message thread: it then finds
    // the script standing still.
    if (rebuildOf != nullptr)
    {
        DebuggerNotice rebuild;
        rebuild.processor = rebuildOf;
        pool.postDebuggerNotice (std::move (rebuild));
    }

    const auto start = juce::Time::getMillisecondCounter();

    while (pool.allowSleep.load() && ! pool.resumeRequested.load() && ! shouldAbort())
    {
        // Compilations are not run from inside the pause: one could delete the engine whose
        // script is paused on this stack. The compile request ends the pause instead.
        juce::Thread::sleep (pausePollMs);
    }

    pausedMs = (int) (juce::Time::getMillisecondCounter() - start);
    pool.notifySleepListeners (location, line, false);
}

JavascriptThreadPool::SleepScope::~SleepScope()
{
    pool.sleeping.store (wasSleeping);
    pool.pausedThreadKind.store (wasPausedKind);

    // The callbacks queued before the pause ended are dropped by the worker, the queues'
    // only consumer: clearing them here would free the tasks on the paused thread (an audio
    // thread in the studio) and pop the queues beside the worker.
    if (paused)
        pool.numPausesEnded.fetch_add (1);

    pool.notifySleepListeners (location, line, false);
}

} // namespace quor
