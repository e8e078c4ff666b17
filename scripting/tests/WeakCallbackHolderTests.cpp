/*
 * Exercises WeakCallbackHolder through a fake engine and a fake processor, so no script is
 * compiled. A test wraps a FakeFunction in a holder and then calls it in one of two ways: callSync
 * reaches FakeEngine::callExternalFunction before it returns, while call only adds a task to the
 * processor's list, which the test runs by hand. The function object records what reached it, and
 * the assertions read those records. Each processor is declared before its holders, so it outlives
 * them.
 */
#include "ScriptTestSupport.h"
#include <gtest/gtest.h>
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace weak_callback_holder_tests
{

using quor::WeakCallbackHolder;

/** A callable that records its calls; the fake engine below runs it. */
struct FakeFunction : public juce::DynamicObject,
                      public quor::DebugableObject,
                      public WeakCallbackHolder::CallableObject
{
    bool isRealtimeSafe() const override { return false; }
    juce::Identifier getCallId() const override { return "fake"; }
    juce::Identifier getObjectName() const override { return "Function"; }

    // A swap moves values both ways: if the function holds x = 3 and the caller's set is empty,
    // the caller ends up with x and the function with nothing. Without swap the caller's set is
    // copied over the function's own and stays as it was.
    void exchangeCapturedValues (juce::NamedValueSet& values, bool swap) override
    {
        if (swap) std::swap (captured, values);
        else      captured = values;
    }

    juce::Array<juce::var> lastArgs;
    juce::var lastThis;
    juce::NamedValueSet captured;
    int numCalls = 0;
};

struct FakeEngine : public quor::ScriptFunctionCaller
{
    // Records the call before it applies failWith, so a failing call still counts in numCalls and
    // still returns its first argument. Echoing that argument lets a test follow one value from
    // the holder to the result. A value that is no FakeFunction gives void and leaves result
    // alone.
    juce::var callExternalFunction (const juce::var& f, const juce::var::NativeFunctionArgs& args, juce::Result* result) override
    {
        auto* fn = dynamic_cast<FakeFunction*> (f.getObject());

        if (fn == nullptr)
            return {};

        ++fn->numCalls;
        fn->lastThis = args.thisObject;
        fn->lastArgs = juce::Array<juce::var> (args.arguments, args.numArguments);

        if (failWith.isNotEmpty() && result != nullptr)
            *result = juce::Result::fail (failWith);

        return args.numArguments > 0 ? args.arguments[0] : juce::var ("no args");
    }

    bool hasRootScope() const override { return true; }
    juce::String failWith;
};

struct FakeProcessor : public quor::ProcessorWithScriptingContent
{
    quor::ScriptFunctionCaller* getCurrentScriptEngine() override { return engine.get(); }

    // Stores the job instead of running it and always reports success. Both lists grow together,
    // so types[i] is the priority of tasks[i].
    bool addScriptJob (TaskType type, TaskFunction task) override
    {
        types.add (type);
        tasks.push_back (std::move (task));
        return true;
    }

    std::unique_ptr<FakeEngine> engine = std::make_unique<FakeEngine>();
    juce::Array<TaskType> types;
    std::vector<TaskFunction> tasks;
};

TEST (WeakCallbackHolders, NonFunctionValueGivesAnEmptyHolder)
{
    quor::script_test::LogCapture log;
    FakeProcessor p;
    WeakCallbackHolder h (&p, nullptr, 42, 1);

    EXPECT_FALSE (h.isCallable());
    // An empty holder must queue nothing. The log is read after both construction and call, so the
    // test does not fix which of them reports the missing function.
    h.call (juce::var (1));
    EXPECT_TRUE (p.tasks.empty());
    EXPECT_EQ (log.lastScriptError(), "function not found");

    juce::var result ("untouched");
    EXPECT_TRUE (h.callSync (nullptr, 0, &result).wasOk());
    EXPECT_EQ (result, juce::var ("untouched"));
}

TEST (WeakCallbackHolders, AnonymousFunctionIsKeptAliveNamedOneIsNot)
{
    FakeProcessor p;

    juce::WeakReference<WeakCallbackHolder::CallableObject> anonymous;
    std::unique_ptr<WeakCallbackHolder> strong;
    {
        // The temporary var in the constructor call is the sole reference to the function. Once
        // that statement ends, the object can only survive if the holder took a reference of its
        // own.
        auto* f = new FakeFunction();
        anonymous = f;
        strong = std::make_unique<WeakCallbackHolder> (&p, nullptr, juce::var (f), 0);
    }
    EXPECT_NE (anonymous.get(), nullptr) << "the only holder of an anonymous function keeps it";

    juce::var named (new FakeFunction());
    juce::WeakReference<WeakCallbackHolder::CallableObject> namedRef (dynamic_cast<FakeFunction*> (named.getObject()));
    {
        // Two vars refer to the function while this holder is built, against one temporary above.
        // Both must be cleared before the check, because either would keep the object alive; the
        // holder is still in scope then, so the null reference proves that it does not own the
        // function.
        juce::var copyInHolder = named;
        WeakCallbackHolder weak (&p, nullptr, copyInHolder, 0);
        EXPECT_TRUE (weak.isCallable());
        named = juce::var();
        copyInHolder = juce::var();
        EXPECT_EQ (namedRef.get(), nullptr) << "a named function dies with its script";
        EXPECT_FALSE (weak.isCallable());
        EXPECT_TRUE (weak.callSync (nullptr, 0).wasOk());
    }

    strong.reset();
    EXPECT_EQ (anonymous.get(), nullptr);
}

TEST (WeakCallbackHolders, SyncCallPassesThisAndArgumentsAndReportsErrors)
{
    FakeProcessor p;
    juce::var fn (new FakeFunction());
    auto* f = dynamic_cast<FakeFunction*> (fn.getObject());

    WeakCallbackHolder h (&p, nullptr, fn, 2);
    juce::var thisObject (new juce::DynamicObject());
    h.setExplicitThisObject (thisObject);

    const juce::var args[2] = { 5, "x" };
    juce::var result;
    EXPECT_TRUE (h.callSync (args, 2, &result).wasOk());
    EXPECT_EQ (result, juce::var (5));
    EXPECT_EQ (f->lastThis, thisObject);
    EXPECT_EQ (f->lastArgs, (juce::Array<juce::var> { 5, "x" }));

    // The message must come back unchanged, trailing space included. Passing one argument where
    // the holder expects two does not replace the engine's own error.
    p.engine->failWith = "Line 1, column 2: boom ";
    auto r = h.callSync (args, 1, &result);
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (r.getErrorMessage(), "Line 1, column 2: boom ");
}

TEST (WeakCallbackHolders, ReplacedEngineClearsTheHolderOnFirstSyncCall)
{
    FakeProcessor p;
    juce::var fn (new FakeFunction());
    WeakCallbackHolder h (&p, nullptr, fn, 0);

    // The new engine is created before the old one is freed, so the two cannot share an address.
    // The holder was built while the old engine was current and must not run its function in the
    // new one.
    p.engine = std::make_unique<FakeEngine>();   // a recompile makes a new engine

    juce::var result ("untouched");
    EXPECT_TRUE (h.callSync (nullptr, 0, &result).wasOk());
    EXPECT_EQ (result, juce::var ("untouched"));
    EXPECT_FALSE (h.isCallable());
    EXPECT_EQ (dynamic_cast<FakeFunction*> (fn.getObject())->numCalls, 0);
}

TEST (WeakCallbackHolders, AsyncCallQueuesACopyWithItsArgumentsAndPriority)
{
    quor::script_test::LogCapture log;
    FakeProcessor p;
    juce::var fn (new FakeFunction());
    auto* f = dynamic_cast<FakeFunction*> (fn.getObject());

    auto h = std::make_unique<WeakCallbackHolder> (&p, nullptr, fn, 2);
    h->call (juce::var (7));                    // one argument although two are expected
    // The priority is read when call is made: the task queued above stays low, and only the next
    // one is high.
    h->setHighPriority (true);
    h->call (juce::String ("s"));

    ASSERT_EQ (p.tasks.size(), 2u);
    EXPECT_EQ (p.types[0], quor::ProcessorWithScriptingContent::TaskType::LowPriorityCallback);
    EXPECT_EQ (p.types[1], quor::ProcessorWithScriptingContent::TaskType::HighPriorityCallback);
    EXPECT_EQ (log.lastScriptError(), "Call to external call - Too few arguments: 1, (Expected: 2)");
    EXPECT_NE (h->holderId, 0u);

    const auto firstId = h->holderId;
    h.reset();                                  // the queued copies do not need the holder

    EXPECT_TRUE (p.tasks[0] (nullptr).wasOk());
    EXPECT_EQ (f->lastArgs, (juce::Array<juce::var> { 7 }));
    EXPECT_TRUE (p.tasks[1] (nullptr).wasOk());
    EXPECT_EQ (f->lastArgs, (juce::Array<juce::var> { "s" }));
    EXPECT_EQ (f->numCalls, 2);

    WeakCallbackHolder other (&p, nullptr, fn, 0);
    other.call (juce::var (1));
    EXPECT_GT (other.holderId, firstId) << "ids come from one process-wide counter";
}

TEST (WeakCallbackHolders, CapturedValuesTravelWithTheHolder)
{
    FakeProcessor p;
    juce::var fn (new FakeFunction());
    auto* f = dynamic_cast<FakeFunction*> (fn.getObject());
    // Set before the holder exists, because its constructor takes the captured values out of the
    // function.
    f->captured.set ("x", 3);

    WeakCallbackHolder h (&p, nullptr, fn, 0);
    EXPECT_TRUE (f->captured.isEmpty()) << "the holder took the captured values";

    h.callSync (nullptr, 0);
    EXPECT_EQ (f->captured["x"], juce::var (3)) << "handed back before the call";
}

TEST (WeakCallbackHolders, DebugObjectsAndCallbackReferences)
{
    FakeProcessor p;
    juce::var fn (new FakeFunction());

    struct Owner : public quor::ApiClass
    {
        Owner() : ApiClass (0) {}
        juce::Identifier getObjectName() const override { return "Panel"; }
    } owner;

    WeakCallbackHolder h (&p, &owner, fn, 0);
    EXPECT_EQ (owner.getNumCallbackReferences(), 1);
    WeakCallbackHolder again (&p, &owner, fn, 0);
    EXPECT_EQ (owner.getNumCallbackReferences(), 1) << "one reference per callback object";

    h.addDebugSource (&owner, "timerCallback");
    EXPECT_EQ (h.debugName, juce::Identifier ("Panel.timerCallback"));

    quor::DebugInformationBase::Ptr live (h.createDebugObject ("paintRoutine"));
    EXPECT_EQ (live->getType(), 5);
    EXPECT_EQ (live->getTextForName(), "%PARENT%.paintRoutine");

    WeakCallbackHolder empty (&p, nullptr, 1, 0);
    quor::DebugInformationBase::Ptr dead (empty.createDebugObject ("x"));
    EXPECT_EQ (dead->getType(), 2);
    EXPECT_EQ (dead->getTextForType(), "Constant");
}

TEST (WeakCallbackHolders, CallableRegistryKeepsEachOnce)
{
    WeakCallbackHolder::CallableObjectManager m;
    FakeFunction a, b;

    m.addCallable (&a);
    m.addCallable (&a);
    m.addCallable (&b);
    EXPECT_EQ (m.getNumCallables(), 2);

    // One removal is enough although the object was added twice, because the second add stored
    // nothing: the count goes from 2 to 1.
    m.removeCallable (&a);
    EXPECT_EQ (m.getNumCallables(), 1);
}

TEST (WeakCallbackHolders, RecompileEmptiesTheManagerAndTellsItsListeners)
{
    struct Target { JUCE_DECLARE_WEAK_REFERENCEABLE (Target) } target;
    WeakCallbackHolder::CallableObjectManager manager;
    juce::var fn (new FakeFunction());
    manager.addCallable (dynamic_cast<FakeFunction*> (fn.getObject()));
    ASSERT_EQ (manager.getNumCallables(), 1);

    juce::Array<bool> received;
    manager.recompileBroadcaster.addListener (target, [&received] (Target&, bool b) { received.add (b); });
    manager.sendRecompileMessage();

    EXPECT_EQ (manager.getNumCallables(), 0);
    ASSERT_EQ (received.size(), 2) << "a new listener is first called with the last value";
    EXPECT_FALSE (received[0]);
    EXPECT_TRUE (received[1]);
    // Removed while target and received still exist, since the lambda refers to received.
    manager.recompileBroadcaster.removeListener (target);
}

} // namespace weak_callback_holder_tests
