#include "scripting_base/engine/ScriptFunctions.h"
#include "scripting_base/api/ScriptSoftError.h"

namespace quor
{

namespace script_functions
{
    static ScriptRoot::DotOperator* asDot (const ScriptRoot::Expression::Ptr& e) noexcept
    {
        return e != nullptr ? e->asDotOperator() : nullptr;
    }

    /** The value's object as a final function class, by one type comparison instead of a
        dynamic_cast (which walks the whole class graph on every call). */
    template <typename FunctionType>
    static FunctionType* asFunction (const juce::var& v) noexcept
    {
        static_assert (std::is_final_v<FunctionType>);
        auto* o = v.getObject();
        return isExactType<FunctionType> (o) ? static_cast<FunctionType*> (o) : nullptr;
    }
    // Script function calls nest on the native stack: each call checks the thread's
    // stack budget and the call count, so that a runaway recursion ends in an error.
    /** The location of code without a body (made once: a location holds two strings, and
        copying one for every call showed in the profile of recursive calls). */
    static const ScriptRoot::CodeLocation& noLocation()
    {
        static const ScriptRoot::CodeLocation location ({}, {});
        return location;
    }

    static const ScriptRoot::CodeLocation& locationOf (const ScriptRoot::Statement* body)
    {
        return body != nullptr ? body->location : noLocation();
    }

    /** Counts one script call on the thread; a call past the budget raises "Stack overflow"
        and does not run (in a quiet run nothing is thrown: check entered). */
    struct CallDepthGuard
    {
        /** The call node around the call locates the error (a quiet run: locateQuietError). */
        CallDepthGuard() : entered (ScriptStackBudget::enterCall())
        {
            if (entered)
                return;

            if (! QuorJavascriptEngine::RunScope::stopInnermostRunOnError (0, 0, "Stack overflow"))
                throw juce::String ("Stack overflow");
        }

        /** Inline calls have no call node that locates text errors: they raise it here. */
        explicit CallDepthGuard (const ScriptRoot::CodeLocation& location) : entered (ScriptStackBudget::enterCall())
        {
            if (! entered)
                location.raise ("Stack overflow");
        }

        ~CallDepthGuard()
        {
            if (entered)
                ScriptStackBudget::leaveCall();
        }

        const bool entered;
    };

    static juce::String buildSignature (const juce::Identifier& name, const juce::Array<juce::Identifier>& parameters)
    {
        juce::StringArray names;

        for (auto& p : parameters)
            names.add (p.toString());

        return name.toString() + "(" + names.joinIntoString (", ") + ")";
    }

    static juce::DynamicObject* findClassObject (const ScriptRoot::EvaluationScope& s, const juce::Identifier& className)
    {
        if (s.root == nullptr)
            return nullptr;

        return s.root->getProperty (className).getDynamicObject();
    }

    // The classes' names, made when the program starts (each method call on a text or an
    // array asks for one; made from the text each time, they went through the string pool).
    static const juce::Identifier stringClassId ("String"), arrayClassId ("Array"), objectClassId ("Object");

    static const juce::var* findClassProperty (const ScriptRoot::EvaluationScope& s, const juce::Identifier& className, const juce::Identifier& name)
    {
        if (auto* c = findClassObject (s, className))
            return c->getProperties().getVarPointer (name);

        return nullptr;
    }

    // Made when the program starts, not at its first use (a lock of the string pool then).
    static const juce::Identifier prototypeId ("prototype");

    static juce::DynamicObject* getPrototype (juce::DynamicObject* o)
    {
        return o->getProperty (prototypeId).getDynamicObject();
    }

    /** Argument values of one call: on the stack for up to eight, else on the heap. */
    class ValueBuffer
    {
    public:
        explicit ValueBuffer (int numValues) : size (numValues)
        {
            if (numValues > numInline)
            {
                heap.resize ((size_t) numValues);
                values = heap.data();
            }
        }

        ~ValueBuffer()
        {
            for (int i = 0; i < size; ++i)
                ScriptValueGraph::release (values[i]);
        }

        juce::var& operator[] (int i) noexcept { return values[i]; }
        juce::var* data() noexcept { return values; }

    private:
        static constexpr int numInline = 8;
        int size = 0;
        juce::var inlineValues[numInline];
        std::vector<juce::var> heap;
        juce::var* values = inlineValues;
    };

    /** The evaluated arguments of one call, on the stack: only as many values are
        constructed as there are arguments. */
    template <int capacity>
    class EvaluatedArguments
    {
    public:
        EvaluatedArguments (const std::vector<ScriptRoot::Expression::Ptr>& expressions, const ScriptRoot::EvaluationScope& s)
        {
            const int count = juce::jmin ((int) expressions.size(), capacity);

            try
            {
                for (; numValues < count; ++numValues)
                    new (slot (numValues)) juce::var (expressions[(size_t) numValues]->evaluate (s));
            }
            catch (...)
            {
                destroyValues();
                throw;
            }
        }

        ~EvaluatedArguments() { destroyValues(); }

        juce::var* data() noexcept { return slot (0); }
        int size() const noexcept { return numValues; }

    private:
        alignas (juce::var) unsigned char storage[(size_t) capacity * sizeof (juce::var)];
        int numValues = 0;

        juce::var* slot (int i) noexcept { return reinterpret_cast<juce::var*> (storage) + i; }

        // Arguments go level by level: a dropped million-deep argument must not overflow.
        void destroyValues() noexcept
        {
            while (numValues > 0)
            {
                auto* v = slot (--numValues);
                ScriptValueGraph::release (*v);
                v->~var();
            }
        }

