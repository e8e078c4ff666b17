/*
 * Runs short scripts in fresh engines and checks what their inline functions return, what a call
 * leaves in the per-thread state, and how calls from native code behave. The simpler tests run a
 * script, fetch the function object from the root and inspect or call it directly. The threaded
 * tests park eight threads inside one function so that the engine's per-thread tables are full,
 * then let a further thread try the same engine. Those threads have to be released and joined
 * before the fixture they use is destroyed, which the order of the local variables ensures.
 */
#include "ScriptTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine_inline_function_tests
{

using quor::QuorJavascriptEngine;
using quor::ScriptRoot;
using quor::script_test::ScriptFixture;

// Looks the function up among the root's inline functions, so the script defining it must have
// been run in this fixture first. The reference points into the engine's own object and is used
// only while the fixture lives.
ScriptRoot::InlineFunction::Object& getInline (ScriptFixture& f, const char* name)
{
    auto* fn = f.engine.getRootObject()->getSpecialData().getInlineFunction (name);
    EXPECT_NE (fn, nullptr) << name;
    return *fn;
}

TEST (EngineInlineFunctions, ParametersAndResults)
{
    struct Case { const char* code; const char* expression; juce::var expected; };

    // The fifth case calls f2 before its declaration: t = 3, x = f2(3) = 6, sum 9. The last checks
    // that recursion keeps locals apart: f(2), f(1) and f(0) each set their own l, and the outer l
    // must still be 3 afterwards.
    const Case cases[] = {
        { "inline function f(a, b) { return a * 10 + b; }", "f(1, 2)", 12 },
        { "inline function f(a) { if (a <= 1) return 1; return a * f(a - 1); }", "f(5)", 120 },
        { "inline function f(a) { if (a == 0) return 0; return a + f(a - 1); }", "f(4)", 10 },
        { "inline function f(a) { return a + 1; }", "f(f(1))", 3 },
        { "inline function f(a, b) { local t = a + b; local x = f2(t); return t + x; } inline function f2(c) { return c * 2; }", "f(1, 2)", 9 },
        { "inline function f(a) { local l = a; if (a > 0) f(a - 1); return l; }", "f(3)", 3 },
    };

    for (const auto& c : cases)
    {
        // Every script declares its own f, so each case gets a new engine. run() gives the error
        // text, which is empty on success.
        ScriptFixture f;
        ASSERT_EQ (f.run (c.code), "") << c.code;
        EXPECT_EQ (f.eval (c.expression), c.expected) << c.code;
    }
}

TEST (EngineInlineFunctions, ArgumentCellsAndLocalsAreClearedAfterACall)
{
    ScriptFixture f;
    // Arrays are passed so that a cell or local that still held its value after the call would be
    // plainly non-void.
    ASSERT_EQ (f.run ("inline function f(a, b) { local l = a; return l; } var r = f([1], [2]);"), "");

    auto& fn = getInline (f, "f");
    EXPECT_EQ (fn.getCallingThreadCurrentCall(), nullptr);

    for (auto& v : fn.getCallingThreadExternalArguments())
        EXPECT_TRUE (v.isVoid());

    const auto locals = fn.getCallingThreadLocals();
    ASSERT_EQ (locals.size(), 1);
    EXPECT_TRUE (locals.getValueAt (0).isVoid()) << "the name stays, the value is reset";
    // r holds the array [1] that f returned, so the debug value has to match its text even though
    // the local it came from has been reset.
    EXPECT_EQ (fn.getDebugValue(), f.eval ("r").toString()) << "the debugger shows the last return value";
}

// The same missing return shows differently by route: a call inside a script yields void, while
// callExternalFunction yields undefined. Callers that test for one of them depend on this
// difference.
TEST (EngineInlineFunctions, EndWithoutReturnGivesVoidOrUndefined)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("inline function f(a) { local x = a; } var r = f(1);"), "");
    EXPECT_TRUE (f.eval ("r").isVoid()) << "through a call node";

    auto& fn = getInline (f, "f");
    const juce::var args[1] = { 1 };
    EXPECT_TRUE (f.engine.callExternalFunction (juce::var (&fn), juce::var::NativeFunctionArgs ({}, args, 1)).isUndefined())
        << "from outside";
}

