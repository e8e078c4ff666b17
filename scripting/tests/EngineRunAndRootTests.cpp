#include "ScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting_base/debug/DebugInformation.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <atomic>
#include <thread>

namespace engine_run_and_root_tests
{

using quor::QuorJavascriptEngine;
using quor::ScriptRoot;
using quor::script_test::ScriptFixture;
using quor::DebugInformation;

TEST (EngineRuns, ExecuteKeepsWhatRanBeforeAnError)
{
    QuorJavascriptEngine engine;

    EXPECT_TRUE (engine.execute ("").wasOk());
    EXPECT_TRUE (engine.execute ("var x = 5;").wasOk());
    EXPECT_TRUE (engine.execute ("x = x + 1;").wasOk());
    EXPECT_EQ (engine.getRootObject()->getProperty ("x"), juce::var (6));

    auto r = engine.execute ("var y = 1; var z = 'abc'.substring(0, 1) - 1;");
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (engine.getRootObject()->getProperty ("y"), juce::var (1)) << "the first statement stays done";

    // A located error reaches execute's caller as its bare message.
    auto parseError = engine.execute ("var a = 1\nvar b = 2;");
    EXPECT_TRUE (parseError.failed());
    EXPECT_FALSE (parseError.getErrorMessage().contains ("Line"));
    EXPECT_TRUE (parseError.getErrorMessage().startsWith ("Found "));
}

TEST (EngineRuns, ExternalCallsFormatTheirErrors)
{
    QuorJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("function bad() { return [].x.y.z(); }").wasOk());

    juce::Result r = juce::Result::ok();
    engine.callExternalFunction (engine.getRootObject()->getProperty ("bad"), juce::var::NativeFunctionArgs ({}, nullptr, 0), &r);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Line 1, column ")) << r.getErrorMessage();
    EXPECT_TRUE (r.getErrorMessage().endsWith (" ")) << "the short form ends with a blank";

    EXPECT_TRUE (engine.callExternalFunction (juce::var (3), juce::var::NativeFunctionArgs ({}, nullptr, 0), &r).isVoid());
    EXPECT_TRUE (r.wasOk());
}

TEST (EngineRoot, NativeFunctions)
{
    struct Case { const char* expression; const char* expected; };

    const Case cases[] = {
        { "typeof(3)", "number" }, { "typeof(3.5)", "number" }, { "typeof(true)", "number" }, { "typeof('a')", "string" },
        { "typeof([1])", "object" }, { "typeof({})", "object" }, { "typeof(function() {})", "function" },
        { "typeof(undefinedName)", "undefined" }, { "typeof(trace)", "function" },
        { "charToInt('A')", "65" }, { "charToInt('')", "0" }, { "trace({\"a\": 1})", "{\r\n  \"a\": 1\r\n}" },
        { "parseInt('0x10')", "16" }, { "parseFloat('2.5kHz')", "2.5" }, { "Integer.parseInt('017')", "15" },
        { "eval('1 + 2')", "3" }, { "AsyncNotification", "912" }, { "AsyncHiPriorityNotification", "913" },
        { "SyncNotification", "911" }, { "Math.round(2.5)", "2" }, { "JSON.stringify([1, 2])", "[\r\n  1,\r\n  2\r\n]" },
    };

    ScriptFixture f;

    for (const auto& c : cases)
        EXPECT_EQ (f.eval (c.expression).toString(), c.expected) << c.expression;

    EXPECT_EQ (f.eval ("typeof(voidValue)").toString(), "undefined");
    f.engine.registerNativeObject ("voidValue", juce::var());
    EXPECT_EQ (f.eval ("typeof(voidValue)").toString(), "void");
}

TEST (EngineRoot, EvalAndExecNeedTheRootAsThis)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var top = eval('1 + 2'); function inner() { return eval('1 + 2'); } var nested = inner();"
                      "exec('var made = 4;');"), "");

    EXPECT_EQ (f.eval ("top"), juce::var (3));
    EXPECT_TRUE (f.eval ("nested").isUndefined());
    EXPECT_EQ (f.eval ("made"), juce::var (4));
}

