#pragma once

#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <memory>

namespace quor
{
class MainController;
class QuorJavascriptEngine;
}

namespace quor::ScriptingObjects
{

/** "BackgroundTask" (Engine.createBackgroundTask): a worker thread of the script's own.
    A run calls one script function on the worker (callOnBackgroundThread) or runs an outside
    program and hands each line of its output to a script function (runProcess); a finish
    callback hears (false, false) before a run starts and (true, cancelled) after it ended.
    killVoicesAndCall runs a function on the sample-loading thread with the audio suspended
    instead (it does not use the worker).

    Stopping never kills the thread: a stop asks the worker to exit, waits up to the
    time-out and reports when it is still running; the run then goes on until its function
    returns (a function that never polls shouldAbort is ended by the engine's time-out), and
    a new run waits for it.

    Life time: the task has one owner at a time. The script's references own it; a start
    (callOnBackgroundThread, runProcess) takes one more reference on the script's thread,
    while the script still holds the task, and hands it to the worker, which gives it back
    on the message thread after run() has returned. So a task held only by a local of a
    callback lives until its run has ended, no reference is ever made from a count of zero,
    and the last release never happens on the task's own worker. The destructor and the
    engine's abort (sent when the engine is destroyed) wait for the worker as well, so a
    task that outlives its processor never calls into a dead engine.

    runProcess starts the program in a process group of its own (ProcessGroupChild): a stop,
    the engine's abort and the task's destruction end the program and everything it started
    (SIGTERM, SIGKILL after a second) and wait for them, so no child outlives its processor.

    Process output reaches the log function line by line, each with its line break; a line
    longer than maxLinePieceBytes is handed on in pieces of that size. A program that cannot
    be found gives only (task, true, 0).

    Threads:
    - script methods: the script's thread; the background and log functions: the worker;
    - the finish callback: queued on the scripting thread;
    - the status message and the property set: the lock (write side for setters, read side
      for getters); progress, time-out and the forward flag are atomics;
    - the running child process is guarded by jobLock, so an abort from another thread can
      end it while the worker waits for its output.
*/
class ScriptBackgroundTask : public ConstScriptingObject,
                             public juce::Thread
{
public:
    static constexpr int maxLinePieceBytes = 64 * 1024;

    /** The debugger's view of a task; it lives with the interface library. */
    class TaskViewer;

    ScriptBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name);
    ~ScriptBackgroundTask() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("BackgroundTask"); return id; }

    void sendAbortSignal (bool blocking);
    bool shouldAbort();
    void setProperty (juce::String id, juce::var value);
    juce::var getProperty (juce::String id);
    void runProcess (juce::var command, juce::var args, juce::var logFunction);
    void setFinishCallback (juce::var f);
    void callOnBackgroundThread (juce::var f);
    bool killVoicesAndCall (juce::var f);
    double getProgress() const { return progress.load(); }
    void setProgress (double p);
    void setTimeOut (int ms) { timeOut.store (ms); }
    void setStatusMessage (juce::String m);
    juce::String getStatusMessage();
    void setForwardStatusToLoadingThread (bool shouldForward) { forwardStatus.store (shouldForward); }

    /** The command line of a runProcess call: the command, then each array element, or the
        tokens of a text (split at spaces, quotes kept inside a token; a token wholly inside
        one pair of matching quotes loses them), trimmed, empty entries removed. */
    static juce::StringArray buildCommandLine (const juce::var& command, const juce::var& args);

    void run() override;

private:
    struct ProcessJob;

    /** Asks the worker to exit and waits up to the time-out; false (reported) when it still runs. */
    bool stopWorker();
    void startWorker();
    void callFinishCallback (bool finished, bool cancelled);
    void runProcessJob (ProcessJob& job, const juce::var& self);
    void forwardLoadingState (bool starting);
    void extendEngineTimeout();
    void killRunningChild();

    juce::WeakReference<MainController> controller;
    juce::WeakReference<ScriptFunctionCaller> engineRef;
    std::atomic<bool> forwardStatus { false };
    std::atomic<double> progress { 0.0 };
    std::atomic<int> timeOut { 500 };
    ReadWriteSpinLock lock;
    juce::String statusMessage;
    juce::NamedValueSet properties;
    ScriptCallbackSlot backgroundFunction, finishCallback;

    juce::CriticalSection jobLock;
    std::unique_ptr<ProcessJob> processJob; // replaced only while the worker is idle

    // The reference a start hands to its worker: set by startWorker before the thread starts,
    // taken by run() (the thread's start orders the two).
    juce::var workerReference;

    JUCE_DECLARE_NON_COPYABLE (ScriptBackgroundTask)
};

} // namespace quor::ScriptingObjects
