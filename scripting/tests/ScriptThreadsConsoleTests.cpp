// The Threads object's names, export state and killVoicesAndCall, and the Console's clear,
// breakpoint and assertions, on the real interface processor with its threads.

#include "ScriptObjectFixture.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HangGuard.h"
#include "scripting/api_objects/ScriptingApiConsole.h"

#include <thread>

namespace quor::script_processor_test
{
namespace
{

TEST_F (ScriptObjectFixture, ThreadsNameTheirConstantsAndTheExportState)
{
    // The table goes past both ends of the named values: 5 has the unknown name as its own, while
    // 7 and -1 have to fall back to the same text.
    struct Case { int value; const char* name; };
    const Case cases[] = {
        { 0, "Message Thread" }, { 1, "Scripting Thread" }, { 2, "Sample Thread" }, { 3, "Iterator Thread (never used)" },
        { 4, "Audio Thread" }, { 5, "Unknown Thread" }, { 6, "Free (unlocked)" }, { 7, "Unknown Thread" }, { -1, "Unknown Thread" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (eval ("Threads.toString(" + juce::String (c.value) + ")").toString(), c.name) << c.value;

    // The fixture evaluates the expression on the scripting thread, so the answer is 1, the value
    // named "Scripting Thread" in the table above.
    EXPECT_EQ ((int) eval ("Threads.getCurrentThread()"), 1);
    EXPECT_EQ (eval ("Threads.getCurrentThreadName()").toString(), "Scripting Thread");
    EXPECT_EQ ((int) eval ("Threads.getLockerThread(Threads.Scripting)"), 1) << "the running script holds the script lock";

    EXPECT_FALSE ((bool) eval ("Threads.isCurrentlyExporting()"));
    // The identity of a thread that ended, which no running thread has: no thread of the test
    // becomes the export thread.
    auto ended = quor::ThreadIdentity::none;
    // The join has to come before "ended" is read: it makes the write of the other thread visible
    // here and guarantees that the thread is over.
    std::thread ([&] { ended = quor::ThreadIdentity::current(); }).join();
    // An identity other than none is enough for the export to count as running; no export takes
    // place here.
    mc.getKillStateHandler().setAudioExportThread (ended);
    EXPECT_TRUE ((bool) eval ("Threads.isCurrentlyExporting()"));
    // Going back to none shows that the answer follows the identity that is set now and does not
    // stay true once it has been raised.
    mc.getKillStateHandler().setAudioExportThread (quor::ThreadIdentity::none);
    EXPECT_FALSE ((bool) eval ("Threads.isCurrentlyExporting()"));
}

TEST_F (ScriptObjectFixture, KillVoicesAndCallRunsOnTheLoadingThreadWithTheScriptLock)
{
    // The function records its surroundings before it stops, so "killed" is already there during
    // the pause, while "after stop" can only follow the resume.
    ASSERT_TRUE (run ("var r = Threads.killVoicesAndCall(function() {"
                      " Test.hit(\"killed\", [Threads.getLockerThread(Threads.Scripting), Threads.isLockedByCurrentThread(Threads.Scripting),"
                      "  Threads.getCurrentThreadName(), Threads.isAudioRunning()]);"
                      " var s = !Console.stop(true); Test.hit(\"after stop\", 0); });"
                      "Test.hit(\"returned\", r);"
                      "Test.hit(\"not a function\", Threads.killVoicesAndCall(5));")
                    .wasOk());

    // The return value tells whether the function has already run: false here, true in the next
    // test, where it runs inside the call.
    EXPECT_FALSE ((bool) p.hitsNamed ("returned")[0].value) << "the audio runs: queued for the loading thread";
    // An argument that cannot be called gives false as well, without a script error, since the run
    // above was ok.
    EXPECT_FALSE ((bool) p.hitsNamed ("not a function")[0].value);

    // The breakpoint pauses the loading thread until it is resumed.
    auto& pool = mc.getJavascriptThreadPool();
    // The wait has a time limit, so a pause that never comes fails the test instead of hanging it.
    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs)) << "the loading thread never paused";
    // The pool also reports the pause of a thread that is not the scripting thread, so the kind
    // has to be checked besides isSleeping().
    EXPECT_EQ (pool.getPausedThreadKind(), (int) KillStateHandler::SampleLoadingThread);
    EXPECT_TRUE (p.hitsNamed ("after stop").isEmpty());
    pool.resume();
    ASSERT_TRUE (waitForHits ("after stop", 1, test::hangTimeoutMs));

    // The indices below follow the array the script passed to Test.hit: 0 the locker, 1 whether
    // the current thread holds the lock, 2 the thread's name, 3 whether the audio runs.
    const auto killed = p.hitsNamed ("killed")[0];
    EXPECT_EQ (killed.threadName, "Sample Loading Thread");
    EXPECT_EQ ((int) killed.value[0], 2) << "the lock table records the kind of thread that took the lock: Loading";
    EXPECT_TRUE ((bool) killed.value[1]);
    // One thread has two names: its own is "Sample Loading Thread", while scripts get the name of
    // its kind, 2, which is "Sample Thread" in the table of the first test.
    EXPECT_EQ (killed.value[2].toString(), "Sample Thread");
    EXPECT_FALSE ((bool) killed.value[3]) << "the audio is silent while the function runs";
}

TEST (ScriptThreads, KillVoicesAndCallRunsAtOnceBeforeTheFirstBlock)
{
    // The test builds its own controller instead of using the fixture, whose audio is running:
    // without a processed block there is nothing to silence first, and the call need not queue the
    // function.
    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("var r = Threads.killVoicesAndCall(function() { Test.hit(\"ran\", 0); });\n"
                                                        "Test.hit(\"returned\", r);\n")));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    const auto hits = p.getHits();
    ASSERT_EQ (hits.size(), 2);
    EXPECT_EQ (hits[0].name, "ran") << "the function ran before the call returned";
    EXPECT_TRUE ((bool) hits[1].value);
}