TEST (EngineRoot, HoverTextAndObjectLookup)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var x = 5; var data = { a: 1 }; var list = [1]; var text = 'abc';"), "");
    f.engine.rebuildDebugInformation();

    EXPECT_EQ (f.engine.getHoverText ("42"), "");
    EXPECT_EQ (f.engine.getHoverText ("x"), "x: 5");
    EXPECT_EQ (f.engine.getHoverText ("x +"), "") << "an error gives no text";

    auto* math = f.engine.findObject ("Math");
    ASSERT_NE (math, nullptr);
    EXPECT_EQ (math->getObjectName(), juce::Identifier ("Math"));
    EXPECT_EQ (f.engine.findObject (""), nullptr);
    EXPECT_EQ (f.engine.findObject ("missing("), nullptr);

    auto* wrapper = f.engine.findObject ("data");
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getObjectName(), juce::Identifier ("data"));
    EXPECT_EQ (wrapper->getInstanceName(), juce::Identifier ("data"));
}

TEST (EngineRoot, DebugEntriesOfAnObjectOfManyPropertiesAreEachReadWithoutAWalkOfTheObject)
{
    // A watch table reads the type, value and children of every entry it shows: an entry that
    // looked its property up by name walked the whole list of its object, so the rows of an
    // object of many keys (a script's table of names, a map of ids) took time growing with
    // the square of their number, and a table of 100000 keys never ended its rebuild. Every
    // maker of such entries: the root's variables, the Globals, an object's keys, and the
    // keys of an object inside one.
    constexpr int count = 40000;

    juce::StringArray variableLines, globalLines;

    for (int i = 0; i < count; ++i)
    {
        variableLines.add ("var k" + juce::String (i) + " = " + juce::String (i) + ";");
        globalLines.add ("Globals.k" + juce::String (i) + " = " + juce::String (i) + ";");
    }

    const auto rootVariables = variableLines.joinIntoString ("\n"), globals = globalLines.joinIntoString ("\n");

    const auto fill = [] (const char* target)
    {
        return juce::String ("for (i = 0; i < ") + juce::String (count) + "; i++) " + target + "['k' + i] = i;\n";
    };

    using Entries = std::vector<quor::DebugInformationBase::Ptr>;

    const auto childrenOf = [] (quor::DebugInformationBase::Ptr entry)
    {
        Entries children;

        for (int i = 0; entry != nullptr && i < entry->getNumChildElements(); ++i)
            children.push_back (entry->getChildElement (i));

        return children;
    };

    const auto named = [] (const Entries& entries, const juce::String& name)
    {
        for (const auto& e : entries)
            if (e != nullptr && e->getTextForName() == name)
                return e;

        return quor::DebugInformationBase::Ptr();
    };

    struct Case
    {
        const char* name;
        juce::String script;
        std::function<Entries (const Entries& top)> keys;
        std::function<void (ScriptFixture&)> removeFirstKey;
    };

    const Case cases[] = {
        { "the root's variables", rootVariables,
          [] (const Entries& top) { return top; },
          [] (ScriptFixture& f) { f.engine.getRootObject()->removeProperty ("k0"); } },
        { "the Globals", globals,
          [] (const Entries& top) {
              Entries g;
              for (const auto& e : top)
                  if (e->getType() == (int) DebugInformation::Globals)
                      g.push_back (e);
              return g;
          },
          [] (ScriptFixture& f) { f.engine.getRootObject()->getProperty ("Globals").getDynamicObject()->removeProperty ("k0"); } },
        { "an object's keys", "var big = {};\n" + fill ("big"),
          [&] (const Entries& top) { return childrenOf (named (top, "big")); },
          [] (ScriptFixture& f) { f.engine.getRootObject()->getProperty ("big").getDynamicObject()->removeProperty ("k0"); } },
        { "the keys of an object inside one", "var outer = { \"inner\": {} };\n" + fill ("outer.inner"),
          [&] (const Entries& top) { return childrenOf (named (childrenOf (named (top, "outer")), "inner")); },
          [] (ScriptFixture& f) { f.engine.getRootObject()->getProperty ("outer")["inner"].getDynamicObject()->removeProperty ("k0"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptFixture f;
        f.engine.registerNativeObject ("Globals", juce::var (new juce::DynamicObject()));
        ASSERT_EQ (f.run (c.script), "");
        f.engine.rebuildDebugInformation();

        Entries top;

        for (int i = 0; i < f.engine.getEntryCount(); ++i)
            top.push_back (f.engine.getEntry (i));

        Entries keys;
        juce::StringArray values;

        // As a table's rebuild and its first refresh read them: the entries made, their type,
        // value and children, each once.
        const auto seconds = quor::test::threadSecondsFor ([&]
        {
            keys = c.keys (top);

            for (const auto& k : keys)
            {
                if (k == nullptr || ! k->getTextForName().startsWith ("k"))
                    continue;

                values.add (k->getTextForName() + "=" + k->getTextForValue() + ":" + k->getTextForType());
                EXPECT_EQ (k->getNumChildElements(), 0);
            }
        });

        ASSERT_EQ (values.size(), count);
        EXPECT_EQ (values[0], "k0=0:int");
        EXPECT_EQ (values[count - 1], "k" + juce::String (count - 1) + "=" + juce::String (count - 1) + ":int");
        EXPECT_LT (seconds, 0.5 * quor::test::sanitizerTimeFactor);

        // The entries made before a key went keep their own values, each at its new place (one
        // in a hundred is read: each now looks its key up anew).
        c.removeFirstKey (f);
        int wrong = 0, read = 0;

        for (size_t i = 0; i < keys.size(); i += 100)
            if (const auto& k = keys[i]; k != nullptr && k->getTextForName().startsWith ("k") && k->getTextForName() != "k0")
            {
                ++read;
                wrong += k->getTextForValue() != k->getTextForName().substring (1) ? 1 : 0;
            }

        EXPECT_GT (read, count / 200);
        EXPECT_EQ (wrong, 0);
    }
}

TEST (EngineRoot, DebugEntriesLeaveOutHiddenNames)
{
    ScriptFixture f;
    f.engine.registerNativeObject ("Engine", juce::var (new juce::DynamicObject()));
    ASSERT_EQ (f.run ("const var K = 3; reg r = 2; var v = 1; inline function g(a) { return a; }"), "");
    f.engine.rebuildDebugInformation();

    juce::StringArray names;
    std::map<juce::String, int> kinds;

    for (int i = 0; i < f.engine.getEntryCount(); ++i)
    {
        auto e = f.engine.getEntry (i);
        names.add (e->getTextForName());
        kinds[e->getTextForName()] = e->getType();
    }

    EXPECT_EQ (f.engine.getEntry (f.engine.getEntryCount()), nullptr);

    for (auto* hidden : { "Engine", "Globals", "trace", "Object", "JSON" })
        EXPECT_FALSE (names.contains (hidden)) << hidden;

    EXPECT_EQ (kinds["K"], 2);
    EXPECT_EQ (kinds["r"], 0);
    EXPECT_EQ (kinds["v"], 7);
    EXPECT_EQ (kinds["print"], 1) << "a native method";
    EXPECT_EQ (kinds["g(a)"], 3);
    EXPECT_EQ (kinds["Math"], 6) << "the Math class is listed as an API class, not as a root property";
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String ("Math")), 1) << "listed once";

    f.engine.clearDebugInformation();
    EXPECT_EQ (f.engine.getEntryCount(), 0);
}

TEST (EngineRoot, EveryNamespaceIsAnEntryWithItsRegistersFunctionsAndConstants)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("namespace Space\n{\n    reg level = 3;\n    inline function twice(x) { return x * 2; }\n"
                      "    const var limit = 42;\n}\nnamespace Empty\n{\n}\ninline function g(a) { return a; }"), "");
    f.engine.rebuildDebugInformation();

    juce::StringArray names;
    int space = -1, empty = -1, g = -1;

    for (int i = 0; i < f.engine.getEntryCount(); ++i)
    {
        const auto name = f.engine.getEntry (i)->getTextForName();
        names.add (name);
        space = name == "Space" ? i : space;
        empty = name == "Empty" ? i : empty;
        g = name == "g(a)" ? i : g;
    }

    SCOPED_TRACE (names.joinIntoString ("|"));
    ASSERT_GE (space, 0);
    ASSERT_GE (empty, 0);
    EXPECT_LT (space, empty) << "in the order of the namespace list";
    EXPECT_LT (empty, g) << "before the root's inline functions";

    auto entry = f.engine.getEntry (space);
    EXPECT_EQ (entry->getType(), (int) DebugInformation::Namespace);
    EXPECT_TRUE (entry->isWatchable());
    EXPECT_EQ (entry->getTextForValue(), "Space");
    EXPECT_EQ (entry->getTextForDataType(), "Namespace");
    EXPECT_EQ (entry->getObject()->getObjectName(), juce::Identifier ("Namespace"));

    // Registers first, then inline functions, then constants, each named with the namespace.
    struct Child { const char* name; int type; const char* value; };
    const Child children[] = { { "Space.level", DebugInformation::RegisterVariable, "3" },
                               { "Space.twice(x)", DebugInformation::InlineFunction, nullptr },
                               { "Space.limit", DebugInformation::Constant, "42" } };
    ASSERT_EQ (entry->getNumChildElements(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto child = entry->getChildElement (i);
        ASSERT_NE (child, nullptr) << i;
        EXPECT_EQ (child->getTextForName(), children[i].name);
        EXPECT_EQ (child->getType(), children[i].type) << children[i].name;

        if (children[i].value != nullptr)
        {
            EXPECT_EQ (child->getTextForValue(), children[i].value);
        }
    }

    EXPECT_EQ (entry->getChildElement (3), nullptr);
    EXPECT_EQ (entry->getChildElement (-1), nullptr);
    EXPECT_EQ (f.engine.getEntry (empty)->getNumChildElements(), 0) << "a namespace without declarations has no children";
    EXPECT_EQ (f.engine.getRootObject()->getSpecialData().getObjectName(), juce::Identifier ("RootNamespace"));
}

