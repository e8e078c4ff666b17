/*
 * Runs test scripts on one thread of its own, fed by a queue. addScriptJob appends a task, and
 * ScriptThread::run takes tasks from the front and runs them under the script lock. compile,
 * execute and eval go through runOnScriptThread, which does not return while its task can still
 * run, so their lambdas may write to the caller's locals. queueLock guards the queue and the
 * recording of errors and macro values; engineLock guards the engine pointer against an abort from
 * the waiting thread. Where both are held, the script lock is taken before engineLock.
 */
#include "ContentTestProcessor.h"
#include "scripting_base/engine/RootObject.h"
#include "tools/threading/ThreadStopping.h"

namespace quor::content_test
{

ContentTestProcessor::ContentTestProcessor()
{
    // The content has to exist before the thread starts, because tasks reach it through
    // getContent().
    createContent();
    scriptThread.startThread();
}

ContentTestProcessor::~ContentTestProcessor()
{
    // The exit flag is set before the wake-up, so an idle thread sees it as soon as it wakes.
    // Tasks still queued at that point are dropped without being run.
    scriptThread.signalThreadShouldExit();
    wakeUp.signal();
    quor::stopThreadWithoutKilling (scriptThread);
    const juce::ScopedLock sl (getScriptLock());
    const juce::SpinLock::ScopedLockType el (engineLock);
    engine.reset();
}

bool ContentTestProcessor::addScriptJob (TaskType, TaskFunction task)
{
    {
        const juce::ScopedLock sl (queueLock);
        tasks.push_back (std::move (task));
    }

    numPending.fetch_add (1);
    numTasksQueued.fetch_add (1);
    wakeUp.signal();
    return true;
}

void ContentTestProcessor::ScriptThread::run()
{
    while (! threadShouldExit())
    {
        TaskFunction task;

        {
            const juce::ScopedLock sl (owner.queueLock);

            if (! owner.tasks.empty())
            {
                // The task is moved out so that it runs without queueLock, which leaves other
                // threads free to queue more work meanwhile.
                task = std::move (owner.tasks.front());
                owner.tasks.pop_front();
            }
        }

        if (task == nullptr)
        {
            owner.wakeUp.wait (20);
            continue;
        }

        {
            const juce::ScopedLock sl (owner.getScriptLock());
            const auto r = task (nullptr);

            if (r.failed())
                owner.reportCallbackResult (r);
        }

        // Lowered only after the task has returned, so the running task still counts as pending.
        owner.numPending.fetch_sub (1);
    }
}

ProcessorWithScriptingContent::CallingThread ContentTestProcessor::getCallingThread() const
{
    const auto id = juce::Thread::getCurrentThreadId();

    if (id == scriptThread.getThreadId())
        return CallingThread::Scripting;

    if (id == audioThreadId.load())
        return CallingThread::Audio;

    return ProcessorWithScriptingContent::getCallingThread();
}

void ContentTestProcessor::reportCallbackResult (const juce::Result& r)
{
    ProcessorWithScriptingContent::reportCallbackResult (r);

    if (r.failed())
    {
        const juce::ScopedLock sl (queueLock);
        errors.add (r.getErrorMessage());
    }
}

bool ContentTestProcessor::setMacroValue (int macroIndex, float value)
{
    const juce::ScopedLock sl (queueLock);
    macroValues.add ({ macroIndex, value });
    return true;
}

bool ContentTestProcessor::waitForScriptThread (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (numPending.load() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

bool ContentTestProcessor::runOnScriptThread (std::function<void()> f)
{
    enum { queued, running, finished, takenBack };

    struct Shared
    {
        std::atomic<int> state { queued };
        juce::WaitableEvent done;
    };

    // Ownership is shared because a task taken back stays in the queue and reads the state later,
    // when this call and its stack frame are gone.
    auto shared = std::make_shared<Shared>();

    // The task reaches f (on this stack) only after claiming it; a task taken back never does.
    addScriptJob (TaskType::HighPriorityCallback, [&f, shared] (JavascriptProcessor*)
    {
        int expected = queued;

        if (! shared->state.compare_exchange_strong (expected, running))
            return juce::Result::ok();

        f();
        shared->state.store (finished);
        shared->done.signal();
        return juce::Result::ok();
    });

    if (shared->done.wait (taskWaitLimitMs.load()))
        return true;

    numTasksOverLimit.fetch_add (1);
    int expected = queued;

    // Only one exchange away from queued can succeed: either the task claims f or this call takes
    // it back.
    if (shared->state.compare_exchange_strong (expected, takenBack))
        return false;

    // Running: stop its script and wait for it, however long that takes.
    {
        // The script lock must not be taken here: the running task holds it until it ends, so the
        // abort would wait for the very script it should stop.
        const juce::SpinLock::ScopedLockType sl (engineLock);

        if (engine != nullptr)
            engine->abortEverything();
    }

    // A task that finishes just after the limit also gets here; its signal is kept, so this wait
    // ends at once.
    shared->done.wait (-1);
    return true;
}

juce::Result ContentTestProcessor::compile (const juce::String& onInit, const juce::String& onControlBody)
{
    auto result = juce::Result::ok();

    const bool ran = runOnScriptThread ([&]
    {
        auto& c = getContent();

        // The values the controls have now come back after the compile.
        keepControlValuesForRecompile();

        c.cleanJavascriptObjects();
        c.beginInitialization();

        auto newEngine = std::make_unique<QuorJavascriptEngine>();

        {
            // Only the swap happens under the lock. The old engine is freed after it, when an
            // abort can no longer reach it through the pointer.
            const juce::SpinLock::ScopedLockType sl (engineLock);
            std::swap (engine, newEngine);
        }

        newEngine.reset();
        engine->registerNativeObject ("Content", juce::var (&c));

        if (registerExtraObjects)
            registerExtraObjects (*engine);

        engine->registerCallbackName ("onInit", 0, 0.0);
        // Registered second, so its zero-based place is 1, the number getControlCallbackSlot
        // returns.
        engine->registerCallbackName ("onControl", 2, 0.0);

        result = engine->execute (onInit);
        hasOnControl = onControlBody.isNotEmpty();

        if (result.wasOk() && hasOnControl)
            result = engine->execute ("function onControl(component, value) {" + onControlBody + "}", false, "onControl");

        // Also reached when a script failed, to pair with beginInitialization; the kept values are
        // restored only after a success.
        c.endInitialization();

        if (result.wasOk())
        {
            const auto r = restoreControlValuesAfterCompile();

            if (r.failed())
                result = r;
        }
    });

    return ran ? result : juce::Result::fail ("The compile task never ran");
}

juce::Result ContentTestProcessor::execute (const juce::String& statements)
{
    // This failure stays if no compile has made an engine yet, or if the task was taken back
    // before it started.
    auto result = juce::Result::fail ("no engine");

    runOnScriptThread ([&]
    {
        if (engine != nullptr)
            result = engine->execute (statements, false);
    });

    return result;
}

juce::var ContentTestProcessor::eval (const juce::String& expression)
{
    juce::var v;

    runOnScriptThread ([&]
    {
        if (engine != nullptr)
        {
            // The value travels through a script variable: "1 + 2" runs as "var __result = 1 + 2;"
            // and 3 is read from the root object.
            engine->execute ("var __result = " + expression + ";", false);
            v = engine->getRootObject()->getProperty ("__result");
        }
    });

    return v;
}

} // namespace quor::content_test
