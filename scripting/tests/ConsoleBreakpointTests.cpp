// Console.stop: the breakpoint pauses the scripting, loading and (where this program owns the
// audio callback) audio threads through the script thread pool, posts a rebuild of the debug
// information, and ends on a resume, a recompile or the engine's kill; the message thread, an
// unregistered thread and a host's audio callback never pause.

#include "MidiScriptTestSupport.h"
#include "ScriptModuleTestSupport.h"
#include "ScriptObjectFixture.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HangGuard.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting_base/debug/ApiProviderBase.h"

#include <optional>
#include <thread>

namespace quor::script_processor_test
{
namespace
{

/** Stands for a watch table: counts the rebuilds of the processor's debug entries. */
struct RebuildCounter : public ApiProviderBase::ApiComponentBase
{
    // The holder passed in is the processor whose rebuilds are to be counted; a viewer is made
    // after its script, so each test counts from zero.
    explicit RebuildCounter (ApiProviderBase::Holder* h) : ApiComponentBase (h) {}
    void providerRebuilt() override { ++numRebuilt; }
    int numRebuilt = 0;
};

// Scans the engine's debug entries in index order for an exact name match. Null entries are
// skipped, and an empty list gives false.
bool hasEntryNamed (QuorJavascriptEngine& engine, const juce::String& name)
{
    for (int i = 0; i < engine.getEntryCount(); ++i)
        if (auto e = engine.getEntry (i); e != nullptr && e->getTextForName() == name)
            return true;

    return false;
}

// The script stops itself in the middle of a run whose budget is 0.2 s. The test then holds the
// pause for more than 600 ms, three times the budget, before it resumes, so a run that counted the
// pause would come back with an error in result.
TEST_F (ScriptObjectFixture, StopPausesTheScriptingThreadWithoutADebuggerAndThePauseIsNotTimedOut)
{
    auto& pool = mc.getJavascriptThreadPool();
    RebuildCounter viewer (&p);
    // Resumes the pool should the test hang, which frees the scripting thread. The last check
    // requires that this did not happen; otherwise a pause ended by the guard would look like one
    // ended by the test.
    const test::HangGuard guard ([&pool] { pool.resume(); });

    // Shared ownership lets the job keep its own references, so an ASSERT that leaves the test
    // early does not leave the job writing to dead locals.
    auto done = std::make_shared<std::atomic<bool>> (false);
    auto result = std::make_shared<juce::Result> (juce::Result::ok());

    pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p, [done, result] (JavascriptProcessor* jp)
    {
        // A budget far below the pause: without the pause moved out of it the run times out.
        jp->getScriptEngine()->maximumExecutionTime = 0.2;
        *result = jp->getScriptEngine()->execute ("var declaredBeforeTheStop = 1;\n"
                                                  "var s = !Console.stop(true);\n"
                                                  "var after = 2;", false);
        // Stored after *result is written. The test reads result only once it has seen this flag,
        // so the two threads do not touch it at the same time.
        done->store (true);
        return *result;
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs)) << "the scripting thread never paused";
    // An unsigned millisecond count: the subtraction below stays right even if the counter wraps
    // during the pause.
    const auto pausedAt = juce::Time::getMillisecondCounter();

    EXPECT_TRUE (test::pumpUntil ([&] { return viewer.numRebuilt > 0; }, test::hangTimeoutMs)) << "no rebuild was posted";
    EXPECT_TRUE (hasEntryNamed (*p.getScriptEngine(), "declaredBeforeTheStop")) << "the rebuild lists what the script made before the stop";

    // A snapshot to compare against: with 40 blocks here, the wait below ends at 51. Progress
    // across several blocks shows that the audio thread is not held up by the paused scripting
    // thread.
    const auto blocks = audio.blocks.load();
    EXPECT_TRUE (test::pumpUntil ([&] { return audio.blocks.load() > blocks + 10; }, test::hangTimeoutMs)) << "the audio goes on";