        JUCE_DECLARE_NON_COPYABLE (EvaluatedArguments)
    };

    /** One call of an inline function: installs the arguments in the call node and
        makes the node the function's current call on this thread.

        A call of the same function made while one runs (recursion, or f (f (1))) saves
        what it displaces (the running call, the node's argument values, the locals' values)
        and gives it back when it ends, so the enclosing call keeps its parameters and
        locals. The outermost call clears locals and arguments when it ends. Runs on
        error too, so a failed call leaves nothing behind. */
    class InlineCallFrame
    {
    public:
        /** threadState: the calling thread's state of the function, held (never empty).
            callNode null: the thread's external call node (a call from outside). */
        InlineCallFrame (ScriptRoot::InlineFunction::Object& function, ScriptRoot::InlineFunction::Object::ThreadStates::Held threadState,
                         ScriptRoot::InlineFunction::FunctionCall* callNode, const juce::var* argumentValues, int numArguments)
            : held (std::move (threadState)),
              state (*held),
              node (callNode != nullptr ? *callNode : function.getExternalCall (state)),
              previousCall (state.currentCall),
              numArgs (juce::jmin (numArguments, node.parameterResults.size())),
              savedArguments (previousCall != nullptr ? node.parameterResults.size() : 0),
              savedLocals (previousCall != nullptr ? state.locals.size() : 0),
              numSavedLocals (previousCall != nullptr ? state.locals.size() : 0)
        {
            if (previousCall != nullptr)
            {
                for (int i = 0; i < node.parameterResults.size(); ++i)
                    savedArguments[i] = node.parameterResults[i];

                for (int i = 0; i < numSavedLocals; ++i)
                    savedLocals[i] = *state.locals.getVarPointerAt (i);
            }

            for (int i = 0; i < numArgs; ++i)
                node.parameterResults.getReference (i) = argumentValues[i];

            state.currentCall = &node;
        }

        ~InlineCallFrame()
        {
            auto& locals = state.locals;

            if (previousCall == nullptr)
            {
                for (int i = 0; i < locals.size(); ++i)
                    ScriptValueGraph::release (*locals.getVarPointerAt (i));

                for (auto& p : node.parameterResults)
                    ScriptValueGraph::release (p);

                state.currentCall = nullptr;
                return;
            }

            for (int i = 0; i < locals.size(); ++i)
                *locals.getVarPointerAt (i) = i < numSavedLocals ? savedLocals[i] : juce::var();

            for (int i = 0; i < node.parameterResults.size(); ++i)
                node.parameterResults.getReference (i) = savedArguments[i];

            state.currentCall = previousCall;
        }

        ScriptRoot::InlineFunction::Object::ThreadState& getState() noexcept { return state; }

    private:
        ScriptRoot::InlineFunction::Object::ThreadStates::Held held; // let go last
        ScriptRoot::InlineFunction::Object::ThreadState& state;
        ScriptRoot::InlineFunction::FunctionCall& node;
        ScriptRoot::InlineFunction::FunctionCall* previousCall;
        const int numArgs;
        ValueBuffer savedArguments, savedLocals;
        const int numSavedLocals;

        JUCE_DECLARE_NON_COPYABLE (InlineCallFrame)
    };
} // namespace script_functions

//==============================================================================
namespace script_functions
{
    // Made when the program starts (a first use on the audio thread would allocate).
    static const juce::Identifier thisId ("this");

    /** What a name without a value gives. */
    static const juce::var noValue;

    /** A call of a run that must not allocate, on its own stack: the calling thread's chain
        of them, innermost first, counts each function's depth on that thread alone. The
        chain's head is a plain pointer (no constructor to run at a thread's first use). */
    struct NonAllocatingCall
    {
        const ScriptRoot::FunctionObject* function;
        NonAllocatingCall* outer;
    };

    static thread_local NonAllocatingCall* innermostNonAllocatingCall = nullptr;

    /** Enters the call into the calling thread's chain for its scope (when counted). */
    struct NonAllocatingCallRecord
    {
        NonAllocatingCallRecord (const ScriptRoot::FunctionObject& f, bool counted) noexcept
            : record { &f, innermostNonAllocatingCall }, isCounted (counted)
        {
            if (isCounted)
                innermostNonAllocatingCall = &record;
        }

        ~NonAllocatingCallRecord()
        {
            if (isCounted)
                innermostNonAllocatingCall = record.outer;
        }

        NonAllocatingCall record;
        const bool isCounted;

