/*
 * Drives a script module's compile cycle and its saved state. A request becomes a pool task or a
 * direct run; the job exports the control values, replaces the engine, runs the snippets in order
 * and restores the values, and a message-thread step then updates the file watchers and tells the
 * listeners. Restoring a preset fills the snippets and interface data first and compiles at the
 * end. The engine pointer changes under the engine lock, but the old engine is deleted only after
 * that lock is released and its audio runs have left. Last results and the included-file list
 * cross threads under the result lock.
 */
#include "scripting/processors/JavascriptProcessor.h"

#include "tools/complex_data/VariantBuffer.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "nodeflow/core/PitchDetection.h"
#include "scripting_base/engine/RootObject.h"
#include "tools/platform/ContainedPath.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"
#include "scripting/processors/ScriptIncludeResolver.h"
#include "scripting/processors/ScriptStateReader.h"
#include "core/main_controller/ScopedTypeLock.h"

#include <optional>

namespace quor
{

namespace
{
// The "Desktop" child matters: getContentPropertiesForDevice falls back to it when a device has no
// properties of its own, so a new or cleared processor still finds an entry.
juce::ValueTree makeDefaultInterfaceData()
{
    juce::ValueTree data ("UIData");
    juce::ValueTree desktop ("ContentProperties");
    desktop.setProperty ("DeviceType", "Desktop", nullptr);
    data.appendChild (desktop, nullptr);
    return data;
}
} // namespace

// The engine made here keeps getScriptEngine non-null before the first compilation, but it has no
// API objects or callback names; setupEngine registers those on its replacement.
JavascriptProcessor::JavascriptProcessor (MainController* mc)
    : FileChangeListener (mc),
      ProcessorWithDynamicExternalData (mc),
      scriptMainController (mc),
      taskHandle (std::make_shared<TaskHandle> (this)),
      controllerRef (mc),
      scriptEngine (std::make_unique<QuorJavascriptEngine> (this)),
      functionStops (mc, [] (int) { return juce::String ("function"); },
                     [this] (const juce::String& text)
                     {
                         // The cast is made when a message is written, not when the lambda is
                         // built: during this constructor the derived module does not exist yet
                         // and the cast would give null.
                         if (auto* content = dynamic_cast<ProcessorWithScriptingContent*> (this))
                             content->writeSoftError (text);
                         else if (scriptMainController != nullptr)
                             scriptMainController->getConsoleHandler().writeToConsole (text, 1, dynamic_cast<Dispatchable*> (this));
                     }),
      interfaceData (makeDefaultInterfaceData())
{
    // The weak-reference master is made here, on the constructing thread, so that tasks
    // queued from several threads never race to create it.
    juce::WeakReference<JavascriptProcessor> self (this);
    debugHolderRef = static_cast<ApiProviderBase::Holder*> (this);

    if (mc != nullptr)
    {
        enableCallStack.store (mc->getScriptCompileBroadcaster().isCallstackEnabled());

        // A changed "EnableCallstack" setting reaches every live script processor.
        mc->getScriptCompileBroadcaster().callstackBroadcaster.addListener (
            *this, [] (JavascriptProcessor& p, bool enabled) { p.enableCallStack.store (enabled); }, false);
    }
}

JavascriptProcessor::~JavascriptProcessor()
{
    // A module's destructor has normally done this already. A second pass finds a null engine
    // pointer, which the abort, the swap and the wait accept.
    cleanupEngine();
    closeFilePopups();
    clearAllNetworks();
}

Processor* JavascriptProcessor::getNetworkProcessor() const
{
    // The cast gives null when the complete object is not a Processor, and also while this base is
    // being constructed or destroyed, so callers must test the result.
    return dynamic_cast<Processor*> (const_cast<JavascriptProcessor*> (this));
}

ScriptObjectOwner* JavascriptProcessor::getScriptObjectOwner() const
{
    return dynamic_cast<ScriptObjectOwner*> (const_cast<JavascriptProcessor*> (this));
}

Processor* JavascriptProcessor::getScriptProcessor()
{
    return dynamic_cast<Processor*> (this);
}

//==============================================================================
// Results

juce::Result JavascriptProcessor::getLastErrorMessage() const
{
    const juce::ScopedLock sl (resultLock);
    return lastResult;
}

// Text and flag change together under the lock. The flag is atomic as well, so isLastResultOk can
// be polled without taking the lock.
void JavascriptProcessor::setLastResult (const juce::Result& r)
{
    const juce::ScopedLock sl (resultLock);
    lastResult = r;
    lastResultOk.store (r.wasOk());
}

void JavascriptProcessor::trySetLastResult (const juce::Result& r)
{
    // The flag is stored before the lock is tried, so a failure is noticed even if its text is
    // dropped. While another thread is copying the result, for instance, isLastResultOk turns
    // false but getLastErrorMessage still gives the earlier message.
    lastResultOk.store (r.wasOk());

    const juce::ScopedTryLock sl (resultLock);

    if (sl.isLocked())
        lastResult = r;
}

juce::String JavascriptProcessor::getLastRestoreError() const
{
    const juce::ScopedLock sl (resultLock);
    return lastRestoreError;
}

void JavascriptProcessor::functionStoppedInsideEngineBlock (bool timedOut, int line, int column, const char* message) noexcept
{
    AudioCallbackStops::Report report;
    report.kind = timedOut ? AudioCallbackStops::Report::Kind::timedOut : AudioCallbackStops::Report::Kind::error;
    report.line = line;
    report.column = column;
    // A null message counts as empty, and a longer one is cut to the array's size less one, so
    // nothing is allocated on the audio thread.
    std::strncpy (report.message, message != nullptr ? message : "", sizeof (report.message) - 1);
    functionStops.record (0, report);
}

// Without a controller there is no console, and the message is kept in the last result only.
void JavascriptProcessor::reportError (const juce::String& message)
{
    setLastResult (juce::Result::fail (message));

    if (scriptMainController != nullptr)
        scriptMainController->getConsoleHandler().writeToConsole (message, 1, dynamic_cast<Dispatchable*> (this));
}

//==============================================================================
// Compile cycle

void JavascriptProcessor::compileScript (const ResultFunction& callback)
{
    auto* mc = scriptMainController;
    auto& pool = mc->getJavascriptThreadPool();
    sendRecompileMessage();
    // A script paused at a breakpoint must go on, because replacing the engine later waits until
    // the runs inside the old one have left.
    pool.setAllowSleep (false);

    // Only the callback is captured. The processor comes from the task as an argument, so a queued
    // job holds no pointer of its own to a processor that may be deleted before its turn.
    auto compileFunction = [callback] (JavascriptProcessor* p) -> juce::Result
    {
        const auto result = p->compileInternal();
        juce::WeakReference<JavascriptProcessor> weak (p);

        // The processor can go away between the end of the job and the message-thread step. The
        // weak reference is therefore tested when the step runs; if it is empty, the requester's
        // callback is left out too.
        auto post = [weak, result, callback]
        {
            if (auto* processor = weak.get())
            {
                processor->postCompileCallback (result);

                if (callback)
                    callback (result);
            }
        };

        // On the message thread the step runs at once, so a direct compile there has called its
        // callback before compileScript returns. From other threads it goes through the
        // dispatcher, or through the message queue when the module is not a Dispatchable.
        if (juce::MessageManager::existsAndIsCurrentThread())
            post();
        else if (auto* target = dynamic_cast<Dispatchable*> (p))
            p->getMainControllerOfScript()->getLockFreeDispatcher().runOnMessageThread (target, [post] (Dispatchable*)
            {
                post();
                return Dispatchable::OK;
            });
        else
            juce::MessageManager::callAsync (post);

        return result.r;
    };

    auto& ksh = mc->getKillStateHandler();
    const auto thread = ksh.getCurrentThread();

    if (! ksh.isActive() || thread == KillStateHandler::ScriptingThread || thread == KillStateHandler::SampleLoadingThread)
    {
        // At once: the engine is not running, or a background thread asks (it waits for the
        // silence itself, holding a ticket while the engine is replaced).
        SuspendHelpers::ScopedTicket ticket (mc);

        // Giving up here leaves the old engine in place and does not call the requester's
        // callback; the reason is found in the last result and the console.
        if (ksh.isActive() && ! ksh.waitForSuspension())
        {
            reportError ("Script compilation skipped: the audio did not go silent");
            return;
        }

        JavascriptThreadPool::Task t (JavascriptThreadPool::Task::Compilation, this, compileFunction);
        const auto r = t.callWithResult();

        // The job stores its own errors, so an equal message is not stored again. A different one
        // comes from the task itself, for example when it ended before the job could run.
        if (r.failed() && r.getErrorMessage() != getLastErrorMessage().getErrorMessage())
            setLastResult (r);

        ksh.releaseSuspension();
        return;
    }

    pool.addJob (JavascriptThreadPool::Task::Compilation, this, compileFunction);
}

namespace
{
/** The write side of a read-write lock when it is free now; nothing otherwise. */
struct TryWriteLock
{
    explicit TryWriteLock (juce::ReadWriteLock& l) : lock (l), entered (l.tryEnterWrite()) {}
    // The destructor gives back only what was taken: leaving a write lock that was never entered
    // would upset the lock's count of writers.
    ~TryWriteLock() { if (entered) lock.exitWrite(); }

