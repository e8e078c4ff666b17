#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/KillStateHandler.h"
#include "core/main_controller/SuspendHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/events/LockfreeQueue.h"
#include "tools/threading/ConcurrentTaskQueue.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quor
{

class JavascriptProcessor;
class MainController;
class GlobalServer;

/** Told (on the message thread) when the scripting thread pauses at a breakpoint or goes on. */
class JavascriptSleepListener
{
public:
    virtual ~JavascriptSleepListener() = default;
    virtual void sleepStateChanged (const juce::Identifier& location, int lineNumber, bool isSleeping) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptSleepListener)
};

/** The single worker thread ("Javascript Thread") that runs script work which must not run on
    the audio thread and should not block the message thread: compilations, callbacks that
    other threads ask for, and deferred repaints of script panels.

    Every unit of work is a Task (a type, a weak reference to its script processor and a
    function). addJob decides by calling thread and type whether a task runs at once, is
    queued for the worker or is dropped (see addJob). The worker wakes when something is
    queued, or after 500 ms, and runs its queues in the order compile, high priority, low
    priority, deferred paints. Every task runs under the main controller's script lock.

    Deliberate deviations from the older behaviour:
    - A failing task (a script error, "Processor deleted", a failed compilation) is reported
      to its own processor and the pass goes on; nothing else is discarded because of it.
    - A compilation discards only its own processor's callbacks that were queued before it
      (each task carries the processor's compile generation from when it was queued).
    - A breakpoint pause (SleepScope) never pauses the message thread, pauses an audio thread
      only where that is allowed (setAudioThreadMayPause), and runs no compilation inside the
      pause: a compile request ends it instead.
    - cancelAllJobs aborts the running script first and stops the worker without holding the
      script lock, so it returns at once even while a script loops; the worker is never
      killed (a killed thread could keep the script lock).
    - A task that throws (out of memory, a standard exception) fails with that text; the
      worker goes on.

    Threads: addJob from any thread (the audio thread's tasks are dropped, without locking or
    allocating); only the worker consumes the queues. The callbacks still queued when a pause
    ends are dropped by the worker as it meets them (each task carries the number of pauses
    ended when it was queued), so a paused audio thread never frees a task nor pops a queue.
*/
class JavascriptThreadPool : public juce::Thread,
                             public ControlledObject
{
public:
    static constexpr int idleWaitMs = 500;
    static constexpr int pausePollMs = 200;
    static constexpr int stopTimeoutMs = 1000;

    /** One unit of script work. */
    struct Task
    {
        enum Type
        {
            Compilation = 0,
            Unqueued,
            HighPriorityCallback,
            LowPriorityCallback,
            DeferredPaintRoutine,
            None
        };

        using Function = std::function<juce::Result (JavascriptProcessor*)>;

        Task() = default;
        Task (Type t, JavascriptProcessor* p, Function f);

        /** A task for the processor behind the handle, as it was at the given compile
            generation: for threads that keep only the handle (a processor pointer could be
            dangling there). */
        Task (Type t, JavascriptProcessor::TaskHandlePtr handle, MainController* mc, uint32_t generation, Function f);

        /** Runs the task under the script lock of the processor's controller: "Aborted" while
            the pool stops, "Processor deleted" when the processor is gone, "invalid function"
            for an empty function. The processor is looked at only under the lock, under
            which processors are deleted. */
        juce::Result callWithResult();

        Type getType() const noexcept { return type; }
        JavascriptProcessor* getProcessor() const noexcept;
        bool isHiddenByCompilation() const;

        Type type = None;
        std::shared_ptr<JavascriptProcessor::TaskHandle> processor; ///< empty once the processor is gone
        Function function;
        MainController* mc = nullptr;
        uint32_t compileGeneration = 0; ///< the processor's generation when the task was made
    };

    /** What a script panel offers for a repaint deferred to this thread (stand-in for the
        interface model's panel). */
    class DeferredPaintTarget
    {
    public:
        virtual ~DeferredPaintTarget() = default;

        /** Called on the scripting thread. */
        virtual void repaintDeferred() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DeferredPaintTarget)
    };

    explicit JavascriptThreadPool (MainController* mc);
    ~JavascriptThreadPool() override;

    /** The only entry for tasks. By calling thread:
        - audio thread: dropped (counted);
        - message thread: queued while the kill-state handler is active, else run at once;
        - loading thread: low-priority tasks are queued, others run at once;
        - scripting thread: a task of the type that is running runs at once (nested); other
          low-priority tasks are queued; other types run at once;
        - any other thread: queued.
        While the thread is paused at a breakpoint, every type but Compilation is dropped.
        Queued compilations hold a suspension ticket (the audio stays silent until they ran);
        Unqueued, DeferredPaintRoutine and None tasks are never queued. */
    void addJob (Task::Type type, JavascriptProcessor* p, const Task::Function& f);

    /** Queues a task made with a processor handle, from a thread that is none of the
        engine's own (the server thread, a download's thread): it is always queued, never
        run at once; dropped as addJob drops (audio thread, a pause). */
    void addTask (Task&& task);

    /** The engine's one queue of script HTTP calls and downloads, made with the pool and
        deleted first when the pool goes. */
    GlobalServer& getGlobalServer() noexcept { return *globalServer; }

    /** Queues a repaint of the panel for the scripting thread. Any thread but the audio thread. */
    void addDeferredPaintJob (DeferredPaintTarget* panel);

    /** Runs the queues up to the level (Compilation ... LowPriorityCallback); the result of the
        last failing task, or ok. Fills the list with the processors compiled in this pass. */
    juce::Result executeQueue (Task::Type level, std::vector<JavascriptProcessor::TaskHandlePtr>& compiled);

    /** Stops the worker (aborting the running script first) and discards every queue. */
    void cancelAllJobs();

    void addSleepListener (JavascriptSleepListener* l);

    /** Whether something that can resume a pause (a debugger view) listens. Any thread. */
    bool hasSleepListeners() const noexcept { return numSleepListeners.load() > 0; }
    bool isSleeping() const noexcept { return sleeping.load(); }
    void resume() noexcept { resumeRequested.store (true); }

    /** Whether a breakpoint may pause an audio thread: only where this program owns the audio
        callback (the studio). A host's audio callback must never block, so a plug-in keeps
        the default, false, and its audio thread refuses the pause. Any thread. */
    void setAudioThreadMayPause (bool shouldPause) noexcept { audioThreadMayPause.store (shouldPause); }
    bool mayAudioThreadPause() const noexcept { return audioThreadMayPause.load(); }

    /** The kind of thread (KillStateHandler::TargetThread) paused at a breakpoint now, or
        KillStateHandler::Free. Any thread. */
    int getPausedThreadKind() const noexcept { return pausedThreadKind.load(); }

    /** A compile request clears it, which ends a pause of the scripting thread; the worker's
        next compile level (at the latest after idleWaitMs) sets it again. */
    void setAllowSleep (bool shouldAllow) noexcept { allowSleep.store (shouldAllow); }
    bool isSleepAllowed() const noexcept { return allowSleep.load(); }

    bool isBusy() const noexcept { return busy.load(); }
    Task::Type getCurrentTaskType() const noexcept { return (Task::Type) currentType.load(); }

    /** Tasks given up: posted on the audio thread, during a pause, still queued when a pause
        ended, hidden by a compilation. */
    int getNumDroppedTasks() const noexcept { return numDropped.load(); }

    /** Tasks that failed and were reported to their processor (or had none left). */
    int getNumFailedTasks() const noexcept { return numFailed.load(); }

    /** The lock whose write side the pool holds while it compiles: script look-and-feels
        draw only when they get its read side without waiting. */
    ReadWriteSpinLock& getLookAndFeelRenderLock() noexcept { return compileLock; }

    /** Waits for the audio to be suspended before a compile task (1000 ms at most). The wait
        never counts against the script: the compilation makes a fresh engine afterwards. */
    void waitForSuspensionBeforeCompile();

    /** For a script method that changes modules: on the scripting or loading thread, while
        the engine runs, waits (1000 ms at most) until the audio is suspended and adds the
        wait the handler reports to the engine's time-out, so the wait never times the
        script out. True when the audio went silent; the caller then ends a possible idle
        hold with KillStateHandler::releaseSuspension. */
    bool suspendAudioAndExtendTimeOut (QuorJavascriptEngine* engine);

    /** Whether a SleepScope made now on the calling thread would pause it: the scripting and
        loading threads, and an audio thread where setAudioThreadMayPause allows it, while
        sleeping is allowed. Any thread; neither locks nor allocates. */
    bool mayPauseCallingThread() const noexcept;

    /** Pauses the calling thread at a breakpoint until resume(), a compile request, the
        engine's kill (its shutdown requested) or the thread's exit. Pauses the threads
        mayPauseCallingThread names; on any other thread it does nothing. A thread that JUCE
        does not run and that is no audio thread cannot be asked to exit: its pause ends at
        once. A compile request ends the pause and runs once the paused task returned (never
        inside the pause, whose script would lose its engine).

        Once the pause has begun, the rebuild of the debug entries of rebuildOf (when given)
        is left for the message thread, which makes it while the script stands still. The
        sleep listeners hear the pause begin and end. What the pause leaves for the message
        thread goes through preallocated storage: a paused audio thread neither allocates nor
        frees. */
    class SleepScope
    {
    public:
        SleepScope (JavascriptThreadPool& pool, const juce::Identifier& location, int lineNumber,
                    JavascriptProcessor* rebuildOf = nullptr);
        ~SleepScope();

        /** The time spent paused, in milliseconds. */
        int getPausedMilliseconds() const noexcept { return pausedMs; }

    private:
        JavascriptThreadPool& pool;
        const juce::Identifier location;
        const int line;
        const bool wasSleeping;
        const int wasPausedKind;
        bool paused = false;
        int pausedMs = 0;
    };

    /** The pool's thread body. */
    void run() override;

