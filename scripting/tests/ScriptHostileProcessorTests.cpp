// Hostile interface scripts in the real script processor of a real main controller: each
// one ends in a located script error within its time-out, and afterwards the script
// thread pool still runs, the audio plays again and the host hears the controls' changes.
// Also: running out of memory inside a script, and how fast a slow script is stopped
// (abort, time-out, deleting its processor, closing the controller).

#include "ScriptProcessorTestSupport.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "scripting_base/engine/RootObject.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/ProcessCpuTime.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/StubAudioProcessor.h"

#include <pthread.h>
#include <sys/resource.h>
#include <ctime>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

/** Counts the values the host hears. */
struct HostValues : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { const juce::ScopedLock sl (lock); values.add (v); }
    void parameterGestureChanged (int, bool) override {}
    int count() { const juce::ScopedLock sl (lock); return values.size(); }
    float last() { const juce::ScopedLock sl (lock); return values.getLast(); }

    juce::CriticalSection lock;
    juce::Array<float> values;
};

/** An interface whose knob "Gain" is a host parameter, then the hostile text. */
juce::String interfaceWith (const juce::String& hostileText)
{
    juce::String s = "Content.makeFrontInterface(600, 400);\n"
                     "const var Gain = Content.addKnob(\"Gain\", 10, 10);\n"
                     "Gain.set(\"isPluginParameter\", true);\n";
    s << hostileText << "\n";
    s << "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
      << "function onTimer()\n{\n\t\n}\nfunction onControl(number, value)\n{\n\t\n}\n";
    return s;
}

void setCompileTimeout (MainController& mc, double seconds)
{
    mc.getScriptCompileBroadcaster().setSettingsSource ([seconds] (const juce::Identifier& id)
    {
        return id == juce::Identifier ("CompileTimeout") ? juce::var (seconds) : juce::var();
    });
}

/** Lowers the process's address-space limit to what it uses now plus the headroom, for
    the life of the object. */
struct ScopedAddressSpaceLimit
{
    explicit ScopedAddressSpaceLimit (size_t headroomBytes)
    {
        getrlimit (RLIMIT_AS, &previous);
        const auto current = quor::test::currentAddressSpace();
        rlimit lowered = previous;
        lowered.rlim_cur = (rlim_t) (current + headroomBytes);
        active = current > 0 && setrlimit (RLIMIT_AS, &lowered) == 0;
    }

    ~ScopedAddressSpaceLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &previous);
    }

    rlimit previous {};
    bool active = false;
};