TEST (EngineCallbacks, RunsResetsAndReports)
{
    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    engine.registerCallbackName ("onNoteOn", 2, 11.6);
    engine.registerCallbackName ("onTimer", 0, 11.6);

    ASSERT_TRUE (engine.execute ("function onNoteOn(number, value) { local x = number + value; return x; }\n"
                                 "function onTimer() { var s = 'a' - 1; }").wasOk());

    engine.setCallbackParameter (1, 0, 60);
    engine.setCallbackParameter (1, 1, 100);
    juce::Result r = juce::Result::fail ("before");
    EXPECT_EQ (engine.executeCallback (1, &r), juce::var (160));
    EXPECT_TRUE (r.wasOk());

    auto* onNoteOn = engine.getRootObject()->getSpecialData().callbacks[1].get();
    EXPECT_TRUE (onNoteOn->parameterValues[0].isVoid()) << "parameters are reset after the run";
    EXPECT_TRUE (onNoteOn->localProperties["x"].isVoid()) << "locals keep their names with void";

    EXPECT_EQ (onNoteOn->getDebugName(), "onNoteOn()");
    EXPECT_EQ (onNoteOn->getDebugValue(), "0.00%");
    ASSERT_EQ (onNoteOn->getNumChildElements(), 3);
    quor::DebugInformationBase::Ptr child (onNoteOn->getChildElement (2));
    EXPECT_EQ (child->getTextForName(), "%PARENT%.x");
    EXPECT_EQ (quor::DebugInformationBase::Ptr (onNoteOn->getChildElement (0))->getTextForName(), "%PARENT%.number");

    // An undefined callback leaves an earlier failure untouched.
    r = juce::Result::fail ("earlier");
    EXPECT_TRUE (engine.executeCallback (0, &r).isVoid());
    EXPECT_EQ (r.getErrorMessage(), "earlier");

    EXPECT_TRUE (engine.executeCallback (2, &r).isVoid());
    EXPECT_TRUE (r.getErrorMessage().startsWith ("onTimer() - Line 2, column ")) << r.getErrorMessage();
}