        JUCE_DECLARE_NON_COPYABLE (NonAllocatingCallRecord)
    };
}

ScriptRoot::FunctionObject::FunctionObject()
{
    spareScopes.reserve ((size_t) maxSpareScopes);
    localSlotNames.add (thisName());
}

const juce::Identifier& ScriptRoot::FunctionObject::thisName()
{
    return script_functions::thisId;
}

int ScriptRoot::FunctionObject::addLocalSlot (const juce::Identifier& localName)
{
    if (localName == thisName())
        return -1;

    const auto existing = localSlotNames.indexOf (localName);

    if (existing != -1)
        return existing;

    localSlotNames.add (localName);
    return localSlotNames.size() - 1;
}

ScriptRoot::FunctionObject::~FunctionObject()
{
    for (int i = 0; i < capturedLocalValues.size(); ++i)
        ScriptValueGraph::release (*capturedLocalValues.getVarPointerAt (i));
}

bool ScriptRoot::FunctionObject::hasCallLayout (const juce::NamedValueSet& properties, int numProperties) const noexcept
{
    auto* names = properties.begin();

    if ((int) (properties.end() - names) < numProperties || numProperties != getCallLayoutSize() || names[0].name != script_functions::thisId)
        return false;

    const int numParameters = parameters.size();

    for (int i = 0; i < numParameters; ++i)
        if (names[1 + i].name != parameters.getReference (i))
            return false;

    auto* captured = capturedLocalValues.begin();

    for (int i = 0; i < capturedLocalValues.size(); ++i)
        if (names[1 + numParameters + i].name != captured[i].name)
            return false;

    return true;
}

void ScriptRoot::FunctionObject::storeEmptyLayout (ScriptCallScope& scope) const
{
    scope.setOwnProperty (script_functions::thisId, juce::var());

    for (const auto& p : parameters)
        scope.setOwnProperty (p, juce::var());

    for (const auto& captured : capturedLocalValues)
        scope.setOwnProperty (captured.name, juce::var());
}

void ScriptRoot::FunctionObject::prepareScopes()
{
    if (! capturedLocals.empty())
        return;

    const juce::SpinLock::ScopedLockType sl (spareScopesLock);
    spareScopes.reserve ((size_t) maxSpareScopes); // giving a scope back never allocates
    const int version = layoutVersion.load (std::memory_order_acquire);

    while ((int) spareScopes.size() < audioThreadCallDepth * audioThreadsAtOnce)
    {
        // Laid out as a finished call leaves its scope ("this", then the parameters), with
        // room for the vars of the body too: a first call stores them without allocating.
        ScriptCallScope::Ptr scope (new ScriptCallScope (scopeRegistry.get()));
        scope->reserveProperties (juce::jmax (getCallLayoutSize(), localSlotNames.size()));
        storeEmptyLayout (*scope);
        scope->layoutVersion = version;
        scope->layoutIntact = true;
        spareScopes.push_back (std::move (scope));
    }

    reservedSpareScopes = audioThreadCallDepth * audioThreadsAtOnce;
    scopesPrepared.store (true, std::memory_order_release);
}

int ScriptRoot::FunctionObject::countOwnNonAllocatingCalls() const noexcept
{
    int count = 0;

    for (auto* c = script_functions::innermostNonAllocatingCall; c != nullptr && count < audioThreadCallDepth; c = c->outer)
        if (c->function == this)
            ++count;

    return count;
}

ScriptCallScope::Ptr ScriptRoot::FunctionObject::takeSpareScope (bool mayTakeReserved)
{
    ScriptCallScope::Ptr scope;

    {
        const juce::SpinLock::ScopedLockType sl (spareScopesLock);

        if ((int) spareScopes.size() <= (mayTakeReserved ? 0 : reservedSpareScopes))
            return {};

        scope = std::move (spareScopes.back());
        spareScopes.pop_back();
    }

    // The captured values may have been exchanged since the scope waited.
    if (scope->layoutIntact && scope->layoutVersion == layoutVersion.load (std::memory_order_acquire)
        && scope->getProperties().size() == getCallLayoutSize())
        return scope;

    scope->clear();
    return {};
}

void ScriptRoot::FunctionObject::forEachKeptValue (const std::function<void (const juce::var&)>& visit) const
{
    for (const auto& captured : capturedLocalValues)
        visit (captured.value);

    visit (lastCallScope);
}

void ScriptRoot::FunctionObject::releaseKeptValues()
{
    // The names stay: they are the call layout's.
    for (int i = 0; i < capturedLocalValues.size(); ++i)
        *capturedLocalValues.getVarPointerAt (i) = juce::var();

    lastCallScope = juce::var();
}

void ScriptRoot::FunctionObject::recycleScope (ScriptCallScope::Ptr scope)
{
    auto& properties = scope->getProperties();
    const int layoutSize = getCallLayoutSize();
    const int version = layoutVersion.load (std::memory_order_acquire);

    // A scope whose layout was checked before and lost no property keeps it: its first
    // properties were only overwritten since. Others are checked name by name once.
    const bool keepsLayout = scope->layoutIntact && scope->layoutVersion == version && properties.size() >= layoutSize;

    if (! keepsLayout && ! hasCallLayout (properties, layoutSize))
    {
        ScriptValueGraph::releaseProperties (*scope);
        return;
    }

    scope->layoutVersion = version;
    scope->layoutIntact = true;

    // Numbers may stay: the next call overwrites the layout, and the vars go below. An
    // object others hold too ("this", mostly) only loses this reference.
    for (int i = 0; i < properties.size(); ++i)
    {
        auto& v = *properties.getVarPointerAt (i);

        if (ScriptNumber::isPlainValue (v))
            continue;

        if (auto* o = v.getObject(); o != nullptr && o->getReferenceCount() > 1)
            v = juce::var();
        else
            ScriptValueGraph::release (v);
    }

    // The body's own vars go, so that the next call declares them anew, but their room
    // stays: a call that declares vars allocates nothing once its scope has served a call.
    // The layout is stored again in its order, with void values.
    if (properties.size() > layoutSize)
    {
        scope->clearKeepingRoom();
        storeEmptyLayout (*scope);
    }

    const juce::SpinLock::ScopedLockType sl (spareScopesLock);

    if ((int) spareScopes.size() < maxSpareScopes)
        spareScopes.push_back (std::move (scope));
}

template <typename StoreArguments>
juce::var ScriptRoot::FunctionObject::runCall (const EvaluationScope& callerScope, juce::DynamicObject* scopeObject,
                                               bool isOwnScope, StoreArguments&& storeArguments)
{
    script_functions::CallDepthGuard depthGuard;

    if (! depthGuard.entered)
        return juce::var::undefined();

    if (callerScope.root != nullptr && callerScope.root->checkTimeout (script_functions::locationOf (body.get())))
        return juce::var::undefined();

    storeArguments();

    EvaluationScope functionScope;
    functionScope.parent = &callerScope;
    functionScope.root = callerScope.root;
    functionScope.scopeObject = scopeObject;
    functionScope.isCallRecord = true;
    functionScope.isChainedCallRecord = isOwnScope;

    juce::var result;

    if (body != nullptr)
        body->execute (functionScope, &result);

    return result;
}

juce::var ScriptRoot::FunctionObject::invoke (const EvaluationScope& callerScope, const juce::var::NativeFunctionArgs& args)
{
    juce::var result;
    const bool mustNotAllocate = QuorJavascriptEngine::RunScope::innermostRunStopsQuietly();

    // On an audio thread a call past the prepared depth, counted on this thread alone,
    // stops the run (the call node locates the error): it never takes the scopes that
    // another audio thread's calls of the function are prepared with.
    if (mustNotAllocate && countOwnNonAllocatingCalls() >= audioThreadCallDepth
        && QuorJavascriptEngine::RunScope::stopInnermostRunOnError (0, 0, "Stack overflow"))
        return {};

    auto functionRoot = takeSpareScope (mustNotAllocate);

    // Without a prepared scope left (more audio threads inside at once than prepared for)
    // the call would allocate one: it stops the same way instead.
    if (functionRoot == nullptr && mustNotAllocate && hasPreparedScopes()
        && QuorJavascriptEngine::RunScope::stopInnermostRunOnError (0, 0, "Stack overflow"))
        return {};

    const script_functions::NonAllocatingCallRecord activeCall (*this, mustNotAllocate);

    // A call that ends with an error drops its scope as a finished call does: the locals only
    // it held are taken apart level by level (a million-deep one would overflow the stack
    // if it went at once while the error unwinds). A handler, not a guard object: the calls
    // that end without one pay nothing for it.
    try
    {
        if (functionRoot != nullptr)
        {
            // The layout is in place: "this", the parameters and the captured values by position.
            auto& properties = functionRoot->getProperties();
            *properties.getVarPointerAt (0) = args.thisObject;

            result = runCall (callerScope, functionRoot.get(), true, [&]
            {
                const int numParameters = parameters.size();

                for (int i = 0; i < numParameters; ++i)
                    *properties.getVarPointerAt (1 + i) = i < args.numArguments ? args.arguments[i] : juce::var::undefined();

                for (int i = 0; i < capturedLocalValues.size(); ++i)
                    *properties.getVarPointerAt (1 + numParameters + i) = *capturedLocalValues.getVarPointerAt (i);
            });
        }
        else
        {
            // A new scope of this call alone: no running lookup covers it yet.
            functionRoot = new ScriptCallScope (scopeRegistry.get());
            auto* scope = functionRoot.get();
            scope->setOwnProperty (script_functions::thisId, args.thisObject);

            result = runCall (callerScope, scope, true, [&]
            {
                for (int i = 0; i < parameters.size(); ++i)
                    scope->setOwnProperty (parameters[i], i < args.numArguments ? args.arguments[i] : juce::var::undefined());

                for (auto& captured : capturedLocalValues)
                    scope->setOwnProperty (captured.name, captured.value);
            });
        }
    }
    catch (...)
    {
        if (functionRoot != nullptr && functionRoot->getReferenceCount() == 1)
            ScriptValueGraph::releaseProperties (*functionRoot);

        throw;
    }

    // A checked script keeps the last call's scope for the reference-cycle walk.
    if (cycleCheckEnabled.load (std::memory_order_relaxed))
    {
        const juce::SpinLock::ScopedLockType sl (lastCallScopeLock);
        lastCallScope = juce::var (functionRoot.get());
    }

    // A scope no value kept (as "this" of a nested call) goes with its locals; nested
    // containers among them are taken apart level by level.
    if (functionRoot->getReferenceCount() == 1)
        recycleScope (std::move (functionRoot));
    else
        functionRoot->removeProperty (script_functions::thisId);

    return result;
}

juce::var ScriptRoot::FunctionObject::invokeInScopeObject (const EvaluationScope& callerScope,
                                                          const juce::var::NativeFunctionArgs& args,
                                                          juce::DynamicObject* scopeObject)
{
    return runCall (callerScope, scopeObject, false, [&]
    {
        for (int i = 0; i < parameters.size(); ++i)
            scopeObject->setProperty (parameters[i], i < args.numArguments ? args.arguments[i] : juce::var::undefined());

        for (auto& captured : capturedLocalValues)
            scopeObject->setProperty (captured.name, captured.value);
    });
}

ScriptCallScope::Ptr ScriptRoot::FunctionObject::takeElementLoopScope()
{
    return hasPreparedScopes() ? takeSpareScope (true) : ScriptCallScope::Ptr();
}

void ScriptRoot::FunctionObject::giveBackElementLoopScope (ScriptCallScope::Ptr scope)
{
    if (scope == nullptr)
        return;

    // As after a call: a scope that a value kept (a closure's) stays with it.
    if (scope->getReferenceCount() == 1)
        recycleScope (std::move (scope));
    else
        scope->removeProperty (script_functions::thisId);
}

void ScriptRoot::FunctionObject::exchangeCapturedValues (juce::NamedValueSet& values, bool swap)
{
    if (capturedLocals.empty())
        return;

    // The captured names may change: scopes made for the old layout are not reused.
    layoutVersion.fetch_add (1, std::memory_order_acq_rel);

    if (swap)
    {
        std::swap (capturedLocalValues, values);
        return;
    }

    for (const auto& v : values)
        capturedLocalValues.set (v.name, v.value);
}

juce::AttributedString ScriptRoot::FunctionObject::getDescription() const
{
    juce::StringArray names;

    for (auto& p : parameters)
        names.add (p.toString());

    return createFunctionDescription (description, names);
}

void ScriptRoot::FunctionObject::setFunctionName (const juce::Identifier& newName)
{
    name = newName;
    signatureText = script_functions::buildSignature (name, parameters);
}

juce::var ScriptRoot::AnonymousFunctionWithCapture::evaluate (const EvaluationScope& s)
{
    if (auto* fo = script_functions::asFunction<ScriptRoot::FunctionObject> (function))
        for (auto& e : fo->capturedLocals)
        {
            const auto name = e->referencedName();

            if (auto* existing = fo->capturedLocalValues.getVarPointer (name))
            {
                ScriptValueGraph::replace (*existing, e->evaluate (s));
            }
            else
            {
                fo->capturedLocalValues.set (name, e->evaluate (s));
                fo->noteLayoutChange();
            }
        }

    return function;
}

//==============================================================================
ScriptRoot::InlineFunction::Object::Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& names)
    : name (functionName), parameterNames (names), signatureText (script_functions::buildSignature (functionName, names))
{
    // Every prepared thread record gets its external call node now, so that no thread's
    // first call from outside makes one.
    threadStates.forEachRecord ([this] (ThreadState& t) { getExternalCall (t); });
}