    // The pause outlasts the run's budget before it is resumed.
    EXPECT_TRUE (test::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - pausedAt > 600; }, test::hangTimeoutMs));
    EXPECT_FALSE (done->load()) << "the pause ended by itself";

    // Nothing before this line releases the thread, so done turning true from here on is the work
    // of the resume.
    pool.resume();
    ASSERT_TRUE (test::pumpUntil ([done] { return done->load(); }, test::hangTimeoutMs));
    EXPECT_TRUE (result->wasOk()) << "the pause counted towards the time-out: " << result->getErrorMessage();
    EXPECT_FALSE (pool.isSleeping());
    EXPECT_FALSE (guard.hasFired());
}

//==============================================================================
enum class Caller { scripting, loading, audioInStudio, audioInHost, message, unregistered };
// What the test does to a paused thread; each of the three has to bring the call back without help
// from the guard.
enum class Ending { resume, recompile, engineKill };

// One row of the table: who calls, how the pause is to end, and whether there is a pause at all.
struct BreakpointCase
{
    const char* name;
    Caller caller;
    Ending ending;
    // When false, the test moves on to the next row before it looks at ending, so the ending in
    // such a row has no effect.
    bool pauses;
};

/** Calls Console.stop(true) on the case's thread; `returned` is set once the call is back. */
class StopCaller
{
public:
    // Starts the call as part of construction. In the message case the call runs right here, on
    // the thread that makes the object, so returned is already set when the constructor ends; in
    // the other cases it runs elsewhere and the caller has to poll hasReturned().
    StopCaller (InterfaceScript& s, Caller c) : script (s), caller (c)
    {
        auto& pool = script.mc.getJavascriptThreadPool();
        // Set before any thread or job is started, so the call cannot run under the old setting.
        // It is true for the studio case alone; the host case differs from it in nothing else.
        pool.setAudioThreadMayPause (caller == Caller::audioInStudio);

        switch (caller)
        {
            case Caller::scripting:
                // The job takes a copy of the shared pointer rather than this, so the flag stays
                // valid for it even after the StopCaller is gone.
                pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, &script.p, [r = returned] (JavascriptProcessor* jp)
                {
                    const auto result = jp->getScriptEngine()->execute ("var s = !Console.stop(true);", false);
                    // Stored whatever the result was: a run cut short by a recompile or a kill
                    // counts as returned too.
                    r->store (true);
                    return result;
                });
                break;

            case Caller::loading:
                // The function runs on the loading thread once the audio is silent.
                pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, &script.p, [] (JavascriptProcessor* jp)
                {
                    // The function passed here runs apart from this job, so the job's own end says
                    // nothing about the pause. The script records a hit after the stop instead,
                    // and the returned flag stays false in this case.
                    return jp->getScriptEngine()->execute ("var k = Threads.killVoicesAndCall(function() {"
                                                           " var s = !Console.stop(true); Test.hit(\"returned\", 0); });", false);
                });
                break;

            case Caller::audioInStudio:
            case Caller::audioInHost:
            case Caller::unregistered:
                // The lambda uses this, so the object must outlive the thread; the destructor's
                // join sees to that.
                thread = std::thread ([this]
                {
                    // Registration is done on the new thread itself, ahead of the stop. Leaving it
                    // out is all that sets the unregistered case apart from the audio ones.
                    if (caller != Caller::unregistered)
                        script.mc.getKillStateHandler().addAudioThreadId();

                    ScriptingApi::Console console (&script.p);
                    console.stop (true);
                    returned->store (true);
                });
                break;

            case Caller::message:
            {
                // A pause here would block the very thread that pumps messages and resumes the
                // pool. The test's guard is therefore made before this object.
                ScriptingApi::Console console (&script.p);
                console.stop (true);
                returned->store (true);
                break;
            }
        }
    }

    ~StopCaller()
    {
        // Destroying a std::thread that is still joinable ends the program. The check covers the
        // scripting, loading and message cases, which start no thread. The join waits until the
        // stop has returned.
        if (thread.joinable())
            thread.join();
    }

    bool hasReturned() const
    {
        // The loading case is judged by the hit its script records, the others by the flag set
        // after the call.
        return caller == Caller::loading ? ! script.p.hitsNamed ("returned").isEmpty() : returned->load();
    }