// A run on the audio thread that spends its budget ends where it stands without raising,
// whether the loop runs in the callback, in a function called from an expression or in a
// switch; nothing after the stop runs, and the report says where it stopped.
TEST (EngineCallbacks, AnAudioThreadRunStopsQuietlyWhereverItsLoopRuns)
{
    // The stopping loop's line (the text starts with "var done"); a loop inside a loop may stop at
    // either.
    struct Case { const char* what; const char* code; int line, otherLine; };
    const Case cases[] = {
        { "in the callback", "function onBlock() {\n  while (true) {}\n  done = 1;\n}", 3, 3 },
        { "in a called function", "function spin() {\n  while (true) { var a = 1; }\n}\nfunction onBlock() { var y = spin() + 1; done = 1; }", 3, 3 },
        { "in a switch", "function onBlock() {\n  switch (1) { case 1:\n    do { } while (true);\n  }\n  done = 1;\n}", 4, 4 },
        { "over an array", "var list = [1, 2, 3];\nfunction onBlock() { while (true) {\n for (x in list) { var b = x; } } done = 1; }", 3, 4 },
    };

    for (const auto& c : cases)
    {
        QuorJavascriptEngine engine;
        engine.registerCallbackName ("onInit", 0, 0.0);
        engine.registerCallbackName ("onBlock", 0, 0.0);
        const auto compiled = engine.execute (juce::String ("var done = 0;\n") + c.code);
        ASSERT_TRUE (compiled.wasOk()) << c.what << ": " << compiled.getErrorMessage();
        engine.setCallbackTimeout (0.02);

        QuorJavascriptEngine::AudioRunReport report;
        EXPECT_TRUE (engine.executeCallbackOnAudioThread (1, report).isVoid()) << c.what;
        EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::timedOut) << c.what;
        EXPECT_TRUE (report.line == c.line || report.line == c.otherLine) << c.what << ": line " << report.line;
        EXPECT_EQ ((int) engine.getRootObject()->getProperty ("done"), 0) << c.what << ": nothing after the stop ran";
    }
}

