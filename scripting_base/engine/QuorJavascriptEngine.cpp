#include "scripting_base/engine/ScriptParser.h"
#include "scripting_base/api/ReleasableScriptContent.h"
#include "scripting_base/engine/ScriptStackBudget.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include <cxxabi.h>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace quor
{

QuorJavascriptEngine::QuorJavascriptEngine (ScriptEngineOwner* engineOwner)
    : owner (engineOwner), root (new RootObject())
{
    root->getSpecialData().owner = engineOwner;

    registerNativeObject (ObjectClass::getClassName(), new RootObject::ObjectClass());
    registerNativeObject (ArrayClass::getClassName(), new RootObject::ArrayClass());
    registerNativeObject (StringClass::getClassName(), new RootObject::StringClass());
    registerApiClass (new RootObject::MathClass());
    registerNativeObject ("JSON", new RootObject::JSONClass());
    registerNativeObject ("Integer", new RootObject::IntegerClass());
}

namespace engine_teardown
{
    /** Where the engine keeps script values outside the root's properties: the namespaces'
        constants and registers in use, what their inline functions keep between calls, the
        callbacks' parameters and locals, and the given live scope objects. */
    static std::vector<const juce::var*> getValueSlots (const ScriptRoot::QuorSpecialData& data,
                                                        const std::vector<juce::var>& liveScopes)
    {
        std::vector<const juce::var*> slots;
        const auto addSlot = [&slots] (const juce::var& v) { slots.push_back (&v); };

        const auto add = [&] (const ScriptRoot::JavascriptNamespace& ns)
        {
            for (const auto& constant : ns.constObjects)
                slots.push_back (&constant.value);

            for (int i = 0; i < ns.varRegister.getNumUsedRegisters(); ++i)
                slots.push_back (&ns.varRegister.getValueReference (i));

            for (const auto* f : ns.inlineFunctions)
                f->forEachKeptValue (addSlot);
        };

        add (data);

        for (const auto* ns : data.namespaces)
            add (*ns);

        for (const auto* c : data.callbacks)
        {
            for (const auto& p : c->parameterValues)
                slots.push_back (&p);

            for (const auto& local : c->localProperties)
                slots.push_back (&local.value);
        }

        // The copies are holders, and each is a slot: counted inside on both sides.
        for (const auto& scope : liveScopes)
            slots.push_back (&scope);

        return slots;
    }
} // namespace engine_teardown

QuorJavascriptEngine::~QuorJavascriptEngine()
{
    // Callback holders see the engine as gone before its root goes.
    ScriptFunctionCaller::masterReference.clear();
    abortEverything();

    // No interface component may keep a script value of this engine.
    if (auto* content = dynamic_cast<ReleasableScriptContent*> (root->getProperty ("Content").getObject()))
        content->releaseScriptReferences();

    clearDebugInformation();
    lastFoundWrapper.reset();

    // Values that hold each other (an object that refers to itself, two that refer to each
    // other) keep their counts above zero once the root and the namespaces drop them: the
    // cycles that only this engine holds are emptied first. The globals object counts as the
    // engine's value only where nothing else holds it (a controller shares its own). The
    // scope objects still alive are walked too: one that a finished call left holding
    // itself is reached from nowhere else.
    auto& data = root->getSpecialData();
    data.globals = nullptr;
    const auto liveScopes = data.scopeRegistry->getLiveScopes();
    ScriptValueGraph::releaseCycles (*root, engine_teardown::getValueSlots (data, liveScopes));
    data.clear();
    root = nullptr;
}

namespace engine_runs
{
    // The runs of every engine on this thread, innermost first.
    static thread_local QuorJavascriptEngine::RunScope* innermostRun = nullptr;

    /** The processor time of the calling thread, in nanoseconds. */
    static juce::int64 threadTimeNs() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec;
    }
}

