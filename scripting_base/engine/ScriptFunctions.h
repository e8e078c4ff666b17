#pragma once

#include "scripting_base/engine/JavascriptNamespace.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "tools/threading/ThreadRecordTable.h"

namespace quor
{

/** A script function as a value (function literal, statement-level function, arrow
    function). Each call runs the body with a fresh scope object holding "this", the
    parameters and the captured values, so calls may nest and recurse.

    Threads: a function may run on several threads at once; its captured values must not
    change while another thread calls it.
*/
struct ScriptRoot::FunctionObject final : public juce::DynamicObject,
                                     public FunctionValue,
                                     public DebugableObject,
                                     public WeakCallbackHolder::CallableObject,
                                     public QuorJavascriptEngine::CyclicReferenceCheckBase,
                                     public LocalScopeCreator,
                                     public ScriptValueGraph::KeptValues
{
    using Ptr = juce::ReferenceCountedObjectPtr<FunctionObject>;

    FunctionObject();

    /** Captured values go level by level (one may be nested a million deep). */
    ~FunctionObject() override;

    /** Calls the function: arguments beyond the parameters are ignored, missing ones
        read undefined. Gives the returned value, or void. */
    juce::var invoke (const EvaluationScope& callerScope, const juce::var::NativeFunctionArgs& args);

    /** As invoke, but the parameters go into a scope object the caller provides and
        reuses (one per element loop); no "this" property is set. */
    juce::var invokeInScopeObject (const EvaluationScope& callerScope, const juce::var::NativeFunctionArgs& args,
                                   juce::DynamicObject* scopeObject);

    /** The scope object that the element calls of one array method (forEach, map, filter,
        ...) share on a run that must not allocate: one of the prepared scopes, laid out as a
        call's ("this", the parameters, the captured values). Null where the function has
        none left or none at all (captured values): the method then makes its own. */
    ScriptCallScope::Ptr takeElementLoopScope();

    /** Gives a scope from takeElementLoopScope back once the method has run: its values go
        as a finished call's do, and it waits for the next call. */
    void giveBackElementLoopScope (ScriptCallScope::Ptr scope);

    // A function value copied with its holder stays the same function: its body is
    // shared, not reparsed (the parse context of the original is gone by then).
    juce::DynamicObject::Ptr clone() override { return this; }

    /** "function " followed by the source text: functions are no JSON values. */
    void writeAsJSON (juce::OutputStream& out, int, bool, int) override { out << "function " << functionCode; }

    // Callable by callback holders; not safe on the audio thread.
    bool isRealtimeSafe() const override { return false; }
    juce::Identifier getCallId() const override { return name; }
    juce::String getComment() const override { return description; }
    void exchangeCapturedValues (juce::NamedValueSet& values, bool swap) override;

    /** The captured values gained a name: the call layout changed. */
    void noteLayoutChange() noexcept { layoutVersion.fetch_add (1, std::memory_order_acq_rel); }

    // The debugger's view.
    juce::Identifier getObjectName() const override { return "Function"; }
    juce::String getDebugName() const override { return signatureText; }
    juce::String getDebugDataType() const override { return "function"; }
    juce::String getDebugValue() const override { return {}; }
    juce::AttributedString getDescription() const override;
    Location getLocation() const override { return { locationName, locationOffset }; }

    juce::DynamicObject::Ptr createScope() override { return new juce::DynamicObject(); }

    /** Gives the function its name and builds the signature text. */
    void setFunctionName (const juce::Identifier& newName);

    /** The calls of one function that a run on an audio thread may nest: their scope
        objects are made when the function is parsed (prepareScopes), so those calls
        allocate nothing. A deeper recursion there stops the run with "Stack overflow".
        These scopes are kept for such runs: a thread whose run may allocate takes a
        spare only beyond them, so its calls never use up an audio thread's depth. */
    static constexpr int audioThreadCallDepth = 16;

    /** The audio threads that may run the function at the same moment each with the full
        audioThreadCallDepth: the depth is counted per thread, and scopes are prepared for
        this many. A thread past its own depth stops, so it never takes another's scopes;
        a further audio thread inside at once that finds none left stops the same way. */
    static constexpr int audioThreadsAtOnce = 4;

    /** Makes the spare scopes of audioThreadCallDepth calls on audioThreadsAtOnce threads, once the parameters are known
        (the parser, at compile time). A function with captured values makes none: its
        layout is only known when the captures are taken. */
    void prepareScopes();

    // The reference-cycle check: once prepared, every call keeps its scope object (the last
    // one stays) for the walk, which records the pair function -> "scope" and checks the
    // scope's values; the walk then ends the keeping. The scope it walked stays with the
    // function until a newer one replaces it, so that the engine's teardown still reaches
    // the values only that scope holds.
    void prepareCycleCheck() override { cycleCheckEnabled = true; }
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    /** The position of a name in a call's scope object when the call keeps the usual
        layout ("this", the parameters, the captured values, then the vars of the body in
        the order the parser met their declarations); -1 for other names. */
    int getLocalSlot (const juce::Identifier& localName) const { return localName == thisName() ? -1 : localSlotNames.indexOf (localName); }

    /** Enters a var of the body (the parser calls it at each declaration) and gives its position. */
    int addLocalSlot (const juce::Identifier& localName);

    /** "this", made once. */
    static const juce::Identifier& thisName();

    juce::Identifier name;
    juce::String locationName;
    int locationOffset = 0;
    juce::String functionCode;
    juce::Array<juce::Identifier> parameters;

    /** The names of the call layout in order, as the parser enters them (see getLocalSlot). */
    juce::Array<juce::Identifier> localSlotNames;
    std::vector<std::unique_ptr<Expression>> capturedLocals;
    juce::NamedValueSet capturedLocalValues;
    std::unique_ptr<Statement> body;
    juce::String description;
    juce::String signatureText;

    std::atomic<bool> cycleCheckEnabled { false };
    juce::var lastCallScope; // guarded by lastCallScopeLock
    juce::SpinLock lastCallScopeLock;

    /** The registry of the engine that parsed the function: every scope object it makes is
        entered there (set by the parser before prepareScopes). */
    ScriptCallScope::Registry::Ptr scopeRegistry;

    // The engine's teardown: the captured values and the last call's kept scope.
    void forEachKeptValue (const std::function<void (const juce::var&)>& visit) const override;
    void releaseKeptValues() override;

private:
    /** Scope objects of finished calls that nothing kept, for the next calls: each keeps
        the names of a call's layout ("this", the parameters, the captured values) with
        void values, so a call fills them in place and allocates nothing. Any thread may
        take or give back one (guarded by spareScopesLock); at most maxSpareScopes wait,
        enough for the usual depth of a recursion beyond the prepared ones. The last
        reservedSpareScopes of them (the prepared ones) are only taken by runs that must
        not allocate: another thread makes a scope of its own instead, which waits among
        the spares after its call. */
    static constexpr int maxSpareScopes = 64 + audioThreadCallDepth * audioThreadsAtOnce;
    std::vector<ScriptCallScope::Ptr> spareScopes;
    int reservedSpareScopes = 0; // guarded by spareScopesLock
    juce::SpinLock spareScopesLock;

    /** Counts changes of the captured names: a spare scope laid out for another version
        is not reused. */
    std::atomic<int> layoutVersion { 0 };

    /** The calls of this function running now on the calling thread in runs that must not
        allocate (audio-thread runs), up to audioThreadCallDepth: each such call keeps a
        record on its stack in a chain of the thread's own, so no other thread's calls,
        on an audio thread or not, ever shorten this thread's depth. */
    int countOwnNonAllocatingCalls() const noexcept;

    /** Whether prepareScopes made the scopes of audio-thread calls (set once, at compile time). */
    bool hasPreparedScopes() const noexcept { return scopesPrepared.load (std::memory_order_acquire); }
    std::atomic<bool> scopesPrepared { false };

    /** A spare scope object with the call layout, or null. Only a run that must not
        allocate (mayTakeReserved) takes one of the reserved spares. */
    ScriptCallScope::Ptr takeSpareScope (bool mayTakeReserved);

    /** The call's scope object after the call, which only the caller holds: its values go
        (containers level by level), and it waits for the next call when its layout is intact. */
    void recycleScope (ScriptCallScope::Ptr scope);

    bool hasCallLayout (const juce::NamedValueSet& properties, int numProperties) const noexcept;

    /** Stores the call layout ("this", the parameters, the captured values) with void
        values in an empty scope; within its room, this allocates nothing. */
    void storeEmptyLayout (ScriptCallScope& scope) const;
    int getCallLayoutSize() const noexcept { return 1 + parameters.size() + capturedLocalValues.size(); }

    /** Runs the body in the scope object once the call is counted and not timed out;
        storeArguments puts the arguments into the scope object first. isOwnScope: the
        object is a ScriptCallScope that only this call runs in (see EvaluationScope). */
    template <typename StoreArguments>
    juce::var runCall (const EvaluationScope& callerScope, juce::DynamicObject* scopeObject, bool isOwnScope,
                       StoreArguments&& storeArguments);

    JUCE_DECLARE_NON_COPYABLE (FunctionObject)
};

/** A function literal with a capture list: each evaluation stores the current values of
    the captured expressions in the function and gives the same function object. */
struct ScriptRoot::AnonymousFunctionWithCapture : public Expression
{
    AnonymousFunctionWithCapture (const CodeLocation& l, const juce::var& functionValue) : Expression (l), function (functionValue) {}