    juce::ReadWriteLock& lock;
    const bool entered;
};
} // namespace

// Each of the three guards below is tried, never waited for: a lock held by a paused thread comes
// free only after the pause, and waiting for it would block the message thread until then.
void JavascriptProcessor::rebuildDebugInformationWhilePaused()
{
    if (scriptMainController == nullptr)
        return;

    auto* mc = scriptMainController;
    auto& pool = mc->getJavascriptThreadPool();
    auto& ksh = mc->getKillStateHandler();
    // With no thread asleep the kind is Free, so a lock held by a running thread does not match it
    // below and the rebuild is left out.
    const int pausedKind = pool.isSleeping() ? pool.getPausedThreadKind() : (int) KillStateHandler::Free;

    // The entries are read from the engine's objects: no other thread may run its script
    // meanwhile. A paused thread that holds the script lock stands still.
    const LockHelpers::ScopedTypeLock scriptLock (mc, LockHelpers::ScriptLock, LockHelpers::ScopedTypeLock::TryOnly {});

    // Failing to get the lock is acceptable in one case. If the scripting thread is paused and
    // holds it, both kinds are equal and the rebuild goes on; if the sample-loading thread holds
    // it meanwhile, they differ and the method returns.
    if (! scriptLock.mayRun() && ksh.getLockHolderKind (LockHelpers::ScriptLock) != pausedKind)
        return;

    auto* engine = getScriptEngine();

    if (engine == nullptr)
        return;

    // Audio runs of the engine happen inside the engine block, under the audio lock: when the
    // paused audio thread holds that lock, none can start; otherwise the gate keeps them out.
    const bool audioStandsStill = pausedKind == KillStateHandler::AudioThread
                                  && ksh.getLockHolderKind (LockHelpers::AudioLock) == KillStateHandler::AudioThread;
    // Declared outside the condition so that an entered gate stays closed to audio runs until the
    // method ends, not just until the end of the block below.
    std::optional<AudioRunGate::OutsideScope> gate;

    if (! audioStandsStill)
    {
        gate.emplace (engine->getAudioRunGate(), AudioRunGate::OutsideScope::TryOnly {});

        if (! gate->entered())
            return;
    }

    {
        const TryWriteLock entries (getDebugLock());

        if (! entries.entered)
            return;

        engine->clearDebugInformation();
        engine->rebuildDebugInformation();
    }

    // Sent after the write lock has been given back, so the components hear of finished entries
    // that they can read at once.
    notifyProviderRebuilt();
}

int JavascriptProcessor::getEditorFontSize() const
{
    // The size is cut to a whole number before the lower limit applies: 15.9 gives 15, 12 gives
    // 14, and without a controller the result is 17.
    const auto size = scriptMainController != nullptr ? scriptMainController->getScriptCompileBroadcaster().getCodeFontSize() : 17.0f;
    return juce::jmax (14, (int) size);
}

JavascriptProcessor::SnippetResult JavascriptProcessor::compileInternal()
{
    // Once the rebuild scope below has ended (it is destroyed first), the registered components
    // hear of the new entries on the message thread. The reference was made on the constructing
    // thread; copying it here only counts.
    struct RebuiltNotice
    {
        // Because a destructor posts the notice, it goes out on every way out of the job: success,
        // failing snippet or exception.
        ~RebuiltNotice()
        {
            juce::MessageManager::callAsync ([h = ref]
            {
                if (auto* holder = h.get())
                    holder->notifyProviderRebuilt();
            });
        }

        juce::WeakReference<ApiProviderBase::Holder> ref;
    };

    const RebuiltNotice notice { debugHolderRef };

    // The tools may read the engine's entries at any time (message thread): the engine and its
    // entries are replaced only while the debug lock is held for writing.
    const ApiProviderBase::Holder::RebuildScope rebuild (*this);

    // Passed by reference so that the handlers below know how far the job came. It stays 0 during
    // the setup; an exception thrown while the third snippet runs leaves it at 2.
    int snippetIndex = 0;
    juce::String error;

    try
    {
        return compileSnippets (snippetIndex);
    }
    catch (const std::bad_alloc&)  { error = "out of memory"; }
    catch (const std::exception& e) { error = e.what(); }
    catch (const juce::String& e)   { error = e; }

    // What the job had set up unwinds with it (the dispatch suspension, the locks); the
    // content and the engine are left as after a failing snippet.
    setLastResult (juce::Result::fail (error));

    // Finishing a failed job calls hooks and rebuilds entries, which can throw again when memory
    // is short. The inner handler then only clears the success flag and answers with the error
    // stored above.
    try
    {
        return failCompilation (snippetIndex);
    }
    catch (...)
    {
        lastCompileWasOK.store (false);
        return { getLastErrorMessage(), snippetIndex };
    }
}

// The order is fixed: export the values, drop the components, replace the engine, run the
// snippets, close creation, restore the values. Each step relies on the one before it, and a
// failing snippet leaves through failCompilation.
JavascriptProcessor::SnippetResult JavascriptProcessor::compileSnippets (int& snippetIndex)
{
    auto* mc = scriptMainController;
    taskHandle->compileGeneration.fetch_add (1); // callbacks queued before this compilation are discarded

    // A scope object, so the suspension ends on every return and also when an exception leaves
    // this method.
    dispatch::RootObject::ScopedGlobalSuspender suspender (mc->getRootDispatcher(), dispatch::HashedCharPtr ("compile script"));

    // Values are taken from the content only if its last compilation succeeded and no preset
    // values are waiting. Say a knob stands at 0.7 and the next script has an error: that
    // compilation saves 0.7 and fails, the one after it skips the export, and 0.7 is still there
    // to restore.
    if (lastCompileWasOK.load() && ! restoreValuesPending.load())
    {
        auto values = exportContentValues();

        if (values.isValid())
            restoredValues = values;
    }

    // This must follow the export above, because the hook drops the component lists the values are
    // read from.
    prepareContentForRebuild();
    setupEngine();

    // Fetched after setupEngine, since a pointer taken earlier would refer to the deleted engine.
    auto* engine = scriptEngine.get();
    engine->setIsInitialising (true);

    for (int i = 0; i < getNumSnippets(); ++i)
    {
        snippetIndex = i;
        auto* s = getSnippet (i);
        s->checkIfScriptActive();

        // With a preprocessor registered even an empty snippet goes on, as the preprocessor may
        // add text to it; executeSnippet tests again afterwards.
        if (s->isSnippetEmpty() && preprocessors.empty())
            continue;

        // The request to stop is looked at between snippets. One that is already running ends
        // through abortRunningScript or its time-out.
        if (juce::Thread::currentThreadShouldExit())
        {
            setLastResult (juce::Result::fail ("Aborted"));
            return failCompilation (i);
        }

        const auto r = executeSnippet (*s);
        setLastResult (r);

        if (r.failed())
            return failCompilation (i);
    }

    engine->rebuildDebugInformation();
    rememberIncludedFiles();

    // Creation ends before the values come back, so restoring never adds components.
    finishContentConstruction();
    const auto restore = restoreContentValues (restoredValues);

    {
        const juce::ScopedLock sl (resultLock);
        lastRestoreError = restore.failed() ? restore.getErrorMessage() : juce::String();
    }

    // The compilation still counts as successful; the failed restore is not dropped.
    if (restore.failed())
        mc->getConsoleHandler().writeToConsole ("Restoring control values failed: " + restore.getErrorMessage(), 1,
                                                dynamic_cast<Dispatchable*> (this));

    // Cleared only after the values were applied. A failed compilation returns earlier and leaves
    // the flag set, so preset values wait for the next attempt and are not replaced by an export.
    restoreValuesPending.store (false);
    // The engine counts as initialising until here, so callbacks fired by the restored controls
    // still run in that state.
    engine->setIsInitialising (false);
    lastCompileWasOK.store (true);
    numCompilations.fetch_add (1);

    if (auto* p = getScriptProcessor())
        p->updateParameterSlots();

    onCompiled();
    return { juce::Result::ok(), getNumSnippets() };
}

// The preprocessors work on a copy, so what they change reaches the engine but not the snippet
// document.
juce::Result JavascriptProcessor::executeSnippet (SnippetDocument& s)
{
    auto text = s.getSnippetText();

    for (const auto& p : preprocessors)
        p (s.getCallbackName(), text);

    if (text.isEmpty())
        return juce::Result::ok();

    const bool isInit = s.getCallbackName().toString() == "onInit";
    // The root name goes along so that an include of the script's own file can be recognised as a
    // cycle.
    return scriptEngine->executeWithLocation (text, isInit, s.getCallbackName(), getRootScriptName());
}

// The caller must have stored the error first, since the returned result is read back from the
// last result. Failed compilations are counted too, and the entries are rebuilt so that the tools
// can show what the script made before it stopped.
JavascriptProcessor::SnippetResult JavascriptProcessor::failCompilation (int snippetIndex)
{
    finishContentConstruction();
    scriptEngine->setIsInitialising (false);

    // Starts at the failing snippet because the ones before it were already checked in the compile
    // loop.
    for (int i = snippetIndex; i < getNumSnippets(); ++i)
        getSnippet (i)->checkIfScriptActive();

    lastCompileWasOK.store (false);
    numCompilations.fetch_add (1);
    scriptEngine->rebuildDebugInformation();
    rememberIncludedFiles();
    return { getLastErrorMessage(), snippetIndex };
}

void JavascriptProcessor::setupEngine()
{
    auto* mc = scriptMainController;

    functionStops.clear();
    // The listener, call stack setting and time-out are set while no other thread can reach the
    // new engine; it becomes visible with the swap below.
    auto newEngine = std::make_unique<QuorJavascriptEngine> (this);
    newEngine->addBreakpointListener (this);
    newEngine->setCallStackEnabled (enableCallStack.load());
    newEngine->maximumExecutionTime = mc->getScriptCompileBroadcaster().getCompileTimeout();

    {
        // Held for the swap alone. Another thread's abortRunningScript spins on this lock, so
        // waiting for audio runs or deleting an engine must stay outside it.
        const juce::SpinLock::ScopedLockType sl (engineLock);
        std::swap (scriptEngine, newEngine);
    }

    // After the swap this variable holds the old engine, which audio runs may still be using.
    waitForAudioRunsToLeave (newEngine.get());
    newEngine.reset(); // the old engine

    registerApiObjects (*scriptEngine);
    registerContent (*scriptEngine);

    // Every script processor's engine makes its sample buffers with one factory.
    VariantBuffer::setPitchDetector (&detectPitch); // the buffers' "detectPitch" uses the DSP library's tracker
    VariantBuffer::setQuietErrorHandler ([] (const char* text) noexcept
    {
        // On an audio-thread run the error is kept without throwing; the call node locates it.
        return QuorJavascriptEngine::RunScope::stopInnermostRunOnError (0, 0, text);
    });
    scriptEngine->registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
    scriptEngine->registerGlobalStorage (mc->getGlobalVariableObject()); // shared by every script of the controller

    const auto rate = mc->getSampleRate();
    // The length of one audio block in milliseconds: 512 samples at 44100 Hz give about 11.6.
    // Before the sample rate is known it is 0, which also avoids a division by zero.
    const auto blockMs = rate > 0.0 ? (double) mc->getBlockSize() / rate * 1000.0 : 0.0;

    for (int i = 0; i < getNumSnippets(); ++i)
    {
        const auto* s = getSnippet (i);
        scriptEngine->registerCallbackName (s->getCallbackName(), s->getNumArgs(), blockMs);
    }
}

// The two arrays run in parallel, one message per file at the same index, with an empty message
// for a file without an error. Copying them here lets the message-thread step work without
// touching the engine.
void JavascriptProcessor::rememberIncludedFiles()
{
    const juce::ScopedLock sl (resultLock);
    includedFiles.clearQuick();
    includedFileMessages.clearQuick();

    for (int i = 0; i < scriptEngine->getNumIncludedFiles(); ++i)
    {
        includedFiles.add (scriptEngine->getIncludedFile (i));
        includedFileMessages.add (scriptEngine->getIncludedFileResult (i).getErrorMessage());
    }
}

void JavascriptProcessor::postCompileCallback (const SnippetResult& r)
{
    auto* mc = scriptMainController;
    mc->getScriptComponentEditNotifier().clearSelection (true);

    // The watch list is built anew each time, so files the script no longer includes stop
    // triggering compilations.
    clearFileWatchers();

    {
        // Taken from the compile job, so this step never waits for the script lock.
        const juce::ScopedLock sl (resultLock);

        for (int i = 0; i < includedFiles.size(); ++i)
        {
            const auto& f = includedFiles.getReference (i);

            if (f == juce::File())
                continue;

            addFileWatcher (f);
            setWatchedFileMessage (f.getFullPathName(), includedFileMessages[i]);
        }
    }

    const auto message = r.r.getErrorMessage();

    // A message that begins with "Line" has no file name in front of it, so there is nothing to
    // match.
    if (r.r.failed() && ! message.startsWith ("Line"))
    {
        // "File.js - Line 3 ..." or the engine's "File.js (3): ..." form names the file.
        auto name = message.upToFirstOccurrenceOf (" - ", false, false).upToFirstOccurrenceOf ("(", false, false).trim();
        name = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

        for (int i = 0; i < getNumWatchedFiles(); ++i)
        {
            const auto f = getWatchedFile (i);

            // Bare names are compared, because the message may carry a shorter path than the
            // watched file; every watched file with that name gets the message.
            if (f.getFullPathName().fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false) == name)
                setWatchedFileMessage (f.getFullPathName(), message);
        }
    }