QuorJavascriptEngine::RunScope::RunScope (QuorJavascriptEngine& e, Kind kind)
    : root (*e.root), previous (engine_runs::innermostRun)
{
    if (auto* outer = findCurrent (root))
    {
        deadline = outer->deadline;
        abortCountAtStart = outer->abortCountAtStart;
        stopsQuietly = outer->stopsQuietly;
        threadTimeStartNs = outer->threadTimeStartNs;
        budgetNs = outer->budgetNs;
    }
    else
    {
        isOutermost = true;
        abortCountAtStart = root.abortCount.load (std::memory_order_acquire);
        // A function inside the engine block takes the audio-thread callbacks' budget: the
        // engine's time-out is whatever the last run on another thread set, seconds long.
        const auto seconds = kind == Kind::insideEngineBlock && ! e.getKeepsTimeout() ? audioThreadBudgetSeconds
                                                                                        : e.maximumExecutionTime.load();
        const auto budgetMs = (juce::int64) std::llround (seconds * 1000.0);
        deadline = RootObject::getCurrentTimeMs() + budgetMs;

        // The processor time at the start is read at the first check (threadTimeStartNs stays
        // 0 until then, see isStopped()): reading it is a system call, which would cost a
        // short callback a good part of its time.
        if (kind == Kind::audioThreadCallback || kind == Kind::insideEngineBlock)
        {
            stopsQuietly = true;
            budgetNs = budgetMs * 1000000;
        }
        else if (kind == Kind::anyThread && juce::MessageManager::existsAndIsCurrentThread())
        {
            // Where freeing is allowed: the old values that new (audio) threads set aside
            // when they took over per-thread records go now.
            root.releaseRetiredThreadRecords();
        }
    }

    engine_runs::innermostRun = this;
    innermostRunStopped = false;
}

QuorJavascriptEngine::RunScope::~RunScope()
{
    // A nested run hands an extension of its deadline (and budget) and its stop back to the
    // run around it.
    if (! isOutermost)
    {
        if (auto* outer = previous != nullptr ? findCurrentFrom (previous, root) : nullptr)
        {
            outer->deadline = deadline;
            outer->budgetNs = budgetNs;

            if (outer->threadTimeStartNs == 0)
                outer->threadTimeStartNs = threadTimeStartNs;

            if (stoppedQuietly)
                outer->noteQuietStop (stopLine, stopColumn, stoppedByError ? errorText : nullptr);
        }
    }

    engine_runs::innermostRun = previous;
    innermostRunStopped = previous != nullptr && previous->stoppedQuietly;
}

bool QuorJavascriptEngine::RunScope::isStopped() const noexcept
{
    if (stoppedQuietly || abortCountAtStart != root.abortCount.load (std::memory_order_relaxed))
        return true;

    // The coarse clock is cheap; the thread's processor time, never ahead of it, is read
    // only once the clock has passed the deadline.
    const auto now = RootObject::getCurrentTimeMs();

    // An audio-thread run learns its start in processor time at its first check (a loop
    // pass or a call): what ran before it counts as the clock time it took, which is never
    // less than the processor time except for less than one tick of the coarse clock. Until
    // then the deadline is still the start plus the budget (extendTimeout moves both).
    // A run is never const itself (runs live on their thread's stack).
    if (stopsQuietly && threadTimeStartNs == 0)
    {
        const auto startMs = deadline - budgetNs / 1000000;
        const auto start = engine_runs::threadTimeNs() - juce::jmax ((juce::int64) 0, now - startMs) * 1000000;
        const_cast<RunScope*> (this)->threadTimeStartNs = start != 0 ? start : -1;
    }

    if (now <= deadline)
        return false;

    if (! stopsQuietly)
        return true;

    const auto used = engine_runs::threadTimeNs() - threadTimeStartNs;

    if (used >= budgetNs)
        return true;

    // The earliest time the budget can be spent.
    deadline = now + juce::jmax ((juce::int64) 1, (budgetNs - used) / 1000000);
    return false;
}