    juce::var evaluate (const EvaluationScope& s) override;
    bool hasConstantValue() const override { return true; }

    juce::var function;
};

/** A named function of a namespace, declared with "inline function": arguments live in
    cells of the call node, locals keep their names between calls, and the body runs in
    the caller's scope record, so a call allocates nothing once its locals are known.

    Threads: the current call, the locals, the last return value and the external call
    node exist once per thread, in a table of records made with the function (see
    ThreadRecordTable): the first call on a new thread, an audio thread among them, takes a
    prepared record with the locals' names already entered and allocates nothing. A
    thread that comes when every record was used takes over an idle one without freeing
    the values left in its locals: they are freed on the message thread. A thread the
    table refuses (more threads in calls at once than records, or, once more takeovers
    than spares came since the message thread last ran the script, every idle record
    holding values that freeing would give back) gets the located error of
    raiseNoThreadRecord instead of a call, with nothing allocated or freed: records that
    hold numbers only are reused in place. Per thread there
    is one current call: an inline function is not re-entrant.
*/
struct ScriptRoot::InlineFunction::Object final : public juce::DynamicObject,
                                             public DebugableObjectBase,
                                             public WeakCallbackHolder::CallableObject,
                                             public QuorJavascriptEngine::CyclicReferenceCheckBase,
                                             public LocalScopeCreator
{
    using Ptr = juce::ReferenceCountedObjectPtr<Object>;

    Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& parameterNames);
    ~Object() override;