ScriptRoot::InlineFunction::Object::~Object()
{
    body.reset();
    threadStates.forEachRecord ([] (ThreadState& t) { t.externalCall.reset(); });
}

void ScriptRoot::InlineFunction::Object::forEachKeptValue (const std::function<void (const juce::var&)>& visit) const
{
    threadStates.forEachRecord ([&visit] (ThreadState& t)
    {
        for (const auto& local : t.locals)
            visit (local.value);

        visit (t.lastReturnValue);

        if (t.externalCall != nullptr)
        {
            for (const auto& argument : t.externalCall->parameterResults)
                visit (argument);

            visit (t.externalCall->returnVar);
        }
    });

    for (const auto& local : cycleCheckLocals)
        visit (local.value);
}

void ScriptRoot::InlineFunction::Object::ThreadState::resetForNewThread()
{
    lastReturnValue = juce::var();
    currentCall = nullptr;

    for (int i = 0; i < locals.size(); ++i)
        *locals.getVarPointerAt (i) = juce::var();

    if (externalCall != nullptr)
        for (auto& p : externalCall->parameterResults)
            p = juce::var();
}

bool ScriptRoot::InlineFunction::Object::ThreadState::resetFreesNothing() const noexcept
{
    if (! droppingFreesNothing (lastReturnValue))
        return false;

    for (const auto& local : locals)
        if (! droppingFreesNothing (local.value))
            return false;

    if (externalCall != nullptr)
        for (const auto& p : externalCall->parameterResults)
            if (! droppingFreesNothing (p))
                return false;

    return true;
}