void QuorJavascriptEngine::RunScope::noteQuietStop (int line, int column, const char* text) noexcept
{
    if (std::exchange (stoppedQuietly, true))
        return;

    if (this == engine_runs::innermostRun)
        innermostRunStopped = true;

    stopLine = line;
    stopColumn = column;

    if (text != nullptr)
    {
        stoppedByError = true;
        std::strncpy (errorText, text, sizeof (errorText) - 1);
    }
}

bool QuorJavascriptEngine::RunScope::stopInnermostRunOnError (int line, int column, const char* text) noexcept
{
    auto* run = engine_runs::innermostRun;

    if (run == nullptr || ! run->stopsQuietly)
        return false;

    run->noteQuietStop (line, column, text != nullptr ? text : "");
    return true;
}

void QuorJavascriptEngine::RunScope::locateQuietError (int line, int column) noexcept
{
    if (auto* run = engine_runs::innermostRun; run != nullptr && run->stoppedByError && run->stopLine <= 0)
    {
        run->stopLine = line;
        run->stopColumn = column;
    }
}

bool QuorJavascriptEngine::RunScope::hasUnlocatedQuietError() noexcept
{
    auto* run = engine_runs::innermostRun;
    return run != nullptr && run->stoppedByError && run->stopLine <= 0;
}

bool QuorJavascriptEngine::RunScope::innermostRunStopsQuietly() noexcept
{
    auto* run = engine_runs::innermostRun;
    return run != nullptr && run->stopsQuietly;
}

bool QuorJavascriptEngine::RunScope::stopInnermostRunIfOverdue() noexcept
{
    auto* run = engine_runs::innermostRun;

    if (run == nullptr || ! run->stopsQuietly || ! run->isStopped())
        return false;

    run->noteQuietStop (0, 0, "Execution timed out");
    return true;
}

SortScratch* QuorJavascriptEngine::RunScope::getInnermostSortScratch() noexcept
{
    auto* run = engine_runs::innermostRun;
    return run != nullptr && run->stopsQuietly ? &run->root.sortScratch : nullptr;
}

void QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped()
{
    if (auto* run = engine_runs::innermostRun; run != nullptr && run->isStopped())
        throw juce::String ("Execution timed out");
}

QuorJavascriptEngine::RunScope* QuorJavascriptEngine::RunScope::findCurrent (const RootObject& r) noexcept
{
    return findCurrentFrom (engine_runs::innermostRun, r);
}

QuorJavascriptEngine::RunScope* QuorJavascriptEngine::RunScope::findCurrentFrom (RunScope* start, const RootObject& r) noexcept
{
    for (auto* run = start; run != nullptr; run = run->previous)
        if (&run->root == &r)
            return run;

    return nullptr;
}

namespace engine_boundary
{
    /** Made once, so that reporting a run out of memory needs no allocation: a copy of a
        juce::String only counts a reference. */
    static const juce::String& outOfMemoryText()
    {
        static const juce::String text ("out of memory");
        return text;
    }

    static const juce::String& unknownErrorText()
    {
        static const juce::String text ("Unknown Error");
        return text;
    }

    /** Runs one entry of the engine: no error of a run leaves the engine. Located errors
        get the form the entry gives them; plain texts, a thrown juce::Result, running out
        of memory (also while an error is formatted) and other standard exceptions become
        failed results. A thread cancellation is passed on, as it must be. */
    template <typename Run, typename FormatLocated>
    static juce::Result runGuarded (Run&& run, FormatLocated&& formatLocated)
    {
        try
        {
            try
            {
                run();
                return juce::Result::ok();
            }
            catch (const ScriptRoot::Error& e)  { return juce::Result::fail (formatLocated (e)); }
            catch (const juce::String& message) { return juce::Result::fail (message); }
            catch (const juce::Result& r)       { return r.failed() ? r : juce::Result::fail (unknownErrorText()); }
        }
        catch (const std::bad_alloc&)           { return juce::Result::fail (outOfMemoryText()); }
        catch (abi::__forced_unwind&)           { throw; }
        catch (const std::exception& e)
        {
            try { return juce::Result::fail (juce::String (e.what())); }
            catch (...) { return juce::Result::fail (outOfMemoryText()); }
        }
        catch (...)
        {
            return juce::Result::fail (unknownErrorText());
        }
    }

