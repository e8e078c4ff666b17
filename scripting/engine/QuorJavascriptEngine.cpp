#include "scripting/engine/ScriptParser.h"
#include "scripting/api/ReleasableScriptContent.h"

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
    root->getSpecialData().clear();
    root = nullptr;
}

namespace engine_runs
{
    // The runs of every engine on this thread, innermost first.
    static thread_local QuorJavascriptEngine::RunScope* innermostRun = nullptr;
}

QuorJavascriptEngine::RunScope::RunScope (QuorJavascriptEngine& e)
    : root (*e.root), previous (engine_runs::innermostRun)
{
    if (auto* outer = findCurrent (root))
    {
        deadline = outer->deadline;
        abortCountAtStart = outer->abortCountAtStart;
    }
    else
    {
        isOutermost = true;
        abortCountAtStart = root.abortCount.load (std::memory_order_acquire);
        deadline = RootObject::getCurrentTimeMs() + (juce::int64) std::llround (e.maximumExecutionTime.load() * 1000.0);
    }

    engine_runs::innermostRun = this;
}

QuorJavascriptEngine::RunScope::~RunScope()
{
    // A nested run hands an extension of its deadline back to the run around it.
    if (! isOutermost)
        if (auto* outer = previous != nullptr ? findCurrentFrom (previous, root) : nullptr)
            outer->deadline = deadline;

    engine_runs::innermostRun = previous;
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

juce::Result QuorJavascriptEngine::execute (const juce::String& code, bool allowConstDeclarations, const juce::Identifier&)
{
    RunScope runScope (*this);

    try
    {
        root->execute (code, allowConstDeclarations);
        return juce::Result::ok();
    }
    catch (const RootObject::Error& e)
    {
        return juce::Result::fail (e.errorMessage);
    }
    catch (const juce::String& message)
    {
        return juce::Result::fail (message);
    }
}

juce::Result QuorJavascriptEngine::executeWithLocation (const juce::String& code, bool allowConstDeclarations,
                                                        const juce::Identifier& callbackId)
{
    RunScope runScope (*this);

    try
    {
        root->execute (code, allowConstDeclarations);
        return juce::Result::ok();
    }
    catch (const RootObject::Error& e)
    {
        const juce::Identifier name = callbackId.isNull() ? juce::Identifier ("onInit") : callbackId;
        return juce::Result::fail (RootObject::handleExecutionError (*root, e, name));
    }
    catch (const juce::String& message)
    {
        return juce::Result::fail (message);
    }
}

juce::var QuorJavascriptEngine::executeCallback (int callbackIndex, juce::Result* result)
{
    auto* c = root->getSpecialData().callbacks[callbackIndex].get();

    if (c == nullptr)
        return {};

    if (! c->isDefined)
    {
        c->cleanLocalProperties();
        return {};
    }

    RunScope runScope (*this);

    RootObject::EvaluationScope scope;
    scope.root = root.get();
    scope.scopeObject = root.get();

    juce::var returnValue = juce::var::undefined();

    try
    {
        c->statements->execute (scope, &returnValue);
        c->cleanLocalProperties();

        if (result != nullptr)
            *result = juce::Result::ok();

        return returnValue;
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr)
            *result = juce::Result::fail (RootObject::handleExecutionError (*root, e, c->name));
    }
    catch (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail (message);
    }

    c->cleanLocalProperties();
    return {};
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
        RootObject::ScopedThisOverride thisOverride (*root, args.thisObject);
        return inlineFunction->runWithArguments (scope, args.arguments, args.numArguments);
    }

    return {};
}

juce::var QuorJavascriptEngine::callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args, juce::Result* result)
{
    if (result != nullptr)
        *result = juce::Result::ok();

    RunScope runScope (*this);

    try
    {
        return callFunctionObject (function, args);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr)
            *result = juce::Result::fail (RootObject::handleExecutionError (*root, e, "function"));
    }
    catch (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail (message);
    }

    return {};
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

    if (result != nullptr)
        *result = juce::Result::ok();

    RunScope runScope (*this);

    RootObject::EvaluationScope scope;
    scope.root = root.get();
    scope.scopeObject = root.get();

    try
    {
        return f->runWithArguments (scope, arguments, f->getNumParameters());
    }
    catch (const RootObject::Error& e)
    {
        f->clearCallState();

        if (result != nullptr)
            *result = juce::Result::fail (RootObject::handleExecutionError (*root, e, f->name));
    }
    catch (const juce::String& message)
    {
        f->clearCallState();

        if (result != nullptr)
            *result = juce::Result::fail (message);
    }

    return {};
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
        run->deadline += milliseconds;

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
