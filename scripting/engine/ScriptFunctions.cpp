#include "scripting/engine/ScriptFunctions.h"

namespace quor
{

namespace script_functions
{
    // Script function calls nest on the native stack; the count keeps a runaway recursion
    // from overflowing it.
    static thread_local int functionCallDepth = 0;

    struct CallDepthGuard
    {
        CallDepthGuard()
        {
            if (functionCallDepth >= ScriptRoot::FunctionObject::maxCallDepth)
                throw juce::String ("Stack overflow");

            ++functionCallDepth;
        }

        ~CallDepthGuard() { --functionCallDepth; }
    };

    static juce::String buildSignature (const juce::Identifier& name, const juce::Array<juce::Identifier>& parameters)
    {
        juce::StringArray names;

        for (auto& p : parameters)
            names.add (p.toString());

        return name.toString() + "(" + names.joinIntoString (", ") + ")";
    }

    static juce::DynamicObject* findClassObject (const ScriptRoot::EvaluationScope& s, const char* className)
    {
        if (s.root == nullptr)
            return nullptr;

        return s.root->getProperty (className).getDynamicObject();
    }

    static const juce::var* findClassProperty (const ScriptRoot::EvaluationScope& s, const char* className, const juce::Identifier& name)
    {
        if (auto* c = findClassObject (s, className))
            return c->getProperties().getVarPointer (name);

        return nullptr;
    }

    static juce::DynamicObject* getPrototype (juce::DynamicObject* o)
    {
        static const juce::Identifier prototypeId ("prototype");
        return o->getProperty (prototypeId).getDynamicObject();
    }
} // namespace script_functions

//==============================================================================
juce::var ScriptRoot::FunctionObject::invoke (const EvaluationScope& callerScope, const juce::var::NativeFunctionArgs& args)
{
    script_functions::CallDepthGuard depthGuard;
    static const juce::Identifier thisId ("this");

    juce::DynamicObject::Ptr functionRoot (new juce::DynamicObject());
    functionRoot->setProperty (thisId, args.thisObject);

    for (int i = 0; i < parameters.size(); ++i)
        functionRoot->setProperty (parameters[i], i < args.numArguments ? args.arguments[i] : juce::var::undefined());

    for (auto& captured : capturedLocalValues)
        functionRoot->setProperty (captured.name, captured.value);

    EvaluationScope functionScope;
    functionScope.parent = &callerScope;
    functionScope.root = callerScope.root;
    functionScope.scopeObject = functionRoot;

    juce::var result;

    if (body != nullptr)
        body->execute (functionScope, &result);

    functionRoot->removeProperty (thisId);
    return result;
}

void ScriptRoot::FunctionObject::setFunctionName (const juce::Identifier& newName)
{
    name = newName;
    signatureText = script_functions::buildSignature (name, parameters);
}

juce::var ScriptRoot::AnonymousFunctionWithCapture::evaluate (const EvaluationScope& s)
{
    if (auto* fo = dynamic_cast<FunctionObject*> (function.getObject()))
        for (auto& e : fo->capturedLocals)
            fo->capturedLocalValues.set (e->referencedName(), e->evaluate (s));

    return function;
}

//==============================================================================
ScriptRoot::InlineFunction::Object::Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& names)
    : name (functionName), parameterNames (names), signatureText (script_functions::buildSignature (functionName, names))
{
    externalCall = std::make_unique<InlineFunction::FunctionCall> (CodeLocation ({}, {}), *this, false);
}

ScriptRoot::InlineFunction::Object::~Object()
{
    body.reset();
    externalCall.reset();
}

juce::var ScriptRoot::InlineFunction::Object::runWithArguments (const EvaluationScope& s, const juce::var* argumentValues, int numArguments)
{
    currentCall.get() = externalCall.get();

    const int k = juce::jmin (numArguments, getNumParameters());

    for (int i = 0; i < k; ++i)
        externalCall->parameterResults.set (i, argumentValues[i]);

    auto r = body != nullptr ? body->execute (s, &lastReturnValue.get()) : Statement::normal;

    for (int i = 0; i < k; ++i)
        externalCall->parameterResults.set (i, juce::var());

    auto& locals = getLocalValues();

    for (int i = 0; i < locals.size(); ++i)
        *locals.getVarPointerAt (i) = juce::var();

    currentCall.get() = nullptr;
    return r == Statement::returnReached ? lastReturnValue.get() : juce::var::undefined();
}

ScriptRoot::InlineFunction::FunctionCall::FunctionCall (const CodeLocation& l, Object& function, bool shouldKeepAlive)
    : Expression (l), keepAlive (shouldKeepAlive ? &function : nullptr), f (function), numArgs (function.getNumParameters())
{
    parameterResults.resize (numArgs);
}

juce::var ScriptRoot::InlineFunction::FunctionCall::evaluate (const EvaluationScope& s)
{
    f.currentCall.get() = this;

    for (size_t i = 0; i < parameterExpressions.size(); ++i)
        parameterResults.set ((int) i, parameterExpressions[i]->evaluate (s));

    auto r = f.body != nullptr ? f.body->execute (s, &returnVar) : normal;

    if (f.currentCall.get() == this)
    {
        auto& locals = f.getLocalValues();

        for (int i = 0; i < locals.size(); ++i)
            *locals.getVarPointerAt (i) = juce::var();

        f.currentCall.get() = nullptr;
    }

    f.lastReturnValue.get() = returnVar;

    for (auto& p : parameterResults)
        p = juce::var();

    return r == returnReached ? returnVar : juce::var();
}

