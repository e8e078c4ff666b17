#include "scripting/api_objects/ScriptBackgroundTask.h"

#include "core/main_controller/KillStateHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/SampleManager.h"
#include "core/processors/Processor.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/platform/ProcessGroupChild.h"

#include <memory>
#include <unistd.h>

namespace quor::ScriptingObjects
{

namespace
{
constexpr const char* workerBlockingAbortText = "Can't stop with blocking on the worker thread";

/** Whether the command names a program that can be started: a path to an executable file,
    or a name found as one on the PATH. */
bool isStartableProgram (const juce::String& command)
{
    auto isExecutable = [] (const juce::File& f) { return f.existsAsFile() && ::access (f.getFullPathName().toRawUTF8(), X_OK) == 0; };

    if (command.containsChar ('/'))
        return juce::File::isAbsolutePath (command) ? isExecutable (juce::File (command))
                                                      : isExecutable (juce::File::getCurrentWorkingDirectory().getChildFile (command));

    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && isExecutable (juce::File (folder).getChildFile (command)))
            return true;

    return false;
}

juce::String unquoted (const juce::String& token)
{
    if (token.length() >= 2)
        for (auto q : { '"', '\'' })
            if (token[0] == q && token.getLastCharacter() == q && token.substring (1, token.length() - 1).indexOfChar (q) < 0)
                return token.substring (1, token.length() - 1);

    return token;
}
} // namespace

//==============================================================================
struct ScriptBackgroundTask::ProcessJob
{
    ProcessJob (juce::StringArray c, ScriptObjectOwner* owner, ApiClass* task)
        : commandLine (std::move (c)), logFunction (owner, task, 3) {}

    juce::StringArray commandLine;
    ScriptCallbackSlot logFunction;
    std::unique_ptr<ProcessGroupChild> child; // under the task's jobLock
};

//==============================================================================
ScriptBackgroundTask::ScriptBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name)
    : ConstScriptingObject (owner, 0),
      juce::Thread (name),
      controller (api_owner::getMainController (owner)),
      backgroundFunction (owner, this, 1),
      finishCallback (owner, this, 2)
{
    using T = ScriptBackgroundTask;
    api_wrapper::add<&T::sendAbortSignal> (*this, "sendAbortSignal");
    api_wrapper::add<&T::shouldAbort> (*this, "shouldAbort");
    api_wrapper::add<&T::setProperty> (*this, "setProperty");
    api_wrapper::add<&T::getProperty> (*this, "getProperty");
    api_wrapper::add<&T::runProcess> (*this, "runProcess");
    api_wrapper::add<&T::setFinishCallback> (*this, "setFinishCallback");
    api_wrapper::add<&T::callOnBackgroundThread> (*this, "callOnBackgroundThread");
    api_wrapper::add<&T::killVoicesAndCall> (*this, "killVoicesAndCall");
    api_wrapper::add<&T::getProgress> (*this, "getProgress");
    api_wrapper::add<&T::setProgress> (*this, "setProgress");
    api_wrapper::add<&T::setTimeOut> (*this, "setTimeOut");
    api_wrapper::add<&T::setStatusMessage> (*this, "setStatusMessage");
    api_wrapper::add<&T::getStatusMessage> (*this, "getStatusMessage");
    api_wrapper::add<&T::setForwardStatusToLoadingThread> (*this, "setForwardStatusToLoadingThread");

    // The engine sends its abort when it stops everything or is destroyed: the worker must
    // be out of it before the engine goes on.
    if (auto* engine = api_owner::getEngine (owner))
    {
        engineRef = engine;
        engine->abortBroadcaster.addListener (static_cast<ConstScriptingObject&> (*this), [] (ConstScriptingObject& o, bool)
        {
            auto& task = static_cast<ScriptBackgroundTask&> (o);

            if (task.getThreadId() == juce::Thread::getCurrentThreadId())
            {
                task.signalThreadShouldExit();
                return;
            }

            task.signalThreadShouldExit();
            task.killRunningChild();

            while (! task.waitForThreadToExit (juce::jmax (100, task.timeOut.load())))
                task.raiseScriptError ("The background task " + task.getThreadName() + " is still running after the engine's abort; waiting for it");
        }, false);
    }
}