int ScriptRoot::InlineFunction::Object::addLocalName (const juce::Identifier& localName)
{
    if (! localLayout.contains (localName))
    {
        localLayout.set (localName, juce::var());
        threadStates.forEachRecord ([&localName] (ThreadState& t) { t.locals.set (localName, juce::var()); });
    }

    return localLayout.indexOf (localName);
}

juce::var ScriptRoot::InlineFunction::Object::runWithArguments (const EvaluationScope& s, const juce::var* argumentValues, int numArguments)
{
    const auto& location = script_functions::locationOf (body.get());
    script_functions::CallDepthGuard depthGuard (location);

    if (! depthGuard.entered)
        return juce::var::undefined();

    auto held = acquireThreadState();

    if (! held)
    {
        raiseNoThreadRecord (&location);
        return juce::var::undefined();
    }

    script_functions::InlineCallFrame frame (*this, std::move (held), nullptr, argumentValues, numArguments);
    auto& lastReturnValue = frame.getState().lastReturnValue;

    auto r = body != nullptr ? body->execute (s, &lastReturnValue) : Statement::normal;
    return r == Statement::returnReached ? lastReturnValue : juce::var::undefined();
}

ScriptRoot::InlineFunction::FunctionCall& ScriptRoot::InlineFunction::Object::getExternalCall (ThreadState& state) const
{
    // Every record and spare of the table gets its node with the function, and records
    // change places with their nodes: this never makes one on a thread that takes a record.
    if (state.externalCall == nullptr)
        state.externalCall = std::make_unique<InlineFunction::FunctionCall> (CodeLocation ({}, {}), const_cast<Object&> (*this), false);

    return *state.externalCall;
}

void ScriptRoot::InlineFunction::Object::clearCallState()
{
    if (auto held = threadStates.tryAcquireOwn())
    {
        for (int i = 0; i < held->locals.size(); ++i)
            *held->locals.getVarPointerAt (i) = juce::var();

        held->currentCall = nullptr;
    }
}

juce::String ScriptRoot::InlineFunction::Object::getDebugValue() const
{
    if (auto held = threadStates.tryAcquireOwn())
        return held->lastReturnValue.toString();

    return {};
}

juce::NamedValueSet ScriptRoot::InlineFunction::Object::getCallingThreadLocals() const
{
    if (auto held = threadStates.tryAcquireOwn())
        return held->locals;

    return localLayout;
}

ScriptRoot::InlineFunction::FunctionCall* ScriptRoot::InlineFunction::Object::getCallingThreadCurrentCall() const
{
    if (auto held = threadStates.tryAcquireOwn())
        return held->currentCall;

    return nullptr;
}