    /** Runs a quietly stopping run (an audio-thread callback's, a function's inside the engine
        block) and fills the report with where and why it stopped: no text is formed, an
        error's own exception (raised where the interpreter found it) is all that allocates. */
    template <typename Run>
    static void runQuietly (Run&& run, const QuorJavascriptEngine::RunScope& runScope, QuorJavascriptEngine::AudioRunReport& report)
    {
        using Kind = QuorJavascriptEngine::AudioRunReport::Kind;

        const auto fail = [&report] (Kind kind, int line, int column, const char* text)
        {
            report.kind = kind;
            report.line = line;
            report.column = column;
            std::strncpy (report.message, text, sizeof (report.message) - 1);
            report.message[sizeof (report.message) - 1] = '\0'; // a text cut to fit still ends
        };

        try
        {
            try
            {
                run();
            }
            catch (const ScriptRoot::Error& e)  { fail (Kind::error, e.lineNumber, e.columnNumber, e.errorMessage.toRawUTF8()); }
            catch (const juce::String& message) { fail (Kind::error, 0, 0, message.toRawUTF8()); }
            catch (const juce::Result& r)       { fail (Kind::error, 0, 0, r.getErrorMessage().toRawUTF8()); }
        }
        catch (const std::bad_alloc&)           { fail (Kind::error, 0, 0, "out of memory"); }
        catch (abi::__forced_unwind&)           { throw; }
        catch (const std::exception& e)         { fail (Kind::error, 0, 0, e.what()); }
        catch (...)                             { fail (Kind::error, 0, 0, "Unknown Error"); }

        if (runScope.stoppedByError)
            fail (std::strcmp (runScope.errorText, "Execution timed out") == 0 ? Kind::timedOut : Kind::error,
                  runScope.stopLine, runScope.stopColumn, runScope.errorText);
        else if (runScope.stoppedQuietly)
            fail (Kind::timedOut, runScope.stopLine, runScope.stopColumn, "");
        else if (report.kind == Kind::error && std::strcmp (report.message, "Execution timed out") == 0)
            report.kind = Kind::timedOut; // a long built-in (a sort) stopped it
    }
}

juce::Result QuorJavascriptEngine::execute (const juce::String& code, bool allowConstDeclarations, const juce::Identifier&)
{
    RunScope runScope (*this);

    return engine_boundary::runGuarded ([&] { root->execute (code, allowConstDeclarations); },
                                        [] (const RootObject::Error& e) { return e.errorMessage; });
}

juce::Result QuorJavascriptEngine::executeWithLocation (const juce::String& code, bool allowConstDeclarations,
                                                        const juce::Identifier& callbackId, const juce::String& rootScript)
{
    RunScope runScope (*this);

    return engine_boundary::runGuarded ([&] { root->execute (code, allowConstDeclarations, rootScript); },
                                        [&] (const RootObject::Error& e)
                                        {
                                            const juce::Identifier name = callbackId.isNull() ? juce::Identifier ("onInit") : callbackId;
                                            return RootObject::handleExecutionError (*root, e, name);
                                        });
}

namespace engine_callbacks
{
    /** The callback of the index when it is defined; an undefined one gets its locals reset. */
    static QuorJavascriptEngine::RootObject::Callback* findDefined (QuorJavascriptEngine::RootObject& root, int callbackIndex)
    {
        auto* c = root.getSpecialData().callbacks[callbackIndex].get();

        if (c != nullptr && ! c->isDefined)
        {
            c->cleanLocalProperties();
            return nullptr;
        }

        return c;
    }