TEST (EngineInlineFunctions, RunWithArgumentsTakesAtMostItsParameterCount)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("inline function f(a, b) { return isDefined(b) ? a + b : a; }"), "");
    auto& fn = getInline (f, "f");

    const auto scope = f.makeRootScope();

    // f has two parameters, so the third value must be ignored: 1 + 2 = 3.
    const juce::var three[3] = { 1, 2, 100 };
    EXPECT_EQ (fn.runWithArguments (scope, three, 3), juce::var (3));

    // The call before this one set b to 2. If that value survived, isDefined(b) would hold and the
    // result would be 7; with b void the function returns a alone, 5.
    const juce::var one[1] = { 5 };
    EXPECT_EQ (fn.runWithArguments (scope, one, 1), juce::var (5)) << "a missing parameter stays void";
}

TEST (EngineInlineFunctions, EndlessRecursionStopsWithALocatedError)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("inline function f(a) { return f(a + 1); }\nvar r = f(0);"), "Line 1, column 31: Stack overflow");
    EXPECT_EQ (getInline (f, "f").getCallingThreadCurrentCall(), nullptr) << "a failed call leaves no current call behind";
}

TEST (EngineInlineFunctions, ParameterReadOutsideACall)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("inline function f(a) { return a; }"), "");
    auto& fn = getInline (f, "f");

    // Builds the node by hand for parameter 0, because a script has no way here to read a
    // parameter while no call is active.
    ScriptRoot::InlineFunction::ParameterReference reference (ScriptRoot::CodeLocation ("a", {}), fn, 0);
    ScriptRoot::EvaluationScope scope;

    // No engine run surrounds this evaluation to turn the error into a result, so the exception
    // arrives here directly.
    try
    {
        reference.evaluate (scope);
        FAIL() << "no error";
    }
    catch (const ScriptRoot::Error& e)
    {
        EXPECT_EQ (e.errorMessage, "Accessing parameter reference outside the function call");
    }
}

TEST (EngineInlineFunctions, DebuggerViewAndScope)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("/** Adds two numbers. */\ninline function add(a, b) { local sum = a + b; return sum; }"), "");
    auto& fn = getInline (f, "add");

    EXPECT_EQ (fn.getDebugName(), "add(a, b)");
    EXPECT_EQ (fn.getObjectName(), juce::Identifier ("InlineFunction"));
    EXPECT_EQ (fn.getDebugDataType(), "function");
    EXPECT_TRUE (fn.isRealtimeSafe());
    EXPECT_TRUE (fn.getDescription().getText().startsWith ("Description: "));
    EXPECT_TRUE (fn.getDescription().getText().endsWith ("\nParameters: a, b"));

    // add() has never been called, yet its scope already lists the local sum, because the name is
    // known from parsing. The parameters are present but void, as there is no call to give them
    // values.
    auto scope = fn.createScope();
    EXPECT_TRUE (scope->hasProperty ("sum"));
    EXPECT_TRUE (scope->getProperty ("a").isVoid());
    EXPECT_TRUE (scope->getProperty ("b").isVoid());
}

TEST (EngineInlineFunctions, CalledFromOutsideWithAThisValue)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("inline function who() { return this; }"), "");
    auto& fn = getInline (f, "who");
    auto* root = f.engine.getRootObject();

    // A var holding an object compares equal only to one holding the same object, so the
    // comparison below proves that this very object came through as "this".
    juce::var thisValue (new juce::DynamicObject());
    EXPECT_EQ (f.engine.callExternalFunction (juce::var (&fn), juce::var::NativeFunctionArgs (thisValue, nullptr, 0)), thisValue);
    EXPECT_TRUE (root->getCurrentThisObject().isVoid()) << "no stale this-object stays behind after the call";

    // Covers a call made while a this-object is already set: the call must put the earlier one
    // back and not simply clear it.
    juce::var previous (new juce::DynamicObject());
    root->setCurrentThisObject (previous);
    f.engine.callExternalFunction (juce::var (&fn), juce::var::NativeFunctionArgs (thisValue, nullptr, 0));
    EXPECT_EQ (root->getCurrentThisObject(), previous) << "the earlier this-object is back after the call";
}