private:
    InterfaceScript& script;
    const Caller caller;
    // Has its initial value before the constructor body runs, so every job or thread started there
    // finds a valid flag.
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>> (false);
    std::thread thread;
};

// Each row checks the same sequence: the pause starts, the rebuild arrives while it lasts, the
// call is still out, and only then is the ending applied. Rows without a pause check the opposite:
// the call returns, with no sleep and no rebuild.
TEST (ConsoleBreakpoint, EveryThreadPausesOrNotAndEveryEndingReleasesIt)
{
    const BreakpointCase cases[] = {
        { "scripting, resumed", Caller::scripting, Ending::resume, true },
        { "scripting, recompiled", Caller::scripting, Ending::recompile, true },
        { "scripting, engine killed", Caller::scripting, Ending::engineKill, true },
        { "loading, resumed", Caller::loading, Ending::resume, true },
        { "loading, recompiled", Caller::loading, Ending::recompile, true },
        { "loading, engine killed", Caller::loading, Ending::engineKill, true },
        { "audio in the studio, resumed", Caller::audioInStudio, Ending::resume, true },
        { "audio in the studio, recompiled", Caller::audioInStudio, Ending::recompile, true },
        { "audio in the studio, engine killed", Caller::audioInStudio, Ending::engineKill, true },
        { "audio in a host", Caller::audioInHost, Ending::resume, false },
        { "message thread", Caller::message, Ending::resume, false },
        { "unregistered thread", Caller::unregistered, Ending::resume, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each row, so that an engine killed or a pool setting changed in one row
        // does not carry over to the next.
        InterfaceScript script ("const var x = 0;\n");
        auto& pool = script.mc.getJavascriptThreadPool();
        RebuildCounter viewer (&script.p);

        // Should a pause not end as it must, the guard ends it so that the test fails, not hangs.
        const test::HangGuard guard ([&pool] { pool.setAllowSleep (false); pool.resume(); });
        // Declared after the guard and so destroyed before it: if the test leaves early, the join
        // in the destructor can still count on the guard to end a pause.
        StopCaller stop (script, c.caller);

        if (! c.pauses)
        {
            EXPECT_TRUE (test::pumpUntil ([&] { return stop.hasReturned(); }, test::hangTimeoutMs));
            EXPECT_FALSE (pool.isSleeping());
            EXPECT_EQ (viewer.numRebuilt, 0) << "a refused breakpoint posts no rebuild";
            EXPECT_FALSE (guard.hasFired());
            continue;
        }

        ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs)) << "the thread never paused";
        // Awaited before the ending is applied, so that nothing a recompile or shutdown does can
        // be mistaken for the rebuild the breakpoint posted.
        EXPECT_TRUE (test::pumpUntil ([&] { return viewer.numRebuilt > 0; }, test::hangTimeoutMs)) << "no rebuild was posted";
        EXPECT_FALSE (stop.hasReturned());

        // Applied from the test's thread while the other one is paused.
        switch (c.ending)
        {
            case Ending::resume:     pool.resume(); break;
            case Ending::recompile:  script.p.compileScript(); break;
            case Ending::engineKill: script.mc.getKillStateHandler().requestShutdown(); break;
        }

        EXPECT_TRUE (test::pumpUntil ([&] { return stop.hasReturned(); }, test::hangTimeoutMs)) << "the pause did not end";
        // The call's return and the pool's sleep state are waited for separately, as one may be
        // seen to change before the other.
        EXPECT_TRUE (test::pumpUntil ([&] { return ! pool.isSleeping(); }, test::hangTimeoutMs));
        EXPECT_FALSE (guard.hasFired()) << "only the guard ended the pause";
    }
}


//==============================================================================
// The breakpoint inside the audio callbacks of each processor kind, armed by a global the test
// switches off while the thread is paused (so that a recompile's own callbacks run through).
struct AudioCallbackRig
{
    // Rigs are owned and deleted through a pointer to this base, which needs the virtual
    // destructor.
    virtual ~AudioCallbackRig() = default;
    virtual MainController& controller() = 0;
    virtual JavascriptProcessor& processor() = 0;

    /** One block on the audio thread; the callback with the breakpoint runs inside it. */
    virtual void runBlock() = 0;
};