juce::Array<juce::var> ScriptRoot::InlineFunction::Object::getCallingThreadExternalArguments() const
{
    if (auto held = threadStates.tryAcquireOwn())
        return getExternalCall (*held).parameterResults;

    juce::Array<juce::var> voidArguments;
    voidArguments.resize (parameterNames.size());
    return voidArguments;
}

juce::AttributedString ScriptRoot::InlineFunction::Object::getDescription() const
{
    juce::StringArray names;

    for (auto& p : parameterNames)
        names.add (p.toString());

    return createFunctionDescription (description, names);
}

juce::DynamicObject::Ptr ScriptRoot::InlineFunction::Object::createScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());

    for (const auto& local : getCallingThreadLocals())
        scope->setProperty (local.name, local.value);

    juce::Array<juce::var> arguments;

    if (auto* call = getCallingThreadCurrentCall())
        arguments = call->parameterResults;
    else
        arguments = getCallingThreadExternalArguments();

    for (int i = 0; i < parameterNames.size(); ++i)
        scope->setProperty (parameterNames[i], arguments[i]);

    return scope;
}

ScriptRoot::InlineFunction::FunctionCall::FunctionCall (const CodeLocation& l, Object& function, bool shouldKeepAlive)
    : Expression (l), keepAlive (shouldKeepAlive ? &function : nullptr), f (function), numArgs (function.getNumParameters())
{
    parameterResults.resize (numArgs);
}

juce::var ScriptRoot::InlineFunction::FunctionCall::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    // The arguments are evaluated before this call becomes current, so an argument that
    // names a parameter (f (a - 1) inside f) reads the enclosing call's value.
    const int numValues = (int) parameterExpressions.size();
    script_functions::ValueBuffer values (numValues);

    for (int i = 0; i < numValues; ++i)
        values[i] = parameterExpressions[(size_t) i]->evaluate (s);

    if (runHasStopped())
        return juce::var::undefined();

    script_functions::CallDepthGuard depthGuard (location);

    if (! depthGuard.entered)
        return juce::var::undefined();

    auto held = f.acquireThreadState();

    if (! held)
    {
        raiseNoThreadRecord (&location);
        return juce::var::undefined();
    }

    script_functions::InlineCallFrame frame (f, std::move (held), this, values.data(), numValues);

    auto r = f.body != nullptr ? f.body->execute (s, &returnVar) : normal;

    if (f.enableCycleCheck.load (std::memory_order_relaxed))
        f.keepLocalsForCycleCheck();

    frame.getState().lastReturnValue = returnVar;
    return r == returnReached ? returnVar : juce::var();
}

juce::var ScriptRoot::InlineFunction::ParameterReference::evaluate (const EvaluationScope&)
{
    auto* state = f.findRunningState();
    auto* call = state != nullptr ? state->currentCall : nullptr;

    if (call == nullptr)
    {
        location.raise ("Accessing parameter reference outside the function call");
        return {};
    }

    return juce::isPositiveAndBelow (index, call->parameterResults.size()) ? call->parameterResults[index] : juce::var();
}

void ScriptRoot::LocalVarStatement::storeInCallingThread (InlineFunction::Object& function, const juce::Identifier& localName,
                                                          const juce::var& value, int slot, const CodeLocation& location)
{
    if (auto* state = function.findRunningState())
    {
        storeLocal (state->locals, localName, value, slot);
        return;
    }

    // Outside a call (a closure made in the body and called later): the thread's own
    // locals keep the value until its next call ends.
    auto held = function.acquireThreadState();

    if (! held)
    {
        raiseNoThreadRecord (&location);
        return;
    }

    storeLocal (held->locals, localName, value, slot);
}

ScriptRoot::Statement::ExecutionResult ScriptRoot::LocalVarStatement::execute (const EvaluationScope& s, juce::var*)
{
    auto value = initialiser->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedValue { value };

    if (runHasStopped())
        return stopReached;

    storeInCallingThread (f, name, value, slot, location);
    return normal;
}

juce::var ScriptRoot::LocalVarStatement::evaluate (const EvaluationScope& s)
{
    execute (s, nullptr);
    return juce::var::undefined();
}

juce::var ScriptRoot::LocalReference::evaluate (const EvaluationScope&)
{
    if (auto* state = f.findRunningState())
        if (auto* v = findLocal (state->locals))
            return *v;

    if (auto held = f.acquireThreadStateIfKept())
        if (auto* v = findLocal (held->locals))
            return *v;

    return {};
}

void ScriptRoot::LocalReference::assignValue (const EvaluationScope&, const juce::var& newValue)
{
    LocalVarStatement::storeInCallingThread (f, name, newValue, slot, location);
}

//==============================================================================
juce::var ScriptRoot::FunctionCall::evaluate (const EvaluationScope& s)
{
    if (checkNesting())
        return {};

    try
    {
        auto result = evaluateUnchecked (s);

        // An error noted without a place (a call past the stack budget, a method's error)
        // is this call's.
        location.locateQuietError();
        return result;
    }
    catch (const juce::String& message)
    {
        location.raise (message);
        return {};
    }
}