    /** Drops the calling thread's current call and locals (after an error from outside). */
    void clearCallState();

    /** What one thread keeps of the function. */
    struct ThreadState
    {
        juce::var lastReturnValue;
        InlineFunction::FunctionCall* currentCall = nullptr;
        juce::NamedValueSet locals;

        /** The call node that runWithArguments() uses on this thread, so that calls from
            outside on several threads at once do not share argument cells. */
        std::unique_ptr<InlineFunction::FunctionCall> externalCall;

        /** Another thread takes the record: the values go, the names stay. */
        void resetForNewThread();

        /** True when resetForNewThread() would give no memory back: every value it drops
            is a number, a bool or empty. */
        bool resetFreesNothing() const noexcept;
    };

    /** Threads that may run the function at the same moment before a record is allocated:
        the audio thread, the message thread, the script and loading threads and a few
        background tasks. */
    static constexpr int numPreparedThreads = 8;

    using ThreadStates = ThreadRecordTable<ThreadState, numPreparedThreads>;

    /** The calling thread's state while a call of the function runs on it (a call frame
        holds it), or null between calls. */
    ThreadState* findRunningState() const noexcept { return threadStates.findHeld(); }

    /** Holds the calling thread's state (a call frame, a local written outside a call);
        empty when the table refuses the thread. */
    ThreadStates::Held acquireThreadState() const noexcept { return threadStates.acquire(); }

