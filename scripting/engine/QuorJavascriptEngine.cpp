#include "scripting/engine/ScriptParser.h"

namespace quor
{

namespace script_engine
{
    static juce::var dump (const juce::var::NativeFunctionArgs&) { return juce::var::undefined(); }
    static juce::var clone (const juce::var::NativeFunctionArgs& args) { return args.thisObject.clone(); }

    static juce::var stringify (const juce::var::NativeFunctionArgs& args)
    {
        return juce::JSON::toString (args.numArguments > 0 ? args.arguments[0] : juce::var(), false, 15);
    }
} // namespace script_engine

QuorJavascriptEngine::QuorJavascriptEngine() : root (new RootObject())
{
    auto* objectClass = new juce::DynamicObject();
    objectClass->setMethod ("dump", script_engine::dump);
    objectClass->setMethod ("clone", script_engine::clone);
    registerNativeObject ("Object", objectClass);

    auto* jsonClass = new juce::DynamicObject();
    jsonClass->setMethod ("stringify", script_engine::stringify);
    registerNativeObject ("JSON", jsonClass);
}

QuorJavascriptEngine::~QuorJavascriptEngine()
{
    abortEverything();
    root->getSpecialData().clear();
    root = nullptr;
}

juce::Result QuorJavascriptEngine::execute (const juce::String& code, bool allowConstDeclarations, const juce::Identifier&)
{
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
    root->deadline += milliseconds;
    return milliseconds;
}

} // namespace quor