    // Sent last, so listeners find the watched files and their error marks already up to date.
    mc->getScriptCompileBroadcaster().notifyScriptCompiled (dynamic_cast<Dispatchable*> (this));
}

// A parent's request is made before those of its children, and the controller's switch is tested
// again at each level of the recursion.
void JavascriptProcessor::compileAllScripts (Processor& root)
{
    if (auto* mc = root.getMainController(); mc != nullptr && ! mc->isScriptCompilationEnabled())
        return;

    if (auto* sp = dynamic_cast<JavascriptProcessor*> (&root))
        sp->compileScript();

    for (int i = 0; i < root.getNumChildProcessors(); ++i)
        if (auto* child = root.getChildProcessor (i))
            compileAllScripts (*child);
}

void JavascriptProcessor::abortRunningScript()
{
    // setupEngine and cleanupEngine must take this lock to swap the pointer and delete the engine
    // only afterwards, so the engine seen here stays alive during the call.
    const juce::SpinLock::ScopedLockType sl (engineLock);

    if (scriptEngine != nullptr)
        scriptEngine->abortEverything();
}

void JavascriptProcessor::cleanupEngine()
{
    abortRunningScript();

    // The weak reference is used, not the raw controller pointer, which would dangle if the
    // controller went first.
    auto* mc = controllerRef.get();

    if (mc == nullptr)
    {
        // With no controller there is no script lock to take, so the handle and the references are
        // cleared directly.
        taskHandle->processor.store (nullptr);
        masterReference.clear();
        const juce::SpinLock::ScopedLockType engineSl (engineLock);
        scriptEngine.reset();
        return;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        mc->getScriptComponentEditNotifier().clearSelection (true);

    // Declared outside the locked block so that the engine is deleted after both locks are
    // released.
    std::unique_ptr<QuorJavascriptEngine> old;

    {
        // A running task of this processor holds the script lock: wait for it, then detach
        // every weak reference so that queued tasks answer "Processor deleted".
        LockHelpers::ScopedTypeLock sl (*mc, LockHelpers::ScriptLock);
        taskHandle->processor.store (nullptr);
        masterReference.clear();

        // Taken inside the script lock. abortRunningScript takes the engine lock alone, so the two
        // cannot block each other.
        const juce::SpinLock::ScopedLockType engineSl (engineLock);
        std::swap (old, scriptEngine);
    }

    // A breakpoint may hold an audio run inside the engine: its pause ends now.
    if (mc->hasScriptServices())
        mc->getJavascriptThreadPool().setAllowSleep (false);

    waitForAudioRunsToLeave (old.get());
    old.reset();
}

void JavascriptProcessor::waitForAudioRunsToLeave (QuorJavascriptEngine* engine)
{
    // Audio runs are normally over (the audio is suspended before an engine goes); one paused
    // at a breakpoint in the studio's audio thread goes on once the pause ended, which the
    // compile request or the deletion asked for, and leaves within its callback's time.
    if (engine != nullptr)
    {
        // Creating the scope does the waiting, and it ends at once. That is enough because the
        // engine is no longer reachable through the processor, so no new run finds it.
        const AudioRunGate::OutsideScope leaving (engine->getAudioRunGate());
    }
}

void JavascriptProcessor::setCallStackEnabled (bool shouldBeEnabled)
{
    // Kept for the engines of later compilations; the call below reaches the one in use now.
    enableCallStack.store (shouldBeEnabled);

    const juce::SpinLock::ScopedLockType sl (engineLock);

    if (scriptEngine != nullptr)
        scriptEngine->setCallStackEnabled (shouldBeEnabled);
}

void JavascriptProcessor::breakpointWasHit (int index)
{
    juce::ignoreUnused (index);
}

//==============================================================================
// Snippets and persistence

juce::String JavascriptProcessor::mergeCallbacksToScript (const juce::String& separator) const
{
    juce::String result;

    for (int i = 0; i < getNumSnippets(); ++i)
    {
        const auto* s = getSnippet (i);
        auto text = s->getTextToSave();

        for (const auto& p : preprocessors)
            p (s->getCallbackName(), text);

        // The separator also follows the last snippet: "a" and "b" joined with "\n" give "a\nb\n".
        result << text << separator;
    }

    return result;
}

bool JavascriptProcessor::parseSnippetsFromString (const juce::String& text)
{
    const int n = getNumSnippets();
    juce::StringArray parts;

    // All places are filled first because the loop below sets them from the last to the first, and
    // setting an index beyond the end of a StringArray appends instead.
    for (int i = 0; i < n; ++i)
        parts.add ({});

    auto remaining = text;

    // Split into temporaries first: a missing header commits nothing, so no compilation ever
    // sees a mix of old and new callbacks.
    for (int i = n - 1; i > 0; --i)
    {
        const auto header = getSnippet (i)->getHeader();
        // Each search sees only the text before the header found last, so the headers must stand
        // in snippet order. With snippets 0, 1 and 2, header 2 cuts off the tail, header 1 cuts
        // the rest, and what remains belongs to snippet 0. Each part keeps its own header.
        const auto position = remaining.lastIndexOf (header);

        if (position < 0)
        {
            lastParseError = "The script you are trying to load is not a valid QUOR script file.\nThe callback "
                             + header + " is not defined.";

            if (scriptMainController != nullptr)
                scriptMainController->postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, lastParseError);

            return false;
        }

        parts.set (i, remaining.substring (position));
        remaining = remaining.substring (0, position);
    }

    // The first snippet needs no header: it gets everything before the first one found. Without
    // snippets there is no place to set.
    if (n > 0)
        parts.set (0, remaining);

    for (int i = 0; i < n; ++i)
        getSnippet (i)->replaceContent (parts[i]);

    lastParseError = {};
    return true;
}