// The dialect drops statements that begin with "Console."; an operator keeps the call.
constexpr const char* armedStop = "if (! Console.stop(Globals.armed)) {}";

struct MidiCallbackRig : public AudioCallbackRig
{
    // The timer flag picks both the script and its host: the timer script sits in the root chain
    // and starts a 5 ms timer, the note script sits in a sine synth. Either way the stop depends
    // on Globals.armed, which the test sets only after the rig is built.
    explicit MidiCallbackRig (bool timer)
        : isTimer (timer),
          f (midi_script_test::makeActionScript (timer ? juce::String ("timerAction = function() { ") + armedStop + " };\nSynth.startTimer(0.005);"
                                                       : juce::String ("noteOnAction = function() { ") + armedStop + " };"),
             timer ? midi_script_test::Host::rootChain : midi_script_test::Host::sineSynth)
    {
    }

    MainController& controller() override { return f.mc; }
    JavascriptProcessor& processor() override { return *f.script; }

    void runBlock() override
    {
        // The two callbacks need different drivers: the timer script runs as part of the engine's
        // blocks, whereas the note script is handed a note-on directly.
        if (isTimer)
            f.renderEngineBlocks (8); // 93 ms: the 5 ms timer fires in the first block
        else
            f.render ({ midi_script_test::MidiScriptFixture::noteOn (60, 0) });
    }

    const bool isTimer;
    midi_script_test::MidiScriptFixture f;
};

// Rig for modules whose breakpoint is in processBlock. The constructor arguments after the
// controller are forwarded, so an effect can be made from a name and a modulator from a name and a
// mode.
template <class Module>
struct ModuleCallbackRig : public AudioCallbackRig
{
    template <typename... Args>
    explicit ModuleCallbackRig (Args... args) : module (std::make_unique<script_module_test::WithTestNodes<Module>> (&mc, args...))
    {
        module->prepareToPlay (44100.0, midi_script_test::MidiScriptFixture::blockSize);
        // EXPECT, because googletest's ASSERT macros cannot be used in a constructor. A failed
        // compile is reported and the test then carries on with the rig.
        EXPECT_TRUE (script_module_test::compileModule (*module, { { "processBlock", armedStop } }).r.wasOk());
    }

    ~ModuleCallbackRig() override
    {
        // The runner goes before the module that its work refers to, while the controller and the
        // waiter still exist.
        audio.reset();
        module.reset();
    }

    MainController& controller() override { return mc; }
    JavascriptProcessor& processor() override { return *module; }

    void runBlock() override
    {
        // Chosen at compile time: the branch not taken is discarded for that Module, so each
        // module type needs only the call made in its own branch.
        if constexpr (std::is_same_v<Module, JavascriptMasterEffect>)
        {
            juce::AudioBuffer<float> b (2, midi_script_test::MidiScriptFixture::blockSize);
            // A new AudioBuffer's samples are uninitialised; clearing gives the effect defined
            // input, silence.
            b.clear();
            // The lambda refers to the local buffer, so this relies on run() coming back only
            // after the work is done. The same holds for the modulator's vectors.
            audio->run ([&] { module->processWholeBuffer (b); });
        }
        else
        {
            // Both buffers hold exactly the 64 samples asked for from offset 0; change the sizes
            // and the count together.
            std::vector<float> values (64, 1.0f), scratch (64, 0.0f);
            audio->run ([&] { module->render (values.data(), scratch.data(), 0, 64); });
        }
    }