//==============================================================================
TEST (ScriptHostileProcessor, EachHostileLineEndsInAScriptErrorAndTheEngineGoesOn)
{
    // The time-out is the compile time-out of the case (doubling a string to the limit
    // copies half a gigabyte and the link chain makes 2,000 knobs first: each takes seconds
    // on a loaded machine). Every budget is of uninstrumented work: a sanitizer build
    // multiplies it by its factor, so a refusal that comes in time is not cut short by the
    // time-out there.
    static constexpr double factor = quor::test::sanitizerTimeFactor;
    struct Case { const char* name; juce::String text; const char* message; double timeoutSeconds = 2.0 * factor; };

    juce::String linkChain = "var knobs = [];\nfor (i = 0; i < 2000; i++) {\n"
                             "  knobs.push(Content.addKnob(\"K\" + i, 0, 0));\n"
                             "  if (i > 0) knobs[i].set(\"linkedTo\", \"K\" + (i - 1));\n}";

    const Case cases[] = {
        { "reserve", "var a = []; a.reserve(1300000000); a[0] = 1;", "Array size out of range: 1300000000" },
        { "deep JSON", "var s = '['; for (i = 0; i < 20; i++) s += s; var v = s.parseAsJSON();", "Script nesting too deep" },
        // The regex's budget counts steps, which a sanitizer makes slower.
        { "catastrophic regex", "var m = Engine.matchesRegex('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', '(a|a)*b');",
          "Regular expression too complex" },
        { "link chain", linkChain, "too long", 30.0 * factor }, // 2,000 knobs made before the chain is refused
        { "string doubling", "var s = 'x'; while (true) s += s;", "String too long", 30.0 * factor },
        { "slow loop", "var a = []; for (i = 0; i < 200000; i++) a.push((i * 7919) % 1000003);\nwhile (true) a.sort();",
          "Execution timed out" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        MainController mc;
        setCompileTimeout (mc, c.timeoutSeconds);
        AudioHarness audio (mc);
        InterfaceProcessor p (&mc);
        ASSERT_TRUE (p.parseSnippetsFromString (interfaceWith ("")));
        ASSERT_TRUE (compileAndWait (p).r.wasOk());

        quor::test::StubAudioProcessor plugin;
        addParametersForContent (plugin, p);
        ASSERT_EQ (plugin.getParameters().size(), 1);
        HostValues host;
        plugin.getParameters()[0]->addListener (&host);

        // The hostile compile: a located error, within the time-out. The work is counted in
        // processor time (the script thread's and this one's): a loaded machine only adds
        // time spent waiting for a processor, while a refusal that runs on does not stop.
        ASSERT_TRUE (p.parseSnippetsFromString (interfaceWith (c.text)));
        const auto scriptThread = (pthread_t) mc.getJavascriptThreadPool().getThreadId();
        const auto scriptThreadStart = quor::test::threadSecondsOf (scriptThread);
        ASSERT_GE (scriptThreadStart, 0.0);
        JavascriptProcessor::SnippetResult r;
        const auto callerSeconds = quor::test::threadSecondsFor ([&] { r = compileAndWait (p, 60000); });
        const auto seconds = quor::test::threadSecondsOf (scriptThread) - scriptThreadStart + callerSeconds;

        EXPECT_TRUE (r.r.failed());
        EXPECT_TRUE (r.r.getErrorMessage().startsWith ("Line ")) << r.r.getErrorMessage();
        EXPECT_TRUE (r.r.getErrorMessage().contains (c.message)) << r.r.getErrorMessage();
        EXPECT_LT (seconds, c.timeoutSeconds * 1.1 + 0.5) << "processor seconds of the compile";

        // The pool runs the next compilation, the audio comes back, and a script change
        // reaches the host.
        ASSERT_TRUE (p.parseSnippetsFromString (interfaceWith ("")));
        const auto again = compileAndWait (p);
        EXPECT_TRUE (again.r.wasOk()) << again.r.getErrorMessage();
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return audio.lastSample.load() == 1.0f; }, 5000)) << "the audio stays muted";
        EXPECT_EQ (mc.getKillStateHandler().getNumPendingTickets(), 0);

        const auto heard = host.count();
        runOnScriptThreadOf (p, mc, "Gain.setValue(0.75); Gain.changed();");
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return host.count() > heard; }, 5000)) << "the host hears nothing";

        if (host.count() > heard)
        {
            EXPECT_FLOAT_EQ (host.last(), 0.75f);
        }

        plugin.getParameters()[0]->removeListener (&host);
    }
}

// A script that runs out of memory gets a located "out of memory" error; the job it ran
// in releases the audio, and the pool goes on with the next processor's compilation.
TEST (ScriptHostileProcessor, RunningOutOfMemoryIsAScriptError)
{
    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "the address space cannot be limited in this build";

    MainController mc;
    AudioHarness audio (mc);
    TestScriptProcessor hungry (&mc, "Hungry");
    TestScriptProcessor next (&mc, "Next");
    hungry.setScript (makeScript ("var s = 'x';\nwhile (true) s += s;\n"));
    next.setScript (makeScript ("Test.hit(\"next\");\n"));

    auto hungryDone = std::make_shared<std::atomic<bool>> (false);
    auto nextDone = std::make_shared<std::atomic<bool>> (false);
    auto hungryResult = std::make_shared<JavascriptProcessor::SnippetResult>();
    auto nextResult = std::make_shared<JavascriptProcessor::SnippetResult>();

    {
        // 160 MB: the 64 MB text is doubled into 128 MB more, which fails before the
        // string limit is reached.
        ScopedAddressSpaceLimit limit (160u * 1024 * 1024);
        ASSERT_TRUE (limit.active);

        hungry.compileScript ([=] (const JavascriptProcessor::SnippetResult& r) { *hungryResult = r; hungryDone->store (true); });
        next.compileScript ([=] (const JavascriptProcessor::SnippetResult& r) { *nextResult = r; nextDone->store (true); });
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return hungryDone->load() && nextDone->load(); }, 30000)) << "no compile result";
    }

    EXPECT_TRUE (hungryResult->r.failed());
    const auto message = hungryResult->r.getErrorMessage();
    EXPECT_TRUE (message.startsWith ("Line 2, column ") && message.endsWith (": out of memory ")) << message;
    EXPECT_TRUE (nextResult->r.wasOk()) << nextResult->r.getErrorMessage();
    EXPECT_EQ (next.getHits().size(), 1);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return audio.lastSample.load() == 1.0f; }, 5000)) << "the audio stays muted";
    EXPECT_EQ (mc.getKillStateHandler().getNumPendingTickets(), 0);

    // The pool's thread is alive: the hungry processor compiles a good script.
    hungry.setScript (makeScript ("Test.hit(\"recovered\");\n"));
    EXPECT_TRUE (compileAndWait (hungry).r.wasOk());
}