void JavascriptProcessor::saveScript (juce::ValueTree& processorTree) const
{
    // A connected script is saved as its reference alone, so the text is read from the file again
    // on restoring.
    const auto script = connectedFile.isNotEmpty() ? juce::String (externalScriptPrefix) + connectedFile
                                                   : mergeCallbacksToScript();

    const auto ui = getInterfaceDataToSave();

    // A copy is appended because a ValueTree node can have only one parent and shares its data;
    // saving must not tie the live interface data to the saved tree.
    if (ui.isValid())
        processorTree.appendChild (ui.createCopy(), nullptr);

    processorTree.setProperty ("Script", script, nullptr);

    if (connectedFile.isEmpty() && scriptFileName.isNotEmpty())
        processorTree.setProperty ("ScriptFileName", scriptFileName, nullptr);
}

void JavascriptProcessor::clearToEmptyScript()
{
    for (int i = 0; i < getNumSnippets(); ++i)
    {
        auto* s = getSnippet (i);
        s->replaceContent (s->getEmptyText());
    }

    connectedFile = {};
    scriptFileName = {};
    interfaceData = makeDefaultInterfaceData();
    currentContentProperties = {};
}

// Script text and interface data are both checked before anything is changed, so a corrupt half
// never leaves the other half applied.
void JavascriptProcessor::restoreScript (const juce::ValueTree& processorTree)
{
    auto* p = getScriptProcessor();
    const auto where = (p != nullptr ? p->getId() : juce::String ("Script processor")) + ": ";

    juce::String text;
    auto textResult = ScriptStateReader::readScriptText (processorTree.getProperty ("Script"), text);
    bool corrupt = textResult.failed();

    // Two layouts are accepted: "ContentProperties" directly below the processor, which is wrapped
    // into a "UIData" tree as the Desktop entry, or "UIData" itself. If both exist, "UIData" is
    // checked and wins.
    const auto oldForm = processorTree.getChildWithName ("ContentProperties");
    const auto uiData = processorTree.getChildWithName ("UIData");
    auto interfaceResult = ScriptStateReader::checkInterfaceData (uiData.isValid() ? uiData : oldForm);

    if (corrupt || interfaceResult.failed())
    {
        clearToEmptyScript();
        reportError (where + (corrupt ? "\"Script\" is " + textResult.getErrorMessage()
                                      : "\"UIData\" is corrupt: " + interfaceResult.getErrorMessage()));
    }
    else
    {
        if (oldForm.isValid())
        {
            auto copy = oldForm.createCopy();
            copy.setProperty ("DeviceType", "Desktop", nullptr);
            interfaceData = juce::ValueTree ("UIData");
            interfaceData.appendChild (copy, nullptr);
            restoreInterfaceData (copy);
        }

        if (uiData.isValid())
        {
            interfaceData = uiData.createCopy();
            setDeviceTypeForInterface (-1);
        }

        // "{EXTERNAL_SCRIPT}Main.js" connects "Main.js". No compilation is asked for here, because
        // the end of this method requests one.
        if (text.startsWith (externalScriptPrefix))
            setConnectedFile (text.substring (juce::String (externalScriptPrefix).length()), false);
        else
        {
            connectedFile = {};
            scriptFileName = processorTree.getProperty ("ScriptFileName").toString();

            if (text.isNotEmpty() && ! parseSnippetsFromString (text))
                reportError (where + "\"Script\": " + lastParseError);
        }
    }

    const auto content = processorTree.getChildWithName ("Content");

    // Read even after a corrupt script was cleared. The pending flag keeps the next compilation
    // from overwriting these values with an export of the present controls.
    if (content.isValid())
    {
        restoredValues = content.createCopy();
        restoreValuesPending.store (true);
    }

    if (scriptMainController != nullptr && scriptMainController->isBuildingModules())
        return; // the controller compiles every script processor once the tree is built

    compileScript();
}