    /** The outermost scope of a callback's run: the root. */
    static QuorJavascriptEngine::RootObject::EvaluationScope rootScope (QuorJavascriptEngine::RootObject& root)
    {
        QuorJavascriptEngine::RootObject::EvaluationScope scope;
        scope.root = &root;
        scope.scopeObject = &root;
        return scope;
    }
}

juce::var QuorJavascriptEngine::executeCallback (int callbackIndex, juce::Result* result)
{
    auto* c = engine_callbacks::findDefined (*root, callbackIndex);

    if (c == nullptr)
        return {};

    RunScope runScope (*this);
    const auto scope = engine_callbacks::rootScope (*root);

    juce::var returnValue = juce::var::undefined();

    const auto r = engine_boundary::runGuarded ([&] { c->statements->execute (scope, &returnValue); },
                                                [&] (const RootObject::Error& e) { return RootObject::handleExecutionError (*root, e, c->name); });

    c->cleanLocalProperties();

    if (result != nullptr)
        *result = r;

    return r.wasOk() ? returnValue : juce::var();
}

juce::var QuorJavascriptEngine::executeCallbackOnAudioThread (int callbackIndex, AudioRunReport& report)
{
    report = {};
    auto* c = engine_callbacks::findDefined (*root, callbackIndex);

    if (c == nullptr)
        return {};

    const AudioRunGate::AudioScope gateScope (audioRunGate);

    if (! gateScope.entered())
    {
        report.skipped = true;
        audioRunGate.noteLostRun();
        return {};
    }

    ScriptStackBudget::assumeBoundsWithoutAllocating();
    RunScope runScope (*this, RunScope::Kind::audioThreadCallback);
    const auto scope = engine_callbacks::rootScope (*root);

    juce::var returnValue = juce::var::undefined();
    engine_boundary::runQuietly ([&] { c->statements->execute (scope, &returnValue); }, runScope, report);

    c->cleanLocalProperties();
    return report.kind == AudioRunReport::Kind::none ? returnValue : juce::var();
}

juce::var QuorJavascriptEngine::callFunctionObject (const juce::var& function, const juce::var::NativeFunctionArgs& args)
{
    RootObject::EvaluationScope scope;
    scope.root = root.get();
    scope.scopeObject = root.get();

    if (auto* fo = dynamic_cast<RootObject::FunctionObject*> (function.getObject()))
        return fo->invoke (scope, args);

    if (auto* inlineFunction = dynamic_cast<RootObject::InlineFunction::Object*> (function.getObject()))
    {
        // A refused this-value stops an audio-thread run without throwing: the function
        // must not run then, not even its first statement, without the this it was given.
        const RootObject::ScopedThisOverride thisOverride (*root, args.thisObject);

        if (thisOverride.wasRefused())
            return {};

        return inlineFunction->runWithArguments (scope, args.arguments, args.numArguments);
    }

    return {};
}

juce::var QuorJavascriptEngine::callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args, juce::Result* result)
{
    // Inside the engine block the call is an audio-side run of the gate.
    const bool insideEngineBlock = owner != nullptr && owner->isLockHeldByCurrentThread (ScriptEngineOwner::LockType::AudioLock);
    std::optional<AudioRunGate::AudioScope> gateScope;

    if (insideEngineBlock)
    {
        gateScope.emplace (audioRunGate);

        if (! gateScope->entered())
        {
            audioRunGate.noteLostRun();

            if (result != nullptr)
                *result = juce::Result::ok();

            return {};
        }

        // Reading the thread's stack bounds allocates: the engine block's thread never does.
        ScriptStackBudget::assumeBoundsWithoutAllocating();
    }

    juce::var returnValue;

    if (insideEngineBlock)
    {
        RunScope runScope (*this, RunScope::Kind::insideEngineBlock);
        AudioRunReport report;
        engine_boundary::runQuietly ([&] { returnValue = callFunctionObject (function, args); }, runScope, report);

        if (result != nullptr)
            *result = juce::Result::ok();

        if (report.kind == AudioRunReport::Kind::none)
            return returnValue;

        // The callback around the call stops with it and reports the stop as its own: told
        // here too, the console would show the one stop twice.
        if (runScope.handsItsStopToOuterRun())
            return {};

        owner->functionStoppedInsideEngineBlock (report.kind == AudioRunReport::Kind::timedOut, report.line, report.column, report.message);
        return {};
    }

    RunScope runScope (*this, RunScope::Kind::anyThread);

    const auto r = engine_boundary::runGuarded ([&] { returnValue = callFunctionObject (function, args); },
                                                [&] (const RootObject::Error& e) { return RootObject::handleExecutionError (*root, e, "function"); });

    if (result != nullptr)
        *result = r;

    return returnValue;
}