ScriptBackgroundTask::~ScriptBackgroundTask()
{
    if (auto* engine = dynamic_cast<QuorJavascriptEngine*> (engineRef.get()))
        engine->abortBroadcaster.removeListener (static_cast<ConstScriptingObject&> (*this));

    // A run holds the task until it returns, so the worker is at most leaving run() here.
    signalThreadShouldExit();
    killRunningChild();

    while (! waitForThreadToExit (juce::jmax (100, timeOut.load())))
        raiseScriptError ("The background task " + getThreadName() + " has not ended yet; waiting for it");

    processJob.reset();
}

//==============================================================================
bool ScriptBackgroundTask::stopWorker()
{
    if (! isThreadRunning())
        return true;

    signalThreadShouldExit();
    killRunningChild();

    if (waitForThreadToExit (juce::jmax (0, timeOut.load())))
        return true;

    raiseScriptError ("The background task " + getThreadName() + " did not stop within " + juce::String (timeOut.load())
                      + " ms; it keeps running until its function returns");
    return false;
}

void ScriptBackgroundTask::startWorker()
{
    // The caller's script holds the task here, so the count is above zero.
    jassert (getReferenceCount() > 0);
    workerReference = juce::var (static_cast<ConstScriptingObject*> (this));

    if (! startThread (juce::Thread::Priority::high))
    {
        workerReference = juce::var();
        throw juce::String ("The background task " + getThreadName() + " could not start its thread");
    }
}

void ScriptBackgroundTask::killRunningChild()
{
    const juce::ScopedLock sl (jobLock);

    if (processJob != nullptr && processJob->child != nullptr)
        processJob->child->endGroup();
}

void ScriptBackgroundTask::callFinishCallback (bool finished, bool cancelled)
{
    if (auto holder = finishCallback.getLive (getOwner()))
    {
        // The queued call holds the task as its `this` (the caller, the script or the worker,
        // holds it here): a weak `this` revived on the scripting thread after the last
        // reference went would bring the task back from a count of zero.
        WeakCallbackHolder bound (*holder);
        bound.setExplicitThisObject (juce::var (static_cast<ConstScriptingObject*> (this)));

        const juce::var args[] = { finished, cancelled };
        bound.call (args, 2);
    }
}

//==============================================================================
void ScriptBackgroundTask::setFinishCallback (juce::var f)
{
    finishCallback.set (getOwner(), this, f, 2, "onTaskFinished");
}

void ScriptBackgroundTask::callOnBackgroundThread (juce::var f)
{
    if (! isCallableFunction (f))
        return;

    callFinishCallback (false, false);

    if (! stopWorker())
        throw juce::String ("callOnBackgroundThread: the previous run has not ended yet");

    {
        const juce::ScopedLock sl (jobLock);
        processJob.reset();
    }

    backgroundFunction.set (getOwner(), this, f, 1, "backgroundFunction");
    startWorker();
}

juce::StringArray ScriptBackgroundTask::buildCommandLine (const juce::var& command, const juce::var& args)
{
    juce::StringArray entries;
    entries.add (command.toString());

    if (auto* a = args.getArray())
    {
        for (const auto& element : *a)
            entries.add (element.toString());
    }
    else
    {
        juce::StringArray tokens;
        tokens.addTokens (args.toString(), " ", "\"'");

        for (const auto& t : tokens)
            entries.add (unquoted (t.trim()));
    }

    entries.trim();
    entries.removeEmptyStrings (true);
    return entries;
}

void ScriptBackgroundTask::runProcess (juce::var command, juce::var args, juce::var logFunction)
{
    if (! isCallableFunction (logFunction))
        return;

    if (auto* a = args.getArray(); a != nullptr && a->size() > 10000)
        throw juce::String ("runProcess: at most 10000 arguments");

    auto job = std::make_unique<ProcessJob> (buildCommandLine (command, args), getOwner(), this);
    job->logFunction.set (getOwner(), this, logFunction, 3, "logFunction");

    callFinishCallback (false, false);

    if (! stopWorker())
        throw juce::String ("runProcess: the previous run has not ended yet");

    backgroundFunction.clear (getOwner(), this);

    {
        const juce::ScopedLock sl (jobLock);
        processJob = std::move (job);
    }

    startWorker();
}