juce::ValueTree JavascriptProcessor::getContentPropertiesForDevice (int deviceIndex) const
{
    // A negative index means the first device, as in setDeviceTypeForInterface.
    const auto name = GlobalScriptCompileBroadcaster::getDeviceName (deviceIndex < 0 ? 0 : deviceIndex);
    auto child = interfaceData.getChildWithProperty ("DeviceType", name);
    return child.isValid() ? child : interfaceData.getChildWithProperty ("DeviceType", "Desktop");
}

void JavascriptProcessor::setDeviceTypeForInterface (int deviceIndex)
{
    const auto name = GlobalScriptCompileBroadcaster::getDeviceName (deviceIndex < 0 ? 0 : deviceIndex);
    auto child = interfaceData.getChildWithProperty ("DeviceType", name);

    // The fallback here is the first child, whatever its device, while
    // getContentPropertiesForDevice looks for "Desktop".
    if (! child.isValid())
        child = interfaceData.getChild (0);

    restoreInterfaceData (child);
}

//==============================================================================
// External files and includes

juce::File JavascriptProcessor::getScriptFolder() const
{
    return scriptFolder;
}

void JavascriptProcessor::setConnectedFile (const juce::String& reference, bool compileAfterwards)
{
    // An empty reference changes nothing, so it cannot be used to disconnect a file.
    if (reference.isEmpty())
        return;

    // Set before the file is read: parseCompressedScript names it in its errors, and the
    // connection survives a failed read, so reloadFromFile can try again.
    connectedFile = reference;

    juce::String content;

    // Embedded files first; on disk only below the script folder (a reference from a preset
    // never reaches arbitrary paths or devices), read with the bounded reader.
    if (getEmbeddedScript (reference, content).failed() && scriptFolder != juce::File() && ! juce::File::isAbsolutePath (reference))
    {
        juce::String problem;
        const auto file = ContainedPath::getReadTarget (scriptFolder, reference, problem);

        if (problem.isNotEmpty())
            reportError (problem);
        else if (const auto r = ScriptStateReader::readScriptFile (file, content); r.failed())
            reportError (r.getErrorMessage());
    }

    // A failed decode or split commits nothing, so the snippets keep their earlier text.
    if (reference.endsWithIgnoreCase (".cjs"))
        parseCompressedScript (content);
    else if (! parseSnippetsFromString (content))
        reportError (reference + ": " + lastParseError);

    if (compileAfterwards)
        compileScript();
}