/** Counts its destruction on a thread other than the one that made it. */
struct Probe : public juce::DynamicObject
{
    // The counter is held by reference and must outlive the probe, including any reference the
    // engine still keeps to it.
    explicit Probe (std::atomic<int>& elsewhere) : freedElsewhere (elsewhere) {}
    ~Probe() override { if (std::this_thread::get_id() != maker) freedElsewhere.fetch_add (1); }
    std::atomic<int>& freedElsewhere;
    // Taken during construction, so a probe has to be created on the thread that is expected to
    // free it. The destructor runs on whichever thread drops the last reference.
    const std::thread::id maker = std::this_thread::get_id();
};

/** Eight threads inside the inline function keep(x), each called with a this-value, held
    at a gate (Gate.wait() for x == 7) until letGo(): both per-thread tables of the engine
    (keep's states and the root's this-objects) are then held whole. The script text given
    is run with keep's, before any thread enters. */
struct EightThreadsInside
{
    // The order matters: Gate must exist before the script uses it, and the script must be run
    // before the threads start. The constructor returns once all eight are waiting or the time
    // limit has passed, so callers check allInside before relying on full tables.
    EightThreadsInside (ScriptFixture& fixture, const juce::String& moreCode = {}) : f (fixture)
    {
        auto* gate = new juce::DynamicObject();
        // The method captures this object's address, so the object has to stay in place for as
        // long as scripts can call Gate.wait().
        gate->setMethod ("wait", [this] (const juce::var::NativeFunctionArgs&)
        {
            std::unique_lock<std::mutex> l (gateLock);
            ++waiting;
            // One condition variable serves both directions: this wakes the constructor, which
            // counts arrivals, and the wait below then releases the lock so the next thread can
            // arrive. Once open is set, later calls pass straight through.
            gateChanged.notify_all();
            gateChanged.wait (l, [this] { return open; });
            return juce::var();
        });
        f.engine.registerNativeObject ("Gate", juce::var (gate));

        EXPECT_EQ (f.run ("inline function keep(x) { if (x == 7) Gate.wait(); return x; }\n" + moreCode), "");
        keep = juce::var (&getInline (f, "keep"));

        for (int t = 0; t < 8; ++t)
        {
            holders.emplace_back ([this]
            {
                // Made inside the thread, so that its maker is the holder. If another thread took
                // over this one's record and dropped the last reference, freedElsewhere would
                // rise.
                juce::var probe (new Probe (freedElsewhere));
                const juce::var seven (7);
                juce::Result r = juce::Result::ok();
                f.engine.callExternalFunction (keep, juce::var::NativeFunctionArgs (probe, &seven, 1), &r);
                EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            });
        }

        std::unique_lock<std::mutex> l (gateLock);
        // The limit turns a thread that never arrives into allInside == false instead of a test
        // that hangs. waiting only grows, so arrivals before this wait are counted too.
        allInside = gateChanged.wait_for (l, std::chrono::minutes (2), [this] { return waiting == 8; });
    }

    // Joins on every exit, including an early return from a failed ASSERT; destroying a
    // std::thread that is still joinable would terminate the program.
    ~EightThreadsInside() { letGo(); }

    // May be called more than once: threads already joined are skipped, so the destructor can
    // follow an explicit call.
    void letGo()
    {
        {
            // The lock is held only for this block. The holders need it to return from their wait,
            // so joining them while holding it would deadlock.
            const std::lock_guard<std::mutex> l (gateLock);
            open = true;
        }

        gateChanged.notify_all();

        for (auto& h : holders)
            if (h.joinable())
                h.join();
    }

    ScriptFixture& f;
    juce::var keep;
    bool allInside = false;
    std::atomic<int> freedElsewhere { 0 };

private:
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    int waiting = 0;
    std::vector<std::thread> holders;
};