    // Declared first because the module's initialiser takes its address, and members are
    // initialised in order of declaration.
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    std::unique_ptr<script_module_test::WithTestNodes<Module>> module;
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

enum class Kind { noteOn, timer, effect, modulator };

// A new Kind needs a case here: the fallback is a null pointer, and the test uses the rig without
// checking for one.
std::unique_ptr<AudioCallbackRig> makeRig (Kind kind)
{
    switch (kind)
    {
        case Kind::noteOn:    return std::make_unique<MidiCallbackRig> (false);
        case Kind::timer:     return std::make_unique<MidiCallbackRig> (true);
        case Kind::effect:    return std::make_unique<ModuleCallbackRig<JavascriptMasterEffect>> ("fx");
        case Kind::modulator: return std::make_unique<ModuleCallbackRig<JavascriptTimeVariantModulator>> ("tv", Modulation::GainMode);
    }

    return {};
}

enum class AudioEnding { resume, recompile, engineKill, engineKillThenRecompile };

// Each of the four kinds gets one host run and four studio runs, 20 rigs in all, so no run sees
// the settings or the killed engine of another.
TEST (ConsoleBreakpoint, EveryAudioCallbackPausesOnlyInTheStudioAndEveryEndingReleasesIt)
{
    const std::pair<Kind, const char*> kinds[] = {
        { Kind::noteOn, "a MIDI processor's onNoteOn" },
        { Kind::timer, "a MIDI processor's onTimer in the engine blocks" },
        { Kind::effect, "a script effect's processBlock" },
        { Kind::modulator, "a script modulator's processBlock" },
    };

    const std::pair<AudioEnding, const char*> endings[] = {
        { AudioEnding::resume, "resumed" },
        { AudioEnding::recompile, "recompiled" },
        { AudioEnding::engineKill, "engine killed" },
        { AudioEnding::engineKillThenRecompile, "engine killed, then recompiled" },
    };

    for (const auto& [kind, what] : kinds)
    {
        // In a host: the callback goes on at once.
        {
            SCOPED_TRACE (juce::String (what) + ", in a host");
            // This run leaves the pool's setting for audio pauses as the controller made it; only
            // the studio runs switch it on.
            auto rig = makeRig (kind);
            auto& pool = rig->controller().getJavascriptThreadPool();
            rig->controller().getGlobalVariableObject()->setProperty ("armed", true);
            const test::HangGuard guard ([&pool] { pool.setAllowSleep (false); pool.resume(); });

            // Run on the test's own thread: if the callback paused, this line would block until
            // the guard ended it, and hasFired() would show that.
            rig->runBlock();
            EXPECT_FALSE (pool.isSleeping());
            EXPECT_FALSE (guard.hasFired()) << "the host's audio callback paused";
        }

        for (const auto& [ending, how] : endings)
        {
            SCOPED_TRACE (juce::String (what) + ", in the studio, " + how);
            auto rig = makeRig (kind);
            auto& mc = rig->controller();
            auto& pool = mc.getJavascriptThreadPool();
            pool.setAudioThreadMayPause (true);
            mc.getGlobalVariableObject()->setProperty ("armed", true);

            // A compilation made at once (the engine not running) leaves pauses off until the
            // worker's next pass.
            ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleepAllowed(); }, test::hangTimeoutMs));
            const test::HangGuard guard ([&pool] { pool.setAllowSleep (false); pool.resume(); });

            std::atomic<bool> blockDone { false };
            // Needs its own thread, since runBlock() does not come back during the pause while
            // this thread has to pump messages and apply the ending.
            std::thread block ([&] { rig->runBlock(); blockDone = true; });

            // From here until the join the checks are EXPECT, not ASSERT: an early return would
            // destroy a joinable std::thread and end the program.
            const bool paused = test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs);
            EXPECT_TRUE (paused) << "the audio thread never paused";
            // Makes sure it is the audio thread that sleeps, not some other thread that happened
            // to hit a breakpoint.
            EXPECT_EQ (pool.getPausedThreadKind(), (int) KillStateHandler::AudioThread);
            EXPECT_FALSE (blockDone.load());

            // The paused thread reads the global only after the pause.
            mc.getGlobalVariableObject()->setProperty ("armed", false);

            switch (ending)
            {
                case AudioEnding::resume:     pool.resume(); break;
                case AudioEnding::recompile:  rig->processor().compileScript(); break;
                case AudioEnding::engineKill: mc.getKillStateHandler().requestShutdown(); break;
                case AudioEnding::engineKillThenRecompile:
                    mc.getKillStateHandler().requestShutdown();
                    rig->processor().compileScript(); // at once: the engine is inactive now
                    break;
            }

            EXPECT_TRUE (test::pumpUntil ([&] { return blockDone.load(); }, test::hangTimeoutMs)) << "the block never ended";
            // The lambda refers to rig and blockDone, so it has to be finished before this scope
            // ends. If the block hangs, the guard is what lets this join complete.
            block.join();
            EXPECT_FALSE (pool.isSleeping());
            EXPECT_FALSE (guard.hasFired()) << "only the guard ended the pause";

            if (ending == AudioEnding::recompile || ending == AudioEnding::engineKillThenRecompile)
            {
                // Building the rig compiled the script once, so the ending's compile brings the
                // count to 2. It is polled because that compile may finish later than the block.
                EXPECT_TRUE (test::pumpUntil ([&] { return rig->processor().getNumCompilations() >= 2; }, test::hangTimeoutMs));
            }
        }
    }
}