// The engine's entry points the message thread and the audio thread use (outside calls,
// callbacks, control callbacks) report running out of memory as a failed result.
TEST (ScriptHostileProcessor, EveryEntryPointReportsOutOfMemory)
{
    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "the address space cannot be limited in this build";

    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    engine.registerCallbackName ("onNoteOn", 0, 0.0);
    engine.maximumExecutionTime = 30.0;
    ASSERT_TRUE (engine.execute ("function grow() { var s = 'x'; while (true) s += s; }\n"
                                 "inline function growInline(a) { local s = 'x'; while (true) s += s; }\n"
                                 "function onNoteOn() { grow(); }").wasOk());

    ScopedAddressSpaceLimit limit (160u * 1024 * 1024);
    ASSERT_TRUE (limit.active);

    juce::Result r = juce::Result::ok();
    engine.callExternalFunction (engine.getRootObject()->getProperty ("grow"), juce::var::NativeFunctionArgs ({}, nullptr, 0), &r);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Line 1, column ") && r.getErrorMessage().endsWith (": out of memory "))
        << r.getErrorMessage();

    engine.executeCallback (1, &r);
    EXPECT_TRUE (r.getErrorMessage().endsWith ("out of memory ")) << r.getErrorMessage();

    const juce::var argument (1);
    engine.callInlineFunction (engine.getRootObject()->evaluate ("growInline"), &argument, &r);
    EXPECT_TRUE (r.getErrorMessage().endsWith ("out of memory ")) << r.getErrorMessage();

    EXPECT_EQ (engine.execute ("var t = 'y'; while (true) t += t;").getErrorMessage(), "out of memory");
}

//==============================================================================
// A loop whose body is one slow built-in (a sort of a few hundred thousand elements).
const char* slowLoop = "Test.hit(\"begin\");\n"
                       "var a = []; for (i = 0; i < 700000; i++) a.push((i * 7919) % 1000003);\n"
                       "Test.hit(\"body\"); a.reverse(); a.sort(); Test.hit(\"body\");\n"
                       "Test.hit(\"started\");\nwhile (true) { a.reverse(); a.sort(); }\n";

/** Waits on this thread (not the message thread) until the pool has no running task;
    gives the time it saw that, or 0 after the deadline. */
double whenThePoolIsIdle (JavascriptThreadPool& pool, double deadlineMs = 30000.0)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (pool.isBusy())
    {
        if (millisecondsSince (start) > deadlineMs)
            return 0.0;

        juce::Thread::yield();
    }

    return juce::Time::getMillisecondCounterHiRes();
}