// Every way a thread reaches the per-thread records from outside, while eight other threads
// are inside the function (each holding its record of both tables of the function's engine:
// the function's states and the root's this-objects): the thread is refused with a clear
// error (or a false result) and nothing is freed or lost; once they have left, the same
// ways work again.
TEST (EngineInlineFunctions, AThreadTheRecordTablesRefuseGetsAClearErrorAndLosesNothing)
{
    struct Case { const char* what; std::function<juce::Result (QuorJavascriptEngine&, const juce::var& keep)> use; };
    const Case cases[] = {
        { "a call from outside", [] (QuorJavascriptEngine& e, const juce::var& keep)
            {
                juce::Result r = juce::Result::ok();
                // Any value but 7 keeps keep() from waiting at the gate, so the call returns at
                // once when it is served.
                const juce::var one (1);
                e.callExternalFunction (keep, juce::var::NativeFunctionArgs ({}, &one, 1), &r);
                return r;
            } },
        { "a call from outside with a this-value", [] (QuorJavascriptEngine& e, const juce::var& keep)
            {
                juce::Result r = juce::Result::ok();
                const juce::var one (1);
                e.callExternalFunction (keep, juce::var::NativeFunctionArgs (juce::var (new juce::DynamicObject()), &one, 1), &r);
                return r;
            } },
        { "an inline function call of the engine", [] (QuorJavascriptEngine& e, const juce::var& keep)
            {
                juce::Result r = juce::Result::ok();
                const juce::var one (1);
                // The arguments go in as a bare pointer without a count; keep has one parameter,
                // so one value is enough.
                e.callInlineFunction (keep, &one, &r);
                return r;
            } },
        { "a this-object set for the thread", [] (QuorJavascriptEngine& e, const juce::var&)
            {
                // A refusal is reported here only as false, so the text is supplied to let the
                // common check for "Too many threads" cover this case as well.
                return e.getRootObject()->setCurrentThisObject (juce::var (new juce::DynamicObject()))
                    ? juce::Result::ok() : juce::Result::fail ("Too many threads (refused)");
            } },
    };

    for (const auto& c : cases)
    {
        ScriptFixture f;
        // Declared after the fixture and so destroyed before it: the threads are joined while the
        // engine still exists.
        EightThreadsInside inside (f);
        EXPECT_TRUE (inside.allInside) << c.what << ": the eight threads never all reached the gate";

        // With fewer than eight threads inside, the tables would still have room and a refusal
        // could not be expected.
        if (inside.allInside)
        {
            juce::Result refused = juce::Result::ok();
            // A new thread has no record yet and must ask for one. Joining it before refused is
            // read makes the plain variable sufficient.
            std::thread ([&] { refused = c.use (f.engine, inside.keep); }).join();
            EXPECT_TRUE (refused.getErrorMessage().contains ("Too many threads")) << c.what << ": " << refused.getErrorMessage();
            EXPECT_EQ (inside.freedElsewhere.load(), 0) << c.what;
        }

        inside.letGo();

        // A call on the message thread, and then the thread is served.
        const juce::var thisValue (new juce::DynamicObject());
        const juce::var one (1);
        EXPECT_EQ (f.engine.callExternalFunction (inside.keep, juce::var::NativeFunctionArgs (thisValue, &one, 1)), one);

        juce::Result served = juce::Result::fail ("not run");
        // Another new thread repeats the use that was refused. It can succeed only if the records
        // of the threads that left can be taken again.
        std::thread ([&] { served = c.use (f.engine, inside.keep); }).join();
        EXPECT_TRUE (served.wasOk()) << c.what << ": " << served.getErrorMessage();
        EXPECT_EQ (inside.freedElsewhere.load(), 0) << c.what;
    }
}