void ScriptRoot::FunctionCall::resolveConstantCall (const EvaluationScope& s)
{
    const juce::SpinLock::ScopedLockType sl (resolveLock);

    if (resolution.load (std::memory_order_relaxed) != unresolved)
        return;

    auto* dot = script_functions::asDot (object);
    ConstantCallTarget target;

    if (dot != nullptr && dynamic_cast<ConstReference*> (dot->parent.get()) != nullptr)
        // The constant keeps the object alive for the life of this node.
        target.apiObject = dynamic_cast<ConstScriptingObject*> (dot->parent->evaluate (s).getObject());

    if (target.apiObject == nullptr)
    {
        resolution.store (dynamicCall, std::memory_order_release);
        return;
    }

    target.apiObject->findFunction (dot->child, target.methodIndex, target.expectedNumArguments);
    constantTarget = target;
    resolution.store (constantCall, std::memory_order_release);
}

juce::var ScriptRoot::FunctionCall::callApiMethod (const EvaluationScope& s, ConstScriptingObject& o, int index, int numExpected)
{
    if (index == -1)
    {
        location.raise ("function not found");
        return {};
    }

    if (numExpected != (int) arguments.size())
    {
        location.raiseJoined ("argument amount mismatch: ", (int) arguments.size(), ", Expected: ", numExpected);
        return {};
    }

    struct Arguments
    {
        ~Arguments()
        {
            for (auto& v : values)
                ScriptValueGraph::release (v);
        }

        juce::var values[ApiClass::maxArguments];
    } a;

    for (int i = 0; i < numExpected; ++i)
        a.values[i] = arguments[(size_t) i]->evaluate (s);

    if (runHasStopped())
        return {};

    const ScriptCallSite site { &location.program, &location.externalFile, location.location.getAddress() };
    const ScriptCallSite::Scope siteScope (site);
    return o.callFunction (index, a.values, numExpected);
}

namespace script_functions
{
    /** Calls the function argument of the array methods in the caller's scope: script
        functions in one scope object made for the whole method call, inline functions
        with the caller's scope record. */
    struct ArrayFunctionRunner : public ScriptRoot::ArrayClass::FunctionRunner
    {
        ArrayFunctionRunner (const ScriptRoot::EvaluationScope& caller, bool setThis, const juce::var& thisValue)
            : callerScope (caller), shouldSetThis (setThis), thisArgument (thisValue)
        {
        }

        ~ArrayFunctionRunner() override
        {
            // The shared prepared scope goes back once nothing here holds it.
            if (loopScope != nullptr)
            {
                scopeObject = nullptr;
                loopFunction->giveBackElementLoopScope (std::move (loopScope));
            }
        }

        bool hasThisValue() const noexcept { return shouldSetThis && ! (thisArgument.isVoid() || thisArgument.isUndefined()); }

        /** The scope object of the whole method call, made when first needed: a script
            function, or an inline function given a this-value. An inline function without
            one runs in the caller's record and the call allocates nothing. */
        const ScriptRoot::EvaluationScope& getScope (ScriptRoot::FunctionObject* function = nullptr)
        {
            if (scopeObject == nullptr)
            {
                // A script function on an audio-thread run shares one of its prepared scopes
                // between the element calls: a scope object of its own would be allocated.
                if (function != nullptr && QuorJavascriptEngine::RunScope::innermostRunStopsQuietly())
                {
                    loopScope = function->takeElementLoopScope();
                    loopFunction = function;
                }

                if (loopScope != nullptr)
                    scopeObject = loopScope.get();
                else
                    scopeObject = new juce::DynamicObject();

                if (shouldSetThis)
                    scopeObject->setProperty (thisId, thisArgument);

                scope.parent = &callerScope;
                scope.root = callerScope.root;
                scope.scopeObject = scopeObject.get();
            }

            return scope;
        }

        Kind getKind (const juce::var& f) const override
        {
            if (script_functions::asFunction<ScriptRoot::FunctionObject> (f) != nullptr)             return Kind::scriptFunction;
            if (script_functions::asFunction<ScriptRoot::InlineFunction::Object> (f) != nullptr)     return Kind::inlineFunction;
            if (f.isMethod())                                                                     return Kind::nativeMethod;
            return Kind::none;
        }

        int getNumParameters (const juce::var& f) const override
        {
            if (auto* fo = script_functions::asFunction<ScriptRoot::FunctionObject> (f))
                return fo->parameters.size();

            if (auto* inl = script_functions::asFunction<ScriptRoot::InlineFunction::Object> (f))
                return inl->getNumParameters();

            return 0;
        }

        juce::var call (const juce::var& f, const juce::var& thisValue, const juce::var* args, int numArgs) override
        {
            if (auto* fo = script_functions::asFunction<ScriptRoot::FunctionObject> (f))
            {
                // A sort's comparator on an audio-thread run takes one of the function's
                // prepared call scopes: a scope object of its own would be allocated.
                if (! shouldSetThis && scopeObject == nullptr && QuorJavascriptEngine::RunScope::innermostRunStopsQuietly())
                    return fo->invoke (callerScope, juce::var::NativeFunctionArgs (thisValue, args, numArgs));

                const auto& s = getScope (fo);
                return fo->invokeInScopeObject (s, juce::var::NativeFunctionArgs (thisValue, args, numArgs), scopeObject.get());
            }

            // An inline function runs in the caller's record unless a this-value was given
            // (without one, "this" reads what it reads in the caller).
            if (auto* inl = script_functions::asFunction<ScriptRoot::InlineFunction::Object> (f))
                return inl->runWithArguments (hasThisValue() ? getScope() : callerScope, args, numArgs);

            return {};
        }

        const ScriptRoot::EvaluationScope& callerScope;
        const bool shouldSetThis;
        const juce::var thisArgument;
        juce::DynamicObject::Ptr scopeObject;
        ScriptCallScope::Ptr loopScope;                     // a prepared scope of loopFunction, or null
        ScriptRoot::FunctionObject::Ptr loopFunction;
        ScriptRoot::EvaluationScope scope;
    };
}