// A run on the audio thread that fails stops at the failing node, as a run elsewhere does when
// the error is thrown: the assignment, condition, call or return around the failure does not
// complete with a stand-in value. Each row fails in its first statement; the globals after the
// audio-thread run equal those after the same run elsewhere, or, where only the audio thread's
// prepared call depth fails (a recursion past it), those before the run. Nothing is allocated.
TEST (EngineCallbacks, AFailingAudioThreadRunCompletesNothingAroundTheFailure)
{
    const juce::String globals = "var res = -1;\nvar bad = 0;\nvar list = [1];\nvar obj = { \"x\": 1 };\n"
                                 "function sum(n) { if (n == 0) return 0; return n + sum(n - 1); }\n"
                                 "function mark(v) { bad++; return v; }\n"
                                 "function giveFailed() { return 5 + undefinedCall(); }\n"
                                 "inline function markInline(v) { bad++; return v; }\n"
                                 "inline function giveFailedInline() { return 5 + undefinedCall(); }\n";

    struct Case { const char* what; const char* body; bool failsOnlyOnTheAudioThread; };
    const Case cases[] = {
        { "an operand of an assignment", "res = 100 + undefinedCall();", false },
        { "a compound assignment", "res -= undefinedCall();", false },
        { "a postfix step of a failing element", "list[undefinedCall()]++;", false },
        { "an element store", "list[0] = 2 * undefinedCall();", false },
        { "an element store's index", "list[undefinedCall()] = 5;", false },
        { "a property store", "obj.x = 1 + undefinedCall();", false },
        { "an if condition", "if (undefinedCall() != 210) bad++;", false },
        { "a loop condition", "while (undefinedCall() != 1) { bad++; break; }", false },
        { "a conditional operator", "undefinedCall() == 0 ? bad++ : bad--;", false },
        { "a logical operator", "undefinedCall() != 0 || bad++;", false },
        { "a switch value", "switch (undefinedCall()) { case 0: bad++; }", false },
        { "a script function's argument", "mark(undefinedCall());", false },
        { "an inline function's argument", "markInline(undefinedCall());", false },
        { "a method's argument", "list.push(undefinedCall());", false },
        { "a script function's return value", "res = giveFailed();", false },
        { "an inline function's return value", "res = giveFailedInline();", false },
        { "a recursion past the prepared calls", "res = sum(20);", true },
        { "a recursion past the prepared calls in a condition", "if (sum(20) != 210) bad++;", true },
    };

    auto compile = [&] (QuorJavascriptEngine& engine, const char* body)
    {
        engine.registerCallbackName ("onInit", 0, 0.0);
        engine.registerCallbackName ("onBlock", 0, 0.0);
        return engine.execute (globals + "function onBlock()\n{\n" + body + "\n}\n");
    };

    auto stateOf = [] (QuorJavascriptEngine& engine)
    {
        juce::String state;

        for (auto* name : { "res", "bad", "list", "obj" })
            state << name << "=" << juce::JSON::toString (engine.getRootObject()->getProperty (name), true) << " ";

        return state;
    };

    for (const auto& c : cases)
    {
        QuorJavascriptEngine elsewhere, audio;
        ASSERT_TRUE (compile (elsewhere, c.body).wasOk()) << c.what;
        ASSERT_TRUE (compile (audio, c.body).wasOk()) << c.what;

        const auto before = stateOf (elsewhere);
        juce::Result r = juce::Result::ok();
        elsewhere.executeCallback (1, &r);
        EXPECT_EQ (r.wasOk(), c.failsOnlyOnTheAudioThread) << c.what << ": " << r.getErrorMessage();

        QuorJavascriptEngine::AudioRunReport report;
        int allocations = -1;

        {
            const quor::test::ScopedAllocationCounter counter;
            audio.executeCallbackOnAudioThread (1, report);
            allocations = counter.getNumAllocations();
        }

        EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::error) << c.what;
        EXPECT_EQ (allocations, 0) << c.what;
        EXPECT_EQ (stateOf (audio), c.failsOnlyOnTheAudioThread ? before : stateOf (elsewhere)) << c.what;
    }
}