void JavascriptProcessor::reloadFromFile()
{
    if (connectedFile.isNotEmpty())
        setConnectedFile (connectedFile, true);
}

// Decoding and splitting can each fail; both report under the connected file's name and leave the
// snippets as they were.
bool JavascriptProcessor::parseCompressedScript (const juce::String& compressedContent)
{
    juce::String text;
    const auto r = ScriptStateReader::decodeCompressedScript (compressedContent, text);

    if (r.failed())
    {
        reportError (connectedFile + ": " + r.getErrorMessage());
        return false;
    }

    if (! parseSnippetsFromString (text))
    {
        reportError (connectedFile + ": " + lastParseError);
        return false;
    }

    return true;
}

juce::String JavascriptProcessor::exportMergedScript()
{
    ScriptIncludeResolver resolver ({ scriptFolder, scriptFolder }, [this] (const juce::File& f)
    {
        juce::String text;

        // Embedded scripts are looked up by the bare file name and win over a file on disk. If
        // neither can be read, the text stays empty.
        if (getEmbeddedScript (f.getFileName(), text).failed())
            ScriptStateReader::readScriptFile (f, text);

        return text;
    });

    juce::StringArray included;
    const auto result = resolver.resolveIncludes (mergeCallbacksToScript ("\n"), included);

    // Errors do not stop the export. Each goes to the console, the last one stays in the last
    // result, and the merged text is returned regardless.
    for (const auto& e : resolver.getErrors())
        reportError (e);

    return result;
}