    /** Frees the values that threads which took over records left in the spares, so that
        new threads are served again (ThreadRecordTable::releaseRetired): never on the
        audio thread. */
    void releaseRetiredThreadStates() noexcept { threadStates.releaseRetired(); }

    /** Holds the calling thread's state when it kept one; else empty (it takes no record). */
    ThreadStates::Held acquireThreadStateIfKept() const noexcept { return threadStates.tryAcquireOwn(); }

    /** The call node of outside calls in the given thread's state. */
    InlineFunction::FunctionCall& getExternalCall (ThreadState& state) const;

    /** Enters a local's name for every thread (the parser, at each declaration; nothing
        runs the function yet) and gives its position. */
    int addLocalName (const juce::Identifier& localName);

    /** The locals' names in the order the parser entered them. */
    const juce::NamedValueSet& getLocalLayout() const noexcept { return localLayout; }

    /** The calling thread's locals when it has a state of its own, else the names with
        void values: what a debugger or a test sees. */
    juce::NamedValueSet getCallingThreadLocals() const;

    /** The calling thread's current call, or null. */
    InlineFunction::FunctionCall* getCallingThreadCurrentCall() const;

    /** The argument values of the calling thread's external call node (void between calls). */
    juce::Array<juce::var> getCallingThreadExternalArguments() const;

    // Callable by callback holders; inline functions are safe on the audio thread.
    bool isRealtimeSafe() const override { return true; }
    juce::Identifier getCallId() const override { return name; }
    juce::String getComment() const override { return description; }

    // The debugger's view.
    juce::Identifier getObjectName() const override { return "InlineFunction"; }
    juce::String getDebugName() const override { return signatureText; }
    juce::String getDebugDataType() const override { return "function"; }
    juce::String getDebugValue() const override;
    juce::AttributedString getDescription() const override;
    Location getLocation() const override { return { locationFile, locationOffset }; }

    /** The calling thread's locals and the current (or last external) call's arguments. */
    juce::DynamicObject::Ptr createScope() override;

    /** Runs the body with the given argument values (at most as many as parameters are
        copied). Gives the returned value, or undefined. */
    juce::var runWithArguments (const EvaluationScope& s, const juce::var* argumentValues, int numArguments);

    int getNumParameters() const noexcept { return parameterNames.size(); }

    // The reference-cycle check: once prepared, every call leaves a copy of the calling
    // thread's locals for the walk (which runs on a thread of its own), which checks them
    // under id + "." + their names and then ends the keeping. The copy it walked stays with
    // the function (as a function's last scope does), so that the engine's teardown still
    // reaches the values only that copy holds.
    void prepareCycleCheck() override { enableCycleCheck = true; }
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    /** After a call while prepared: keeps a copy of the calling thread's locals. */
    void keepLocalsForCycleCheck();

    /** Calls visit with every value the function keeps between calls, where it is kept: the
        locals, last return values and outside calls' arguments of every thread's record,
        and the copy kept for the cycle check. Only while no thread runs the function (the
        engine's teardown). */
    void forEachKeptValue (const std::function<void (const juce::var&)>& visit) const;