private:
    friend struct Task;

    struct Element
    {
        Task task;
        SuspendHelpers::ScopedTicket ticket; // empty for callback levels
        uint32_t pausesEndedWhenQueued = 0;  // a callback queued before a pause ended is dropped
    };

    using CompiledList = std::vector<JavascriptProcessor::TaskHandlePtr>;

    void pushTask (Task&& t);
    juce::Result runTask (Task& t);
    juce::Result executeCompileLevel (CompiledList& compiled);
    void executeCallbackLevel (ConcurrentTaskQueue<Element>& queue);
    void executeDeferredPaints();
    void reportFailure (Task& t, const juce::Result& r);
    /** What a pause leaves for the message thread: the sleep listeners' notices and the
        rebuilds of debug entries, in the order they were posted. */
    struct DebuggerNotice
    {
        enum class Kind { pauseBegins, pauseEnds, rebuild };

        Kind kind = Kind::rebuild;
        juce::Identifier location;
        int line = 0;
        juce::WeakReference<JavascriptProcessor> processor; // of a rebuild
    };

    struct DebuggerNoticeDelivery : public LockfreeAsyncUpdater
    {
        explicit DebuggerNoticeDelivery (JavascriptThreadPool& p) : pool (p) {}
        void handleAsyncUpdate() override;
        JavascriptThreadPool& pool;
    };

    /** Any thread, without allocating or freeing (the notice's references are released on the
        message thread). A notice that finds the queue full is dropped. */
    void postDebuggerNotice (DebuggerNotice&& notice) noexcept;
    void notifySleepListeners (const juce::Identifier& location, int line, bool isSleeping) noexcept;

    JavascriptProcessor* setRunningTask (JavascriptProcessor* p) noexcept; // returns the previous one
    void abortRunningScript();

    juce::Array<juce::WeakReference<JavascriptSleepListener>> sleepListeners; // message thread
    std::atomic<int> numSleepListeners { 0 };
    std::atomic<bool> sleeping { false };
    std::atomic<bool> resumeRequested { false };
    std::atomic<bool> allowSleep { true };
    std::atomic<bool> audioThreadMayPause { false };
    std::atomic<int> pausedThreadKind { KillStateHandler::Free };
    std::atomic<bool> busy { false };
    std::atomic<int> currentType { Task::Compilation };
    std::atomic<int> numDropped { 0 };
    std::atomic<int> numFailed { 0 };
    std::atomic<uint32_t> numPausesEnded { 0 }; // counted by the paused thread, read by the worker

    ReadWriteSpinLock compileLock;

    std::unique_ptr<GlobalServer> globalServer;

    // The processor whose task holds the script lock now: written by the executing thread
    // under runningLock, read by cancelAllJobs under it to abort that processor's script.
    juce::SpinLock runningLock;
    JavascriptProcessor* runningProcessor = nullptr;

    LockfreeQueue<DebuggerNotice> debuggerNotices { 64 };
    DebuggerNoticeDelivery debuggerNoticeDelivery { *this };

    ConcurrentTaskQueue<Element> compileQueue { 128 };
    ConcurrentTaskQueue<Element> lowPriorityQueue { 8192 };
    ConcurrentTaskQueue<Element> highPriorityQueue { 2048 };
    ConcurrentTaskQueue<juce::WeakReference<DeferredPaintTarget>> deferredPaintQueue { 1024 };

    JUCE_DECLARE_NON_COPYABLE (JavascriptThreadPool)
};

} // namespace quor