//==============================================================================
// ScriptEngineOwner

bool JavascriptProcessor::isLockHeldByCurrentThread (LockType type) const
{
    // The enum is passed on as a plain number, so the LockType values must stay equal to the
    // controller's lock numbers.
    return scriptMainController->getKillStateHandler().isLockHeldByCurrentThread ((int) type);
}

juce::Result JavascriptProcessor::enterLock (LockType type)
{
    auto* mc = scriptMainController;

    try
    {
        auto& section = mc->getLockForType ((int) type);
        section.enter();
        // Marked as held only once the lock is really entered. A BadLockException becomes a failed
        // result, so the script gets an error and no C++ exception passes through the engine.
        mc->getKillStateHandler().setLockState ((int) type, true);
        return juce::Result::ok();
    }
    catch (const LockHelpers::BadLockException& e)
    {
        return juce::Result::fail (e.getErrorMessage());
    }
}

void JavascriptProcessor::exitLock (LockType type)
{
    auto* mc = scriptMainController;
    // The mark is cleared before the lock is left. The other way round, another thread could enter
    // and set its mark, and this call would then wipe it.
    mc->getKillStateHandler().setLockState ((int) type, false);
    mc->getLockUnchecked ((int) type).exit();
}

void JavascriptProcessor::wakeScriptThreadPool()
{
    scriptMainController->getJavascriptThreadPool().notify();
}