//==============================================================================
// Console expressions are dropped by the dialect's parser, so these scripts reach the
// Console through an operator ("!Console....").
TEST_F (ScriptObjectFixture, FailedAssertionsGoToTheConsoleWithTheirLineAndTheScriptGoesOn)
{
    juce::StringArray console;
    // Each call appends to the same list, so messages from before the script stay in it; the
    // filter on "Assertion" below keeps them out of the count.
    auto drain = [&] { mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); }); };
    drain();

    // Each check has a line of its own, so the line number in a message tells which one failed.
    // The third passes because the number 1 and the text "1" compare as equal.
    ASSERT_TRUE (run ("var a = !Console.assertTrue(0);\n"
                      "var b = !Console.assertIsObjectOrArray(\"text\");\n"
                      "var c = !Console.assertEqual(1, \"1\");\n"
                      "Test.hit(\"after\", 1);")
                    .wasOk());

    EXPECT_EQ (p.hitsNamed ("after").size(), 1) << "the script went on";
    drain();

    juce::StringArray assertions;

    for (const auto& line : console)
        if (line.contains ("Assertion"))
            assertions.add (line);

    ASSERT_EQ (assertions.size(), 2) << "a passing check says nothing: " << console.joinIntoString ("\n");
    // Start and end are compared separately, which leaves the column number open.
    EXPECT_TRUE (assertions[0].startsWith ("Interface: onInit() - Line 1, column ")) << assertions[0];
    EXPECT_TRUE (assertions[0].endsWith (": Assertion failure: condition is false")) << assertions[0];
    EXPECT_TRUE (assertions[1].startsWith ("Interface: onInit() - Line 2, column ")) << assertions[1];
    EXPECT_TRUE (assertions[1].endsWith (": Assertion failure: value is not object or array. Type: string")) << assertions[1];
}

TEST_F (ScriptObjectFixture, ClearRaisesTheConsolesClearFlag)
{
    EXPECT_FALSE (mc.getConsoleHandler().isClearRequested());
    const auto r = run ("var cleared = !Console.clear();");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE (mc.getConsoleHandler().isClearRequested());
    // Taking the request returns it and resets it in one step, so it is true once and the flag is
    // down afterwards.
    EXPECT_TRUE (mc.getConsoleHandler().takeClearRequest());
    EXPECT_FALSE (mc.getConsoleHandler().isClearRequested());
}

/** Stands for a debugger view that can resume a paused script. */
struct TestSleepListener : public JavascriptSleepListener
{
    // Only the start of a pause counts; the notice of a resume adds 0.
    void sleepStateChanged (const juce::Identifier&, int, bool isSleeping) override { numChanges += isSleeping ? 1 : 0; }
    int numChanges = 0;
};

TEST_F (ScriptObjectFixture, StopInAHostsAudioThreadGoesOnWithoutAllocatingAndADebuggerHearsAPause)
{
    // In a plug-in (the default) a thread registered as an audio thread is never paused, and
    // its report allocates nothing.
    int allocations = -1;
    // Built before the thread starts, so its own allocations stay out of the count.
    ScriptingApi::Console console (&p);
    std::thread audioThread ([&]
    {
        // The registration comes before the counter, so that its cost is not counted, and before
        // stop(), which must find the thread registered in order not to pause it.
        mc.getKillStateHandler().addAudioThreadId();
        const test::ScopedAllocationCounter counter;
        console.stop (true);
        console.assertTrue (false);
        console.assertIsObjectOrArray (1);
        allocations = counter.getNumAllocations();
    });
    audioThread.join();
    // The start value of -1 fails here too, should the count never have been taken.
    EXPECT_EQ (allocations, 0);

    // A debugger listening hears the scripting thread pause until it is resumed, while the
    // audio goes on.
    auto& pool = mc.getJavascriptThreadPool();
    TestSleepListener listener;
    pool.addSleepListener (&listener);

    // The job shares ownership of the flag, so it can still write to it if a failed assertion ends
    // the test early.
    auto done = std::make_shared<std::atomic<bool>> (false);
    pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p, [done] (JavascriptProcessor* jp)
    {
        auto r = jp->getScriptEngine()->execute ("var paused = !Console.stop(true);", false);
        done->store (true);
        return r;
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs));
    // The count is taken during the pause, so the blocks beyond it were processed while the script
    // stood still.
    const auto blocks = audio.blocks.load();
    EXPECT_TRUE (test::pumpUntil ([&] { return audio.blocks.load() > blocks + 10; }, test::hangTimeoutMs)) << "the audio runs during the pause";
    EXPECT_FALSE (done->load());

    pool.resume();
    ASSERT_TRUE (test::pumpUntil ([done] { return done->load(); }, test::hangTimeoutMs));
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.numChanges >= 1; }, test::hangTimeoutMs));
}

} // namespace
} // namespace quor::script_processor_test