juce::var QuorJavascriptEngine::callInlineFunction (const juce::var& inlineFunction, const juce::var* arguments, juce::Result* result)
{
    auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (inlineFunction.getObject());

    // A value holding another kind of object is refused like one holding none.
    if (f == nullptr)
    {
        if (result != nullptr)
            *result = juce::Result::fail ("No valid function");

        return {};
    }

    RunScope runScope (*this);

    RootObject::EvaluationScope scope;
    scope.root = root.get();
    scope.scopeObject = root.get();

    juce::var returnValue;

    const auto r = engine_boundary::runGuarded ([&] { returnValue = f->runWithArguments (scope, arguments, f->getNumParameters()); },
                                                [&] (const RootObject::Error& e) { return RootObject::handleExecutionError (*root, e, f->name); });

    if (r.failed())
        f->clearCallState();

    if (result != nullptr)
        *result = r;

    return returnValue;
}

void QuorJavascriptEngine::registerApiClass (ApiClass* apiClass)
{
    auto& data = root->getSpecialData();
    data.apiClasses.add (apiClass);
    data.apiIds.add (apiClass->getObjectName());
}

void QuorJavascriptEngine::registerNativeObject (const juce::Identifier& name, const juce::var& object)
{
    root->setProperty (name, object);
}

void QuorJavascriptEngine::registerGlobalStorage (juce::DynamicObject* globals)
{
    root->setProperty ("Globals", globals);
    root->getSpecialData().globals = globals;
}

int QuorJavascriptEngine::registerCallbackName (const juce::Identifier& name, int numParameters, double bufferTimeMs)
{
    root->getSpecialData().callbacks.add (new RootObject::Callback (name, numParameters, bufferTimeMs));
    return 1;
}

void QuorJavascriptEngine::setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& value)
{
    if (auto* c = root->getSpecialData().callbacks[callbackIndex].get())
        if (juce::isPositiveAndBelow (parameterIndex, RootObject::Callback::maxParameters))
            c->parameterValues[(size_t) parameterIndex] = value;
}

void QuorJavascriptEngine::setCallStackEnabled (bool shouldBeEnabled)
{
    root->callStackEnabled = shouldBeEnabled;
}

void QuorJavascriptEngine::abortEverything()
{
    if (root != nullptr)
        root->abortCount.fetch_add (1, std::memory_order_acq_rel);

    abortBroadcaster.sendMessage (juce::sendNotificationSync, true);
}

int QuorJavascriptEngine::extendTimeout (int milliseconds)
{
    if (auto* run = RunScope::findCurrent (*root))
    {
        run->deadline += milliseconds;
        run->budgetNs += (juce::int64) milliseconds * 1000000;
    }

    return milliseconds;
}

void QuorJavascriptEngine::addBreakpointListener (Breakpoint::Listener* l)
{
    if (l != nullptr && ! breakpointListeners.contains (l))
        breakpointListeners.add (l);
}

void QuorJavascriptEngine::removeBreakpointListener (Breakpoint::Listener* l)
{
    breakpointListeners.removeAllInstancesOf (l);
}

} // namespace quor