bool ScriptBackgroundTask::killVoicesAndCall (juce::var f)
{
    if (! isCallableFunction (f))
        return false;

    if (! stopWorker())
        throw juce::String ("killVoicesAndCall: the previous run has not ended yet");

    backgroundFunction.set (getOwner(), this, f, 0, "backgroundFunction");

    auto* mc = controller.get();
    auto* processor = api_owner::asProcessor (getOwnerProcessor());

    if (mc == nullptr || processor == nullptr)
        return false;

    juce::WeakReference<ConstScriptingObject> weakTask (this);

    return mc->getKillStateHandler().runOnThreadWhenSilent (processor, [weakTask] (Dispatchable*)
    {
        if (auto* task = static_cast<ScriptBackgroundTask*> (weakTask.get()))
            if (auto holder = task->backgroundFunction.getLive (task->getOwner()))
                holder->callSync (nullptr, 0);

        return Dispatchable::Status::OK;
    }, KillStateHandler::SampleLoadingThread);
}

//==============================================================================
void ScriptBackgroundTask::sendAbortSignal (bool blocking)
{
    if (! isThreadRunning())
        return;

    if (! blocking)
    {
        signalThreadShouldExit();
        killRunningChild();
        return;
    }

    if (getThreadId() == juce::Thread::getCurrentThreadId())
    {
        signalThreadShouldExit();
        raiseScriptError (workerBlockingAbortText);
        return;
    }

    if (auto* engine = api_owner::getEngine (getOwnerProcessor()))
        engine->extendTimeout (timeOut.load() + 10);

    stopWorker();
}

bool ScriptBackgroundTask::shouldAbort()
{
    if (api_owner::getEngine (getOwnerProcessor()) != nullptr)
        extendEngineTimeout();
    else
        signalThreadShouldExit();

    return threadShouldExit();
}

void ScriptBackgroundTask::extendEngineTimeout()
{
    if (auto* engine = api_owner::getEngine (getOwnerProcessor()))
        engine->extendTimeout (timeOut.load() + 10);
}

void ScriptBackgroundTask::setProgress (double p)
{
    if (std::isnan (p))
        throw juce::String ("setProgress: the progress must be a number");

    progress.store (juce::jlimit (0.0, 1.0, p));

    if (forwardStatus.load())
        if (auto* mc = controller.get())
            mc->getSampleManager().setPreloadProgress (p);
}

void ScriptBackgroundTask::setStatusMessage (juce::String m)
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        statusMessage = m;
    }

    if (forwardStatus.load())
        if (auto* mc = controller.get())
            mc->getSampleManager().setPreloadMessage (m);
}

juce::String ScriptBackgroundTask::getStatusMessage()
{
    ReadWriteSpinLock::ScopedReadLock sl (lock);
    return statusMessage;
}

void ScriptBackgroundTask::setProperty (juce::String id, juce::var value)
{
    if (id.isEmpty())
        throw juce::String ("setProperty: the id must not be empty");

    juce::var previous;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        auto* slot = properties.getVarPointer (juce::Identifier (id));

        if (slot == nullptr)
            properties.set (juce::Identifier (id), value);
        else
            previous = std::exchange (*slot, value);
    }
}

juce::var ScriptBackgroundTask::getProperty (juce::String id)
{
    if (id.isEmpty())
        return {};

    ReadWriteSpinLock::ScopedReadLock sl (lock);
    return properties[juce::Identifier (id)];
}

//==============================================================================
void ScriptBackgroundTask::forwardLoadingState (bool starting)
{
    if (! forwardStatus.load())
        return;

    auto* mc = controller.get();

    if (mc == nullptr)
        return;

    auto& samples = mc->getSampleManager();

    if (starting)
    {
        if (! samples.isPreloading())
            samples.setPreloadFlag();

        return;
    }

    samples.setPreloadProgress (0.0);
    samples.clearPreloadFlag();
}