//==============================================================================
// What the paused audio thread leaves for the message thread (the rebuild of the debug entries,
// the pause's start and end for a debugger view) is recorded without touching the heap: the
// studio's audio thread pauses, but it never allocates or frees.

/** Stands for a debugger view: the pause notices in the order they arrive. */
struct PauseNoticeRecorder : public JavascriptSleepListener
{
    void sleepStateChanged (const juce::Identifier& location, int line, bool isSleeping) override
    {
        notices.add (location.toString() + ":" + juce::String (line) + (isSleeping ? " paused" : " goes on"));
    }

    juce::StringArray notices;
};

/** The studio's audio thread is a JUCE thread (its player's): one that runs the work once,
    registered as an audio thread. */
struct StudioAudioThread : public juce::Thread
{
    // Starting in the constructor body is in order because mc and work, which run() uses, are
    // initialised by then.
    StudioAudioThread (MainController& c, std::function<void()> w) : juce::Thread ("Studio Audio"), mc (c), work (std::move (w))
    {
        startThread();
    }

    // A negative time-out makes JUCE wait for the thread without limit and without killing it by
    // force. The wait belongs in this destructor, before the members run() uses are destroyed.
    ~StudioAudioThread() override { stopThread (-1); }

    void run() override
    {
        // Must run on this thread and before the work. It also falls outside the allocation count,
        // which starts inside the work.
        mc.getKillStateHandler().addAudioThreadId();
        work();
    }

    MainController& mc;
    std::function<void()> work;
};

enum class AudioStop { consoleResumed, consoleEngineKilled, consoleWhileSleepIsOff, consoleInAHost, pauseScopeResumed };