void JavascriptProcessor::setDispatchSourcesDeferred (const juce::StringArray& pathComponents, bool shouldBeDeferred)
{
    // The path elements point into the array's strings, which live for the whole call; a
    // "*" element matches every manager, source or sender. Deferring suspends the matching
    // sources (their synchronous notifications are held); running again delivers what was held.
    dispatch::HashedPath path;

    // Further components are ignored, and elements that are not given keep the path's default.
    for (int i = 0; i < juce::jmin ((int) dispatch::HashedPath::numElements, pathComponents.size()); ++i)
    {
        const auto& element = pathComponents.getReference (i);
        path.elements[i] = dispatch::HashedCharPtr (element.toRawUTF8(), element.getNumBytesAsUTF8());
    }

    // Whole senders only: the slot is always every slot.
    path.elements[dispatch::HashedPath::slot] = dispatch::HashedCharPtr::makeWildcard();

    scriptMainController->getRootDispatcher().setState (path, shouldBeDeferred ? dispatch::State::suspended
                                                                                 : dispatch::State::running);
}

juce::Result JavascriptProcessor::getEmbeddedScript (const juce::String& fileName, juce::String& text) const
{
    const auto file = scriptMainController->getScriptCompileBroadcaster().findEmbeddedFile (fileName);
    // The text is assigned on failure as well, so callers must go by the result, as
    // setConnectedFile does before it turns to the disk.
    text = file.content;
    return file.toResult();
}

} // namespace quor