// A thread that the table of this-objects refuses calls an inline function with a
// this-value, in an audio-thread callback (a run that stops quietly instead of throwing)
// or from outside: the function never runs, not even its first statement, and the run
// ends with the refusal's error. Without a this-value the same calls run it.
TEST (EngineInlineFunctions, AFunctionWhoseThisValueWasRefusedNeverRuns)
{
    struct Case { const char* what; bool audioThreadRun; bool withThis; };
    const Case cases[] = {
        { "an audio-thread callback, with a this-value", true, true },
        { "a call from outside, with a this-value", false, true },
        { "an audio-thread callback, without one", true, false },
        { "a call from outside, without one", false, false },
    };

    for (const auto& c : cases)
    {
        ScriptFixture f;
        f.engine.registerCallbackName ("onInit", 0, 0.0);
        const int onNoteOn = f.engine.registerCallbackName ("onNoteOn", 0, 0.0);

        // Host.callMark() calls mark() from native code, as API objects call back into scripts.
        std::atomic<int> bodyRuns { 0 };
        // Stays void in the cases without a this-value, so the same calls below serve both kinds.
        const juce::var thisValue = c.withThis ? juce::var (new juce::DynamicObject()) : juce::var();
        juce::Result nestedResult = juce::Result::ok();
        auto* host = new juce::DynamicObject();
        host->setMethod ("ran", [&] (const juce::var::NativeFunctionArgs&) { bodyRuns.fetch_add (1); return juce::var(); });
        host->setMethod ("callMark", [&] (const juce::var::NativeFunctionArgs&)
        {
            // Looked up when called, because mark() does not exist yet when this method is
            // registered.
            const juce::var mark (f.engine.getRootObject()->getSpecialData().getInlineFunction ("mark"));
            return f.engine.callExternalFunction (mark, juce::var::NativeFunctionArgs (thisValue, nullptr, 0), &nestedResult);
        });
        f.engine.registerNativeObject ("Host", juce::var (host));

        // The holders fill the states of keep, not those of mark, so only the root's table of
        // this-objects can refuse the thread below. That is why the cases without a this-value
        // still run.
        EightThreadsInside inside (f, "inline function mark() { Host.ran(); return 1; }\n"
                                      "function onNoteOn() { Host.callMark(); }\n");
        ASSERT_TRUE (inside.allInside) << c.what << ": the eight threads never all reached the gate";

        juce::String error;

        std::thread ([&]
        {
            if (c.audioThreadRun)
            {
                QuorJavascriptEngine::AudioRunReport report;
                f.engine.executeCallbackOnAudioThread (onNoteOn, report);
                // Taken from the outer run's report and not from nestedResult: a refusal in the
                // nested call has to end the callback that made it.
                error = report.message;
            }
            else
            {
                juce::Result r = juce::Result::ok();
                f.engine.callExternalFunction (juce::var (f.engine.getRootObject()->getSpecialData().getInlineFunction ("mark")),
                                               juce::var::NativeFunctionArgs (thisValue, nullptr, 0), &r);
                error = r.getErrorMessage();
            }
        }).join();

        if (c.withThis)
        {
            // Host.ran() is the first statement of mark(), so a count of 0 shows that the body was
            // not even entered.
            EXPECT_EQ (bodyRuns.load(), 0) << c.what << ": the function ran without the this-value it was given";
            EXPECT_TRUE (error.contains ("Too many threads")) << c.what << ": " << error;
        }
        else
        {
            EXPECT_EQ (bodyRuns.load(), 1) << c.what;
            EXPECT_EQ (error, "") << c.what;
            EXPECT_TRUE (nestedResult.wasOk()) << c.what << ": " << nestedResult.getErrorMessage();
        }

        // Joins the holders first, so the count below also covers what is released as they leave.
        inside.letGo();
        EXPECT_EQ (inside.freedElsewhere.load(), 0) << c.what;
    }
}

TEST (EngineInlineFunctions, ControlCallbackFromOutside)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("inline function onKnob(component, value) { return value * 2; }"
                      "inline function broken(component, value) { return value.x.y; }"), "");

    const juce::var args[2] = { "knob", 4 };
    // Starts as a failure so that wasOk() proves the call wrote its result.
    juce::Result r = juce::Result::fail ("untouched");
    EXPECT_EQ (f.engine.callInlineFunction (juce::var (&getInline (f, "onKnob")), args, &r), juce::var (8));
    EXPECT_TRUE (r.wasOk());

    EXPECT_TRUE (f.engine.callInlineFunction (juce::var (5), args, &r).isVoid());
    EXPECT_EQ (r.getErrorMessage(), "No valid function");

    // Being an object is not enough: one that is not an inline function gives the same error as
    // the number 5 above.
    juce::var plainObject (new juce::DynamicObject());
    f.engine.callInlineFunction (plainObject, args, &r);
    EXPECT_EQ (r.getErrorMessage(), "No valid function");
}

} // namespace engine_inline_function_tests