TEST (EngineCallbacks, AnAudioThreadRunThatTimesOutAllocatesNothingAndErrorsAreReported)
{
    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    engine.registerCallbackName ("onBlock", 0, 0.0);
    engine.registerCallbackName ("onFail", 0, 0.0);
    ASSERT_TRUE (engine.execute ("function onBlock() { var i = 0; while (true) { i++; } }\n"
                                 "function onFail() {\n  var x = 1;\n  nothingHere();\n}").wasOk());
    engine.setCallbackTimeout (0.02);

    QuorJavascriptEngine::AudioRunReport warm, report;
    engine.executeCallbackOnAudioThread (1, warm);

    const quor::test::ScopedAllocationCounter counter;
    engine.executeCallbackOnAudioThread (1, report);
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::timedOut);
    EXPECT_EQ (report.line, 1);

    engine.executeCallbackOnAudioThread (2, report);
    EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::error);
    EXPECT_EQ (report.line, 4);
    EXPECT_GT (std::strlen (report.message), 0u);
}

/** One audio-thread run of a callback on the calling thread, with the allocations and frees
    it made there. */
struct CountedAudioRun
{
    QuorJavascriptEngine::AudioRunReport report;
    int allocations = -1, frees = -1;
};

CountedAudioRun runCountedOnAudioPath (QuorJavascriptEngine& engine, int callbackIndex)
{
    CountedAudioRun run;
    const quor::test::ScopedAllocationCounter counter;
    engine.executeCallbackOnAudioThread (callbackIndex, run.report);
    run.allocations = counter.getNumAllocations();
    run.frees = counter.getNumFrees();
    return run;
}