juce::var ScriptRoot::InlineFunction::ParameterReference::evaluate (const EvaluationScope&)
{
    auto* call = f.currentCall.get();

    if (call == nullptr)
        location.throwError ("Accessing parameter reference outside the function call");

    return juce::isPositiveAndBelow (index, call->parameterResults.size()) ? call->parameterResults[index] : juce::var();
}

void ScriptRoot::LocalVarStatement::storeLocal (juce::NamedValueSet& locals, const juce::Identifier& localName, const juce::var& value)
{
    if (auto* existing = locals.getVarPointer (localName))
    {
        const bool isSame = TypeEqualsOp::getValueKind (*existing) == TypeEqualsOp::getValueKind (value) && existing->equals (value);

        if (! isSame)
            *existing = value;

        return;
    }

    locals.set (localName, value);
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::LocalVarStatement::execute (const EvaluationScope& s, juce::var*)
{
    storeLocal (f.getLocalValues(), name, initialiser->evaluate (s));
    return normal;
}

juce::var ScriptRoot::LocalVarStatement::evaluate (const EvaluationScope& s)
{
    execute (s, nullptr);
    return juce::var::undefined();
}

juce::var ScriptRoot::LocalReference::evaluate (const EvaluationScope&)
{
    if (auto* v = f.getLocalValues().getVarPointer (name))
        return *v;

    return {};
}

void ScriptRoot::LocalReference::assignValue (const EvaluationScope&, const juce::var& newValue)
{
    LocalVarStatement::storeLocal (f.getLocalValues(), name, newValue);
}

//==============================================================================
juce::var ScriptRoot::FunctionCall::evaluate (const EvaluationScope& s)
{
    try
    {
        return evaluateUnchecked (s);
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }
}

juce::var ScriptRoot::FunctionCall::evaluateUnchecked (const EvaluationScope& s)
{
    if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
    {
        auto thisObject = dot->parent->evaluate (s);

        if (auto* o = thisObject.getDynamicObject())
            if (auto* inlineFunction = dynamic_cast<InlineFunction::Object*> (o->getProperties()[dot->child].getObject()))
                return callInlineFunction (s, *inlineFunction);

        return invoke (s, findMethod (s, thisObject, dot->child), thisObject);
    }

    auto function = object->evaluate (s);

    if (auto* inlineFunction = dynamic_cast<InlineFunction::Object*> (function.getObject()))
        return callInlineFunction (s, *inlineFunction);

    return invoke (s, function, juce::var (s.scopeObject.get()));
}

juce::var ScriptRoot::FunctionCall::callInlineFunction (const EvaluationScope& s, InlineFunction::Object& f)
{
    juce::var values[ApiClass::maxArguments];
    const int numValues = juce::jmin ((int) arguments.size(), ApiClass::maxArguments);

    // Arguments past the fifth have no cell to go to and are not evaluated.
    for (int i = 0; i < numValues; ++i)
        values[i] = arguments[(size_t) i]->evaluate (s);

    return f.runWithArguments (s, values, numValues);
}

juce::var ScriptRoot::FunctionCall::invoke (const EvaluationScope& s, const juce::var& function, const juce::var& thisObject)
{
    juce::var values[maxPlainArguments];
    const int numValues = juce::jmin ((int) arguments.size(), maxPlainArguments);

    for (int i = 0; i < numValues; ++i)
        values[i] = arguments[(size_t) i]->evaluate (s);

    juce::var::NativeFunctionArgs args (thisObject, values, numValues);

    if (function.isMethod())
        return function.getNativeFunction() (args);

    if (auto* fo = dynamic_cast<FunctionObject*> (function.getObject()))
        return fo->invoke (s, args);

    if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
        if (auto* o = thisObject.getDynamicObject())
            if (o->hasMethod (dot->child))
                return o->invokeMethod (dot->child, args);

    location.throwError ("This expression is not a function!");
}

juce::var ScriptRoot::FunctionCall::findMethod (const EvaluationScope& s, const juce::var& thisObject, const juce::Identifier& name) const
{
    using namespace script_functions;

    if (auto* o = thisObject.getDynamicObject())
    {
        if (auto* v = o->getProperties().getVarPointer (name))
            return *v;

        // A prototype chain that loops back on itself ends after a fixed number of steps.
        int numSteps = 0;

        for (auto* p = script_functions::getPrototype (o); p != nullptr && numSteps < 64; p = script_functions::getPrototype (p), ++numSteps)
            if (auto* v = p->getProperties().getVarPointer (name))
                return *v;

        if (o->hasMethod (name))
            return {};
    }

    if (thisObject.isString())
        if (auto* v = findClassProperty (s, "String", name))
            return *v;

    if (thisObject.isArray())
        if (auto* v = findClassProperty (s, "Array", name))
            return *v;

    if (auto* v = findClassProperty (s, "Object", name))
        return *v;

    location.throwError ("Unknown function '" + name.toString() + "'");
}

} // namespace quor