// Counts heap use on the audio thread across a whole stop, from the call to its return, while the
// test's thread checks that the notices and the rebuild still get through.
TEST (ConsoleBreakpoint, APauseOnTheAudioThreadNeitherAllocatesNorFreesAndTheMessageThreadStillRebuildsAndHearsIt)
{
    struct Row
    {
        const char* name;
        AudioStop stop;
        bool pauses;
        // Kept apart from pauses because the bare pause scope sleeps without asking for a rebuild.
        // On a pausing row, false means that no rebuild is waited for, not that its absence is
        // checked.
        bool rebuilds;
    };

    const Row rows[] = {
        { "Console.stop in the studio, resumed", AudioStop::consoleResumed, true, true },
        { "Console.stop in the studio, engine killed", AudioStop::consoleEngineKilled, true, true },
        { "Console.stop in the studio while a compile request holds pauses off", AudioStop::consoleWhileSleepIsOff, false, false },
        { "Console.stop in a host", AudioStop::consoleInAHost, false, false },
        { "the pool's pause scope in the studio, resumed", AudioStop::pauseScopeResumed, true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        InterfaceScript script ("const var x = 0;\n");
        auto& pool = script.mc.getJavascriptThreadPool();
        RebuildCounter viewer (&script.p);
        PauseNoticeRecorder debugger;
        pool.addSleepListener (&debugger);
        pool.setAudioThreadMayPause (row.stop != AudioStop::consoleInAHost);
        ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleepAllowed(); }, test::hangTimeoutMs));

        // Comes after the wait for isSleepAllowed(): the worker's pending pass could otherwise
        // switch pauses back on after this line and spoil the row.
        if (row.stop == AudioStop::consoleWhileSleepIsOff)
            pool.setAllowSleep (false);

        const test::HangGuard guard ([&pool] { pool.setAllowSleep (false); pool.resume(); });
        // The console and the identifier are made here, outside the counted section, so that what
        // their construction allocates is not charged to the audio thread.
        ScriptingApi::Console console (&script.p);
        const juce::Identifier location ("onNoteOn");
        std::atomic<bool> returned { false };
        // A count cannot be negative, so the starting -1 fails the checks against 0 if the work
        // never gets to store its results.
        std::atomic<int> allocations { -1 }, frees { -1 };

        // Optional, so that the thread can be joined by reset() before the counts are checked. It
        // is declared after all the locals its work refers to, so an early exit also joins it
        // before they are destroyed.
        std::optional<StudioAudioThread> audioThread;
        audioThread.emplace (script.mc, [&]
        {
            const test::ScopedAllocationCounter counter;

            // The scope object is the whole body of the if, so it is created and destroyed within
            // that statement; both the start and the end of the pause are counted.
            if (row.stop == AudioStop::pauseScopeResumed)
                const JavascriptThreadPool::SleepScope pause (pool, location, 12);
            else
                console.stop (true);

            // Both counts are stored before returned is set, so a reader that sees returned as
            // true also sees the final counts.
            allocations = counter.getNumAllocations();
            frees = counter.getNumFrees();
            returned = true;
        });

        if (row.pauses)
        {
            EXPECT_TRUE (test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs)) << "the audio thread never paused";
            // Exactly one notice: the start has been heard and the end has not, which shows that
            // it is delivered during the pause and not along with the resume.
            EXPECT_TRUE (test::pumpUntil ([&] { return debugger.notices.size() == 1; }, test::hangTimeoutMs)) << "the debugger never heard the pause";

            if (row.rebuilds)
            {
                // Waited for before the resume, so the rebuild has to happen while the audio
                // thread is still asleep.
                EXPECT_TRUE (test::pumpUntil ([&] { return viewer.numRebuilt > 0; }, test::hangTimeoutMs)) << "no rebuild during the pause";
            }

            EXPECT_FALSE (returned.load());

            if (row.stop == AudioStop::consoleEngineKilled)
                script.mc.getKillStateHandler().requestShutdown();
            else
                pool.resume();
        }

        EXPECT_TRUE (test::pumpUntil ([&] { return returned.load(); }, test::hangTimeoutMs)) << "the call never returned";
        // Joins the audio thread; nothing refers to the counters or the console from another
        // thread after this.
        audioThread.reset();
        EXPECT_FALSE (guard.hasFired()) << "only the guard ended the pause";

        EXPECT_EQ (allocations.load(), 0) << "the audio thread allocated";
        EXPECT_EQ (frees.load(), 0) << "the audio thread freed";

        if (row.pauses)
        {
            const juce::String where = row.stop == AudioStop::pauseScopeResumed ? "onNoteOn:12" : ":0";
            // The closing notice may arrive after the call has returned, so it is polled. If it
            // does not come, the indexing below is still harmless: a StringArray gives an empty
            // string for an index out of range.
            EXPECT_TRUE (test::pumpUntil ([&] { return debugger.notices.size() >= 2; }, test::hangTimeoutMs));
            EXPECT_EQ (debugger.notices[0], where + " paused");
            EXPECT_EQ (debugger.notices[1], where + " goes on");
        }
        else
        {
            // Nothing is posted for a call that does not pause: a message posted after the call
            // returned runs after whatever the call posted.
            auto delivered = std::make_shared<std::atomic<bool>> (false);
            // The message shares ownership of the flag, so it can still be delivered without harm
            // if the wait below gives up first.
            juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
            ASSERT_TRUE (test::pumpUntil ([delivered] { return delivered->load(); }, test::hangTimeoutMs));
            EXPECT_EQ (viewer.numRebuilt, 0) << "a refused breakpoint posts no rebuild";
            EXPECT_TRUE (debugger.notices.isEmpty()) << debugger.notices.joinIntoString ("; ");
        }

        // Undoes the hold this row placed on pauses before its script is torn down.
        if (row.stop == AudioStop::consoleWhileSleepIsOff)
            pool.setAllowSleep (true);
    }
}

} // namespace
} // namespace quor::script_processor_test