void ScriptBackgroundTask::run()
{
    // The reference the start handed over holds the task for the run; it is given back on
    // the message thread, so the task is never destroyed on its own worker.
    auto self = std::exchange (workerReference, juce::var());
    auto function = backgroundFunction.getLive (getOwner());

    ProcessJob* job = nullptr;

    {
        const juce::ScopedLock sl (jobLock);
        job = processJob.get();
    }

    if (function != nullptr || job != nullptr)
    {
        forwardLoadingState (true);

        if (job == nullptr)
        {
            function->callSync (&self, 1);
        }
        else
        {
            runProcessJob (*job, self);
            const juce::ScopedLock sl (jobLock);
            processJob.reset();
        }

        forwardLoadingState (false);
    }

    function = nullptr;
    callFinishCallback (true, threadShouldExit());

    // The posted call owns the reference and drops it on the message thread: when it runs,
    // or when the message loop ends before it runs and its queue frees the call unrun (a
    // raw pointer left to the call would then never be freed). When it cannot be posted (the
    // process is ending) the reference is kept: dropping it here could destroy the task on its
    // own worker, which would then wait for itself.
    auto reference = std::make_shared<juce::var> (std::move (self));

    if (! juce::MessageManager::callAsync ([reference] { *reference = juce::var(); }))
    {
        new std::shared_ptr<juce::var> (std::move (reference));
        raiseScriptError ("The background task " + getThreadName() + " ended without a message thread");
    }
}

void ScriptBackgroundTask::runProcessJob (ProcessJob& job, const juce::var& self)
{
    auto log = job.logFunction.getLive (getOwner());

    auto logLine = [&] (const juce::var& value, bool finished)
    {
        if (log != nullptr)
        {
            const juce::var args[] = { self, finished, value };
            log->callSync (args, 3);
        }
    };

    bool started = false;

    if (! job.commandLine.isEmpty() && isStartableProgram (job.commandLine[0]))
    {
        auto child = std::make_unique<ProcessGroupChild>();

        if (child->start (job.commandLine))
        {
            const juce::ScopedLock sl (jobLock);
            job.child = std::move (child);
            started = ! threadShouldExit();
        }
    }

    if (! started)
    {
        logLine (0, true);
        return;
    }

    juce::MemoryOutputStream line;
    auto flush = [&]
    {
        if (line.getDataSize() > 0 && line.toString().trim().isNotEmpty())
            logLine (line.toString(), false);

        line.reset();
    };

    // A read returns as soon as anything arrived, so lines reach the script while the program runs.
    // The task ends when the program ends, not when its output does: a program that leaves a
    // child behind (a daemon) may hold the pipe open for ever.
    char chunk[4096];
    bool outputOpen = true, exited = false;

    auto take = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            line.writeByte (chunk[i]);

            if (chunk[i] == '\n' || chunk[i] == '\r' || (int) line.getDataSize() >= maxLinePieceBytes)
                flush();
        }
    };

    while (! threadShouldExit() && ! exited)
    {
        const auto n = outputOpen ? job.child->readOutputFor (chunk, (int) sizeof (chunk), 50) : -1;

        if (n == 0)
            outputOpen = false;

        if (n <= 0)
        {
            exited = job.child->hasExited();

            if (! outputOpen && ! exited)
                job.child->waitForExit (50);

            // What the program wrote just before it exited is still in the pipe.
            for (int rest, k = 0; exited && outputOpen && k < 256 && (rest = job.child->readOutputFor (chunk, (int) sizeof (chunk), 0)) > 0; ++k)
                take (rest);

            continue;
        }

        take (n);
    }

    if (threadShouldExit())
    {
        job.child->endGroup();
        line.reset();
    }

    flush();

    int exitCode = 0;

    if (! threadShouldExit())
    {
        job.child->waitForExit (-1);
        exitCode = job.child->getExitCode();
    }

    logLine (exitCode, true);
}

} // namespace quor::ScriptingObjects