juce::var ScriptRoot::FunctionCall::callArrayFunctional (const EvaluationScope& s, const juce::var& array, ArrayClass::Functional method)
{
    // On the stack for the usual counts: the call allocates nothing of its own.
    const int numValues = (int) arguments.size();
    script_functions::ValueBuffer values (numValues);

    for (int i = 0; i < numValues; ++i)
        values[i] = arguments[(size_t) i]->evaluate (s);

    if (runHasStopped())
        return {};

    const bool isSort = method == ArrayClass::Functional::sort;
    script_functions::ArrayFunctionRunner runner (s, ! isSort, numValues > 1 ? values[1] : juce::var());

    juce::var result;
    ArrayClass::callFunctional (method, result, juce::var::NativeFunctionArgs (array, values.data(), numValues), runner);
    return result;
}

juce::var ScriptRoot::FunctionCall::evaluateUnchecked (const EvaluationScope& s)
{
    auto r = resolution.load (std::memory_order_acquire);

    if (r == unresolved)
    {
        resolveConstantCall (s);
        r = resolution.load (std::memory_order_acquire);
    }

    if (r == constantCall)
        return callApiMethod (s, *constantTarget.apiObject, constantTarget.methodIndex, constantTarget.expectedNumArguments);

    if (auto* dot = script_functions::asDot (object))
    {
        auto thisObject = dot->parent->evaluate (s);
        const ScriptValueGraph::ReleasedAtExit releasedThis { thisObject };

        if (auto* api = dynamic_cast<ConstScriptingObject*> (thisObject.getObject()))
        {
            int index = -1, numExpected = -1;
            api->findFunction (dot->child, index, numExpected);
            return callApiMethod (s, *api, index, numExpected);
        }

        if (auto* o = thisObject.getDynamicObject())
            if (auto* member = ScriptObject::findProperty (*o, dot->child))
                if (auto* inlineFunction = script_functions::asFunction<ScriptRoot::InlineFunction::Object> (*member))
                    return callInlineFunction (s, *inlineFunction);

        if (thisObject.isArray())
        {
            const auto method = ArrayClass::findFunctional (dot->child);

            if (method != ArrayClass::Functional::numFunctionals)
                return callArrayFunctional (s, thisObject, method);
        }

        const auto* found = findMethod (s, thisObject, dot->child);

        // A native method is copied as its function: one made of a function pointer stays in
        // place, where a copy of the value would allocate a holder for it.
        if (found->isMethod())
        {
            const auto method = found->getNativeFunction();
            script_functions::EvaluatedArguments<maxPlainArguments> values (arguments, s);
            return runHasStopped() ? juce::var() : method (juce::var::NativeFunctionArgs (thisObject, values.data(), values.size()));
        }

        return invoke (s, juce::var (*found), thisObject);
    }

    auto function = object->evaluate (s);
    const ScriptValueGraph::ReleasedAtExit releasedFunction { function };

    if (auto* inlineFunction = script_functions::asFunction<ScriptRoot::InlineFunction::Object> (function))
        return callInlineFunction (s, *inlineFunction);

    return invoke (s, function, juce::var (s.scopeObject.get()));
}

juce::var ScriptRoot::FunctionCall::callInlineFunction (const EvaluationScope& s, InlineFunction::Object& f)
{
    // Arguments past the fifth have no cell to go to and are not evaluated.
    script_functions::EvaluatedArguments<ApiClass::maxArguments> values (arguments, s);
    return runHasStopped() ? juce::var() : f.runWithArguments (s, values.data(), values.size());
}

juce::var ScriptRoot::FunctionCall::invoke (const EvaluationScope& s, const juce::var& function, const juce::var& thisObject)
{
    script_functions::EvaluatedArguments<maxPlainArguments> values (arguments, s);

    if (runHasStopped())
        return {};

    juce::var::NativeFunctionArgs args (thisObject, values.data(), values.size());

    // Script functions first: their test is one comparison, the method test a virtual call.
    if (auto* fo = script_functions::asFunction<ScriptRoot::FunctionObject> (function))
        return fo->invoke (s, args);

    if (function.isMethod())
        return function.getNativeFunction() (args);

    if (auto* dot = script_functions::asDot (object))
        if (auto* o = thisObject.getDynamicObject())
            if (o->hasMethod (dot->child))
                return o->invokeMethod (dot->child, args);

    location.raise ("This expression is not a function!");
    return {};
}

const juce::var* ScriptRoot::FunctionCall::findMethod (const EvaluationScope& s, const juce::var& thisObject, const juce::Identifier& name) const
{
    using namespace script_functions;

    if (auto* o = thisObject.getDynamicObject())
    {
        if (auto* v = ScriptObject::findProperty (*o, name))
            return v;

        // A prototype chain that loops back on itself ends after a fixed number of steps.
        int numSteps = 0;

        for (auto* p = script_functions::getPrototype (o); p != nullptr && numSteps < 64; p = script_functions::getPrototype (p), ++numSteps)
            if (auto* v = p->getProperties().getVarPointer (name))
                return v;

        if (o->hasMethod (name))
            return &script_functions::noValue;
    }

    if (thisObject.isString())
        if (auto* v = findClassProperty (s, stringClassId, name))
            return v;

    if (thisObject.isArray())
        if (auto* v = findClassProperty (s, arrayClassId, name))
            return v;

    if (auto* v = findClassProperty (s, objectClassId, name))
        return v;

    location.raiseJoined ("Unknown function '", name, "'");
    return &script_functions::noValue;
}

} // namespace quor
