#include "scripting/engine/ScriptParser.h"

namespace quor
{

QuorJavascriptEngine::QuorJavascriptEngine() : root (new RootObject())
{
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
    clearDebugInformation();
    lastFoundWrapper.reset();
    root->getSpecialData().clear();
    root = nullptr;
}

double QuorJavascriptEngine::getCompileTimeout (const juce::var& compileTimeoutSetting)
{
    if (compileTimeoutSetting.isVoid() || compileTimeoutSetting.isUndefined())
        return defaultCompileTimeout;

    return juce::jmax (minimumCompileTimeout, (double) compileTimeoutSetting);
}

QuorJavascriptEngine::RunScope::RunScope (QuorJavascriptEngine& e) : engine (e)
{
    if (engine.runDepth.get()++ == 0)
        engine.root->deadline = RootObject::getCurrentTimeMs() + juce::roundToInt (engine.maximumExecutionTime * 1000.0);
}

QuorJavascriptEngine::RunScope::~RunScope()
{
    --engine.runDepth.get();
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
        root->deadline = 0;
}

int QuorJavascriptEngine::extendTimeout (int milliseconds)
{
    if (root->deadline != RootObject::noDeadline)
        root->deadline += milliseconds;

    return milliseconds;
}

} // namespace quor