TEST (ScriptHostileProcessor, ASlowLoopStopsQuicklyOnAbortAndOnTime)
{
    MainController mc;
    setCompileTimeout (mc, 2.0);
    AudioHarness audio (mc);
    TestScriptProcessor p (&mc);
    p.setScript (makeScript (slowLoop));
    auto& pool = mc.getJavascriptThreadPool();

    // Time-out: the run takes the 2 s it may take, within 10 % (measured on an engine of
    // its own: the compile job's failure handling afterwards is not the script's time). The
    // upper bound counts this thread's processor time: work past the deadline is the engine's
    // fault, while a loaded machine can only add time spent waiting for a processor.
    {
        const auto threadCpuMs = []
        {
            timespec t {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            return (double) t.tv_sec * 1000.0 + 1.0e-6 * (double) t.tv_nsec;
        };

        QuorJavascriptEngine engine;
        engine.maximumExecutionTime = 2.0;
        engine.registerNativeObject ("Test", juce::var (new juce::DynamicObject()));
        auto* test = engine.getRootObject()->getProperty ("Test").getDynamicObject();
        test->setMethod ("hit", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuMs();
        const auto r = engine.execute (slowLoop);
        const auto runMs = millisecondsSince (start);
        const auto cpuMs = threadCpuMs() - cpuStart;

        EXPECT_EQ (r.getErrorMessage(), "Execution timed out");
        EXPECT_GE (runMs, 1990.0);
        EXPECT_LT (cpuMs, 2200.0) << "the run took " << runMs << " ms";
    }

    // Abort: the run ends within 100 ms of the request (of uninstrumented work), however slow
    // the loop's body.
    setCompileTimeout (mc, 60.0);
    p.clearHits();
    auto done = std::make_shared<std::atomic<bool>> (false);
    p.compileScript ([done] (const JavascriptProcessor::SnippetResult& result)
    {
        EXPECT_TRUE (result.r.getErrorMessage().endsWith ("Execution timed out ")) << result.r.getErrorMessage();
        done->store (true);
    });

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! p.getHitsNamed ("started").isEmpty(); }, 30000));
    ASSERT_TRUE (pool.isBusy());

    const auto bodies = p.getHitsNamed ("body");
    ASSERT_EQ (bodies.size(), 2);
    const auto bodyMs = bodies[1].timeMs - bodies[0].timeMs;
    std::printf ("one pass of the loop's body takes %.0f ms\n", bodyMs);

    // The script thread's own processor time after the abort is the work it did before it
    // noticed (a loaded machine may keep the thread waiting for a processor on top of that).
    clockid_t poolClock {};
    ASSERT_EQ (pthread_getcpuclockid ((pthread_t) pool.getThreadId(), &poolClock), 0);

    auto poolCpuMs = [poolClock]
    {
        timespec t {};
        clock_gettime (poolClock, &t);
        return (double) t.tv_sec * 1000.0 + 1.0e-6 * (double) t.tv_nsec;
    };

    const auto abortAt = juce::Time::getMillisecondCounterHiRes();
    const auto cpuAtAbort = poolCpuMs();
    p.abortRunningScript();
    const auto stoppedAt = whenThePoolIsIdle (pool);
    const auto cpuAfterAbort = poolCpuMs() - cpuAtAbort;

    // The stop is bounded in the script thread's processor time above; the wall-clock time
    // (which a loaded machine stretches) is only printed.
    EXPECT_GT (stoppedAt, 0.0);
    EXPECT_LT (cpuAfterAbort, 100.0 * quor::test::sanitizerTimeFactor) << "with a loop body of " << bodyMs << " ms";
    std::printf ("stopped %.1f ms after the abort (%.1f ms of the script thread's processor time)\n", stoppedAt - abortAt, cpuAfterAbort);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return done->load(); }, 10000));
}

TEST (ScriptHostileProcessor, DeletingTheProcessorOrClosingStopsASlowScriptAtOnce)
{
    for (const bool closeController : { false, true })
    {
        SCOPED_TRACE (closeController ? "closing the controller" : "deleting the processor");
        auto mc = std::make_unique<MainController>();
        setCompileTimeout (*mc, 60.0);
        auto audio = std::make_unique<AudioHarness> (*mc);
        auto p = std::make_unique<TestScriptProcessor> (mc.get());
        p->setScript (makeScript (slowLoop));
        p->compileScript();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! p->getHitsNamed ("started").isEmpty(); }, 30000));

        // Counted in the whole process's processor time: a script that ran on while the
        // deletion waited would spend it, while waiting for a processor on a loaded machine
        // does not.
        const auto start = quor::test::processSeconds (getpid());
        ASSERT_GE (start, 0.0);

        if (closeController)
        {
            audio->stop();
            mc->getJavascriptThreadPool().cancelAllJobs();
            p.reset();
            audio.reset();
            mc.reset();
        }
        else
        {
            p.reset();
        }

        EXPECT_LT (quor::test::processSeconds (getpid()) - start, 1.0 * quor::test::sanitizerTimeFactor) << "processor seconds of the stop";
    }
}

} // namespace