    juce::Identifier name;
    juce::Array<juce::Identifier> parameterNames;
    std::unique_ptr<BlockStatement> body;
    juce::String signatureText;
    juce::String description;
    juce::String locationFile;
    int locationOffset = 0;
    std::atomic<bool> enableCycleCheck { false };
    juce::NamedValueSet cycleCheckLocals; // guarded by cycleCheckLock
    juce::SpinLock cycleCheckLock;

private:
    /** Written by the parser only, before any call. */
    juce::NamedValueSet localLayout;
    mutable ThreadStates threadStates;
};

struct ScriptRoot::InlineFunction::FunctionCall : public Expression
{
    FunctionCall (const CodeLocation& l, Object& function, bool keepAlive);

    juce::var evaluate (const EvaluationScope& s) override;
    Statement* childAt (int i) override { return childOfList (parameterExpressions, i); }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfInList (n, o, parameterExpressions); }

    Object::Ptr keepAlive;
    Object& f;
    std::vector<Expression::Ptr> parameterExpressions;
    juce::Array<juce::var> parameterResults;
    juce::var returnVar;
    int numArgs;
};

struct ScriptRoot::InlineFunction::ParameterReference : public Expression
{
    ParameterReference (const CodeLocation& l, Object& function, int parameterIndex) : Expression (l), f (function), index (parameterIndex) {}

    juce::var evaluate (const EvaluationScope&) override;
    juce::Identifier referencedName() const override { return f.parameterNames[index]; }
    bool isFreeOfSideEffects() const override { return true; }

    Object& f;
    int index;
};

/** local x = ...: a local of an inline function on the calling thread. */
struct ScriptRoot::LocalVarStatement : public Expression
{
    LocalVarStatement (const CodeLocation& l, InlineFunction::Object& function) : Expression (l), f (function) {}

    ExecutionResult execute (const EvaluationScope& s, juce::var*) override;
    juce::var evaluate (const EvaluationScope& s) override;
    Statement* childAt (int i) override { return i == 0 ? initialiser.get() : nullptr; }
    bool swapChild (Statement::Ptr& n, Statement* o) override { return swapIfSameExpression (n, o, initialiser); }

    /** Replaces a stored value only when the new one differs; appends a missing name. */
    static void storeLocal (juce::NamedValueSet& locals, const juce::Identifier& name, const juce::var& value, int slot = -1);

    /** storeLocal into the calling thread's locals of the function, inside a call or not;
        raises at the location when the function's table refuses the thread. */
    static void storeInCallingThread (InlineFunction::Object& function, const juce::Identifier& name, const juce::var& value, int slot,
                                      const CodeLocation& location);

    InlineFunction::Object& f;
    juce::Identifier name;
    Expression::Ptr initialiser;

    /** The local's position in the thread's locals, given by the parser once it has
        entered the name; checked by name at each run (a grown record may order them otherwise). */
    int slot = -1;
};

struct ScriptRoot::LocalReference : public Expression
{
    /** The local's position is taken from the names the parser entered; each access checks
        it by name and looks the name up when a thread keeps its locals in another order. */
    LocalReference (const CodeLocation& l, InlineFunction::Object& function, const juce::Identifier& n)
        : Expression (l), f (function), name (n), slot (function.getLocalLayout().indexOf (n)) {}

    juce::var evaluate (const EvaluationScope&) override;
    void assignValue (const EvaluationScope&, const juce::var& newValue) override;
    juce::Identifier referencedName() const override { return name; }

    /** The running call's cell of the local; none between calls. */
    juce::var* getStoragePointer (const EvaluationScope&) override
    {
        auto* state = f.findRunningState();
        return state != nullptr ? findLocal (state->locals) : nullptr;
    }

    const juce::var* peekValue (const EvaluationScope& s) override { return getStoragePointer (s); }
    bool isFreeOfSideEffects() const override { return true; }

    InlineFunction::Object& f;
    juce::Identifier name;
    const int slot;

private:
    juce::var* findLocal (juce::NamedValueSet& locals) const noexcept
    {
        if (auto* v = EvaluationScope::findAtSlot (locals, slot, name))
            return v;

        return locals.getVarPointer (name);
    }
};

} // namespace quor