// An inline function keeps a record per thread for eight threads, and eight spares. A ninth
// thread, here an audio-thread run, takes over the idle record of a thread that ended: it must
// neither allocate nor free the values that thread left there (its last return value may hold
// the last reference to an object). They are freed later, on the message thread. Once the eight
// spares all wait for the message thread and every idle record holds an object, a new thread
// is refused with a clear error, allocating and freeing nothing; after a run on the message
// thread new threads are served again. Every way a run reaches the function's records: a call
// node in the script, and the function's own call node for calls through a value or from an
// Array method.
TEST (EngineCallbacks, AnAudioThreadRunOnANinthThreadFreesNothingThatThreadsBeforeItLeft)
{
    /** Counts where it is freed: on the thread that made it (the message thread) or elsewhere. */
    struct Probe : public juce::DynamicObject
    {
        Probe (std::atomic<int>& here, std::atomic<int>& elsewhere) : freedHere (here), freedElsewhere (elsewhere) {}
        ~Probe() override { (std::this_thread::get_id() == maker ? freedHere : freedElsewhere).fetch_add (1); }
        std::atomic<int>& freedHere;
        std::atomic<int>& freedElsewhere;
        const std::thread::id maker = std::this_thread::get_id();
    };

    struct Case { const char* what; const char* onBlockBody; };
    const Case cases[] = {
        { "a call node", "keep(0);" },
        { "a call through a value", "k(0);" },
        { "an Array method", "list.forEach(keep);" },
    };

    for (const auto& c : cases)
    {
        QuorJavascriptEngine engine;
        engine.registerCallbackName ("onInit", 0, 0.0);
        const int onBlock = engine.registerCallbackName ("onBlock", 0, 0.0);
        const int onIdle = engine.registerCallbackName ("onIdle", 0, 0.0);
        ASSERT_TRUE (engine.execute (juce::String ("inline function keep(x) { return x; }\n"
                                                   "function onIdle() { var nothing = 0; }\n"
                                                   "var k = keep;\n"
                                                   "var list = [0];\n"
                                                   "function onBlock() { ") + c.onBlockBody + " }").wasOk()) << c.what;

        const auto keep = juce::var (engine.getRootObject()->getSpecialData().getInlineFunction ("keep"));
        ASSERT_TRUE (keep.isObject());
        std::atomic<int> freedHere { 0 }, freedElsewhere { 0 };

        // A call from outside with an object that stays in the calling thread's record as
        // the last value returned.
        auto leaveProbe = [&] (juce::var probe)
        {
            juce::Result r = juce::Result::ok();
            engine.callExternalFunction (keep, juce::var::NativeFunctionArgs ({}, &probe, 1), &r);
            EXPECT_TRUE (r.wasOk()) << c.what << ": " << r.getErrorMessage();
        };

        // An object made here, on the message thread, left by a new thread.
        auto leaveProbeOnNewThread = [&]
        {
            juce::var probe (new Probe (freedHere, freedElsewhere));
            std::thread ([&] { leaveProbe (std::move (probe)); }).join();
        };

        // On a new thread: the callback on the audio path, counted; then, when asked, a probe
        // made here left in the record it took.
        auto runOnNewThread = [&] (int thread, bool thenLeaveProbe)
        {
            CountedAudioRun run;
            juce::var probe (thenLeaveProbe ? new Probe (freedHere, freedElsewhere) : nullptr);

            std::thread ([&]
            {
                run = runCountedOnAudioPath (engine, onBlock);

                if (thenLeaveProbe)
                    leaveProbe (std::move (probe));
            }).join();

            EXPECT_EQ (run.allocations, 0) << c.what << ", thread " << thread;
            EXPECT_EQ (run.frees, 0) << c.what << ", thread " << thread;
            EXPECT_EQ (freedElsewhere.load(), 0) << c.what << ", thread " << thread << " freed what a thread before it left";
            return run.report;
        };

        for (int t = 1; t <= 8; ++t)
            leaveProbeOnNewThread();

        // The ninth and tenth threads take over two records.
        for (int t = 9; t <= 10; ++t)
        {
            const auto report = runOnNewThread (t, true);
            EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << c.what << ", thread " << t << ": " << report.message;
        }

        // Six more fill the spares, and every record holds an object.
        for (int t = 11; t <= 16; ++t)
            leaveProbeOnNewThread();

        const auto refused = runOnNewThread (17, false);
        EXPECT_EQ (refused.kind, QuorJavascriptEngine::AudioRunReport::Kind::error) << c.what;
        EXPECT_NE (juce::String (refused.message).indexOf ("Too many threads"), -1) << c.what << ": " << refused.message;

        // A run on the message thread, of a callback that never calls the function, releases
        // the eight kept aside there, and new threads are served again.
        EXPECT_EQ (freedHere.load(), 0) << c.what;
        juce::Result r = juce::Result::ok();
        engine.executeCallback (onIdle, &r);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (freedHere.load(), 8) << c.what;

        const auto afterRelease = runOnNewThread (18, false);
        EXPECT_EQ (afterRelease.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << c.what << ": " << afterRelease.message;
    }
}

// An audio-only phase on a host's pool of threads: 24 distinct threads, one after the other,
// each runs the audio callback and nothing runs on the message thread meanwhile. The eight
// records, then the eight spares are used up by the sixteenth thread; every later thread reuses
// a record whose values are numbers in place. No thread allocates or frees, and every one is
// served. Every way a run reaches the function's records.
TEST (EngineCallbacks, AudioThreadRunsOnManyThreadsInTurnNeitherAllocateNorFree)
{
    struct Case { const char* what; const char* onBlockBody; };
    const Case cases[] = {
        { "a call node", "total = total + step(1);" },
        { "a call through a value", "total = total + s(1);" },
        { "an Array method", "list.forEach(step); total = total + 1;" },
    };

    constexpr int numThreads = 24;

    for (const auto& c : cases)
    {
        QuorJavascriptEngine engine;
        engine.registerCallbackName ("onInit", 0, 0.0);
        const int onBlock = engine.registerCallbackName ("onBlock", 0, 0.0);
        ASSERT_TRUE (engine.execute (juce::String ("inline function step(x) { local twice = x * 2; return twice / 2; }\n"
                                                   "var s = step;\n"
                                                   "var list = [1, 2];\n"
                                                   "var total = 0;\n"
                                                   "function onBlock() { ") + c.onBlockBody + " }").wasOk()) << c.what;

        for (int t = 1; t <= numThreads; ++t)
        {
            CountedAudioRun run;
            std::thread ([&] { run = runCountedOnAudioPath (engine, onBlock); }).join();

            EXPECT_EQ (run.report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << c.what << ", thread " << t << ": " << run.report.message;
            EXPECT_EQ (run.allocations, 0) << c.what << ", thread " << t;
            EXPECT_EQ (run.frees, 0) << c.what << ", thread " << t;
        }

        EXPECT_EQ ((int) engine.getRootObject()->getProperty ("total"), numThreads) << c.what << ": every thread's run completed";
    }
}

// The budget of an audio-thread run counts the thread's processor time: a run whose thread
// waits (as a loaded machine makes it wait) for longer than the budget is not stopped, while
// the same run from elsewhere is.
TEST (EngineCallbacks, AnAudioThreadRunsBudgetIsTheThreadsProcessorTime)
{
    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    engine.registerCallbackName ("onBlock", 0, 0.0);

    auto* waiter = new juce::DynamicObject();
    waiter->setMethod ("wait", [] (const juce::var::NativeFunctionArgs&) { juce::Thread::sleep (30); return juce::var(); });
    engine.registerNativeObject ("Waiter", waiter);

    ASSERT_TRUE (engine.execute ("var passes = 0;\nfunction onBlock() { for (i = 0; i < 4; i++) { Waiter.wait(); passes++; } }").wasOk());
    engine.setCallbackTimeout (0.05);

    QuorJavascriptEngine::AudioRunReport report;
    engine.executeCallbackOnAudioThread (1, report);
    EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << "120 ms waited, far less computed";
    EXPECT_EQ ((int) engine.getRootObject()->getProperty ("passes"), 4);

    juce::Result r = juce::Result::ok();
    engine.executeCallback (1, &r);
    EXPECT_TRUE (r.getErrorMessage().contains ("Execution timed out")) << r.getErrorMessage();
}

/** A script module stand-in that hands its engine to callback holders. */
struct EngineOwner : public quor::ProcessorWithScriptingContent
{
    quor::ScriptFunctionCaller* getCurrentScriptEngine() override { return engine.get(); }
    std::unique_ptr<QuorJavascriptEngine> engine = std::make_unique<QuorJavascriptEngine>();
};

TEST (EngineCallbacks, WeakCallbackHoldersCallScriptFunctions)
{
    EngineOwner owner;
    ASSERT_TRUE (owner.engine->execute ("var hits = 0; function cb(a) { hits += a; return hits; }"
                                        "inline function icb(a) { return a * 3; }").wasOk());

    auto* root = owner.engine->getRootObject();
    quor::WeakCallbackHolder holder (&owner, nullptr, root->getProperty ("cb"), 1);
    quor::WeakCallbackHolder inlineHolder (&owner, nullptr, juce::var (root->getSpecialData().getInlineFunction ("icb")), 1);

    const juce::var args[1] = { 4 };
    juce::var result;
    EXPECT_TRUE (holder.callSync (args, 1, &result).wasOk());
    EXPECT_EQ (result, juce::var (4));
    EXPECT_TRUE (inlineHolder.callSync (args, 1, &result).wasOk());
    EXPECT_EQ (result, juce::var (12));

    // A recompile replaces the engine: the holder empties itself on its next call.
    owner.engine = std::make_unique<QuorJavascriptEngine>();
    EXPECT_TRUE (holder.callSync (args, 1, &result).wasOk());
    EXPECT_FALSE (holder.isCallable());
}

} // namespace engine_run_and_root_tests

namespace engine_run_and_root_tests
{

TEST (EngineRuns, IncludedFilesAreListed)
{
    juce::TemporaryFile file (".js");
    ASSERT_TRUE (file.getFile().replaceWithText ("var fromFile = 3;\n"));

    QuorJavascriptEngine engine;
    EXPECT_EQ (engine.getNumIncludedFiles(), 0);
    ASSERT_TRUE (engine.execute ("include(\"" + file.getFile().getFullPathName() + "\");").wasOk());

    ASSERT_EQ (engine.getNumIncludedFiles(), 1);
    EXPECT_EQ (engine.getIncludedFile (0), file.getFile());
    EXPECT_TRUE (engine.getIncludedFileResult (0).wasOk());
    EXPECT_EQ (engine.getRootObject()->getProperty ("fromFile"), juce::var (3));
}

} // namespace engine_run_and_root_tests
