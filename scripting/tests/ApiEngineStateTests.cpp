/*
 * Runs the scripting API objects against a small module tree and checks the state they leave in
 * the controller, the settings and the audio engine. Most tests build an ApiTreeFixture, then call
 * an API object directly or run script text through f.run, where an empty result means no script
 * error, and read script variables back with f.eval. Results that arrive later are awaited with
 * pumpUntil, which polls a condition up to a time limit. Tests that depend on a thread's role
 * register a worker thread under that role before it calls the API.
 */
#include "ApiTestTree.h"

#include "core/settings/GlobalSettingManager.h"
#include "core/tests/RunningAudioThread.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "scripting/api_objects/ScriptRingBuffer.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/api_objects/ScriptingApiThreads.h"
#include "scripting/api_objects/ScriptingEffect.h"

#include <thread>

namespace quor::api_test
{
namespace
{

using script_test::describe;
using test::pumpUntil;

TEST (ApiEngineState, MinimumSampleRateSchedulesOversamplingOnce)
{
    ApiTreeFixture f;
    auto& mc = f.tree.mc;
    auto& e = *f.objects.engine;
    mc.prepareToPlay (44100.0, 512);

    // True means that a change was scheduled, not that it is in force. The factor 88200 / 44100 =
    // 2 appears later, and the repeat call below is meaningful only once it has, hence ASSERT.
    EXPECT_TRUE (e.setMinimumSampleRate (88200.0));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getOversamplingFactor() == 2; }, 5000));
    EXPECT_FALSE (e.setMinimumSampleRate (88200.0)); // already applied

    // A separate tree, so the factor of 2 reached above cannot leak into this case and the final 1
    // is the untouched factor.
    ApiTreeFixture at48k;
    at48k.tree.mc.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (at48k.objects.engine->setMinimumSampleRate (88200.0)); // the integer part of 1.8375 is 1
    EXPECT_EQ (at48k.tree.mc.getOversamplingFactor(), 1);
}

TEST (ApiEngineState, OverlayMessagesAndCompileHooksReachTheirOwners)
{
    ApiTreeFixture f;

    struct Recorder : public OverlayMessageBroadcaster::Listener
    {
        // State and text are joined into one string, so a single comparison checks both: state 13
        // with "hello" is stored as "13:hello".
        void overlayMessageSent (int state, const juce::String& message) override { received.add (juce::String (state) + ":" + message); }
        juce::StringArray received;
    } recorder;

    f.tree.mc.addOverlayListener (&recorder);
    EXPECT_EQ (f.run ("Engine.showMessage(\"hello\"); Engine.setCompileProgress(\"0.25\"); Engine.extendTimeOut(100);"), "");
    ASSERT_TRUE (pumpUntil ([&] { return recorder.received.size() > 0; }));
    EXPECT_EQ (recorder.received[recorder.received.size() - 1], "13:hello");
    EXPECT_DOUBLE_EQ (f.script->progress, 0.25);

    EXPECT_EQ (f.run ("Engine.showErrorMessage(\"broken\", true);"), "");
    ASSERT_TRUE (pumpUntil ([&] { return recorder.received.contains ("8:broken"); }));
    // The recorder is declared after f and so is destroyed before it; without the removal the
    // broadcaster would keep a pointer to a dead listener.
    f.tree.mc.removeOverlayListener (&recorder);
}

/** A controller that is also the global settings, as the plug-in's front end is. */
struct SettingsController : public MainController,
                            public GlobalSettingManager
{
};

TEST (ApiEngineState, ZoomDiskModeAndTempoLiveInTheSettings)
{
    // Declared first, so the temporary application data exists before the controller is built and
    // is torn down after it.
    test::TemporaryAppData appData;
    SettingsController mc;
    TestInterfaceProcessor owner (&mc, "Interface");
    ScriptingApi::Engine engine (&owner);
    // Engine and Settings share one owner, so a value written through one and read through the
    // other, as with the disk mode below, shows that both use the same stored setting.
    ScriptingApi::Settings settings (&owner);

    // The zoom is limited to 0.25 to 2.0: 0.1 is raised to 0.25, and 3.0 is lowered to 2.0.
    engine.setZoomLevel (0.1);
    EXPECT_DOUBLE_EQ (mc.globalScaleFactor, 0.25);
    engine.setZoomLevel (3.0);
    EXPECT_DOUBLE_EQ (engine.getZoomLevel(), 2.0);
    settings.setZoomLevel (1.3);
    EXPECT_DOUBLE_EQ (settings.getZoomLevel(), (double) 1.3f); // single precision

    engine.setDiskMode (5);
    EXPECT_EQ (settings.getDiskMode(), 1) << "only the two modes reach the settings file";

    settings.setVoiceMultiplier (8);
    EXPECT_EQ (settings.getCurrentVoiceMultiplier(), 8);
    settings.setEnableOpenGL (true);
    EXPECT_TRUE (settings.isOpenGLEnabled());

    engine.setHostBpm (90.0);
    EXPECT_DOUBLE_EQ (mc.globalBPM.load(), 90.0);
    // Follows 90.0, so the 0.0 read back must come from this call and cannot be a leftover
    // default.
    engine.setHostBpm (0.0);
    EXPECT_DOUBLE_EQ (mc.globalBPM.load(), 0.0);
}

TEST (ApiEngineState, ThreadsReportLockHolders)
{
    ApiTreeFixture f;
    ScriptingApi::Threads threads (f.script);

    EXPECT_FALSE (threads.isLocked (LockHelpers::IteratorLock));
    // 6 is the answer when no thread holds the lock; inside the scope below the same call must
    // give something else.
    EXPECT_EQ (threads.getLockerThread (LockHelpers::IteratorLock), 6);

    {
        LockHelpers::ScopedTypeLock sl (f.tree.mc, LockHelpers::IteratorLock);
        EXPECT_TRUE (threads.isLocked (LockHelpers::IteratorLock));
        EXPECT_TRUE (threads.isLockedByCurrentThread (LockHelpers::IteratorLock));
        EXPECT_NE (threads.getLockerThread (LockHelpers::IteratorLock), 6);
    }

    EXPECT_FALSE (threads.isLocked (-1));
    EXPECT_FALSE (threads.isLockedByCurrentThread (17));
    EXPECT_EQ (threads.toString (3), "Iterator Thread (never used)");
    EXPECT_EQ (threads.getCurrentThreadName(), threads.toString (threads.getCurrentThread()));
}

TEST (ApiEngineState, ComplexDataReferencesAndDateTexts)
{
    ApiTreeFixture f;

    // Apart from db, the references each miss in one way: wrong case in the type name, index past
    // the four buffers, another data type, unknown module, module without display buffers. None of
    // them may raise a script error.
    ASSERT_EQ (f.run (R"(
        var db = Engine.getComplexDataReference("DisplayBuffer", "OrvoClipFX", 2);
        var lower = Engine.getComplexDataReference("displaybuffer", "OrvoClipFX", 0);
        var outside = Engine.getComplexDataReference("DisplayBuffer", "OrvoClipFX", 4);
        var filter = Engine.getComplexDataReference("FilterCoefficients", "OrvoClipFX", 0);
        var unknown = Engine.getComplexDataReference("DisplayBuffer", "Nothing", 0);
        var plain = Engine.getComplexDataReference("DisplayBuffer", "Gain1", 0);
        var stamp = Date.millisecondsToISO8601(86400000, true);
        var back = Date.ISO8601ToMilliseconds(stamp);
        var now = Date.getSystemTimeMs();
        var iso = Engine.getSystemTime(false);
    )"), "");

    auto* rb = dynamic_cast<ScriptingObjects::ScriptRingBuffer*> (f.eval ("db").getObject());
    ASSERT_NE (rb, nullptr);
    // Compares addresses: the script object must refer to the module's own third buffer, not to a
    // copy or another slot.
    EXPECT_EQ (rb->getRingBuffer(), f.clip->buffers[2].get());

    for (auto* name : { "lower", "outside", "filter", "unknown", "plain" })
        EXPECT_EQ (describe (f.eval (name)), "void") << name;

    EXPECT_EQ ((juce::int64) f.eval ("back"), (juce::int64) 86400000);
    // Milliseconds since 1970 do not fit into 32 bits, so the value is read as int64 before it
    // becomes a double. The 5000 ms allow for a slow run.
    EXPECT_NEAR ((double) (juce::int64) f.eval ("now"), (double) juce::Time::currentTimeMillis(), 5000.0);
    EXPECT_TRUE (f.eval ("iso").toString().containsChar ('T'));
    EXPECT_FALSE (f.eval ("iso").toString().containsChar (':'));
}

// restoreState on the scripting thread while the audio runs: the module rebuilds with the
// audio suspended, and the audio runs again afterwards.
TEST (ApiEngineState, EffectStateRestoresWhileTheAudioIsHeldOff)
{
    ApiTreeFixture f;
    auto& mc = f.tree.mc;
    mc.prepareToPlay (44100.0, 128);
    ScriptingObjects::ScriptingEffect fx (f.script, f.clip);
    const auto state = fx.exportState();

    quor::test::RunningAudioThread audio (mc);

    // Waiting for more than three blocks proves that audio is being rendered; otherwise "no
    // restore with audio running" could hold simply because the audio never started.
    ASSERT_TRUE (pumpUntil ([&] { return audio.getNumBlocks() > 3; }, 10000));

    std::atomic<int> restores { 0 }, restoresWithAudioRunning { 0 };
    // Called from within the module's restore, so it samples the audio state at the moment of the
    // rebuild.
    f.clip->onRestore = [&]
    {
        restores.fetch_add (1);

        if (mc.getKillStateHandler().isAudioRunning())
            restoresWithAudioRunning.fetch_add (1);
    };

    std::thread scripting ([&]
    {
        // The thread takes the scripting role before restoreState, so the call is made under that
        // role.
        mc.getKillStateHandler().setScriptingThreadId (quor::ThreadIdentity::current());
        fx.restoreState (state);
    });
    scripting.join();

    EXPECT_EQ (restores.load(), 1);
    EXPECT_EQ (restoresWithAudioRunning.load(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return mc.getKillStateHandler().getCurrentState() == KillStateHandler::AudioRunning; }, 10000))
        << "the ticket went back and the audio runs again";

    audio.stop();
    // The lambda holds references to locals that are destroyed before f and its clip, so it must
    // not stay installed.
    f.clip->onRestore = nullptr;
}

TEST (ApiEngineState, EffectReferenceBypassLevelsAndSuspension)
{
    ApiTreeFixture f;
    ScriptingObjects::ScriptingEffect fx (f.script, f.clip);

    fx.setBypassed (true);
    EXPECT_TRUE (f.clip->isBypassed());
    EXPECT_TRUE (fx.isBypassed());
    fx.setBypassed (false);

    // Different values for left and right reveal swapped channels, and both are exact in binary,
    // so the float to double comparison needs no tolerance.
    f.clip->getDisplayValues().outL = 0.5f;
    f.clip->getDisplayValues().outR = 0.25f;
    EXPECT_DOUBLE_EQ (fx.getCurrentLevel (true), 0.5);
    EXPECT_DOUBLE_EQ (fx.getCurrentLevel (false), 0.25);
    EXPECT_FALSE (fx.isSuspended());
    EXPECT_EQ (fx.getAttributeId (1), "Ceiling");
    EXPECT_EQ (fx.getAttributeId (-1), "");
    EXPECT_EQ (fx.exportScriptControls(), "");

    // Index 40 on a module with four attributes: the module's setter decides, no crash.
    fx.setAttribute (40, 1.0f);
    fx.setAttribute (-1, 1.0f);
    // Neither index 40 nor -1 may have landed in one of the four slots or changed their number.
    EXPECT_EQ (f.clip->values, (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.0f }));

    // exportState is JUCE base-64 of the gzip'd tree: it decodes back to the module's tree.
    juce::MemoryBlock mb;
    ASSERT_TRUE (mb.fromBase64Encoding (fx.exportState()));
    const auto tree = juce::ValueTree::readFromGZIPData (mb.getData(), mb.getSize());
    EXPECT_EQ (tree["ID"].toString(), "OrvoClipFX");
}

TEST (ApiEngineState, SearchesOnTheAudioThreadNeverWaitForTheIteratorLock)
{
    ApiTreeFixture f;
    auto& synth = *f.objects.synth;
    // Finding one modulator here shows that the 0 found below comes from the thread's role and not
    // from an empty tree.
    EXPECT_EQ (synth.getAllModulators (".*").size(), 1);

    // -1 can't be a size, so a thread that never stored its result is told apart from one that
    // found 0.
    int numFound = -1;
    std::thread audio ([&]
    {
        f.tree.mc.getKillStateHandler().addAudioThreadId();
        numFound = synth.getAllModulators (".*").size();
    });
    audio.join();

    EXPECT_EQ (numFound, 0);
}

/** The key state is written by an event thread and read by a script thread at once: the
    fixed bit set neither allocates nor tears. */
TEST (ApiEngineState, KeyTrackingStressWithAReader)
{
    ApiTreeFixture f;
    auto& synth = *f.objects.synth;
    std::atomic<bool> done { false };
    std::atomic<int> numReads { 0 };

    std::thread reader ([&]
    {
        do
        {
            for (int n = 0; n < 128; ++n)
                synth.isKeyDown (n);

            // The count may be taken in the middle of a writer pass, so only its range can be
            // checked while both threads run.
            const int count = synth.getNumPressedKeys();
            EXPECT_GE (count, 0);
            EXPECT_LE (count, 128);
            ++numReads;
        }
        while (! done.load());
    });

    // The writer starts once the reader runs, so the two overlap.
    while (numReads.load() == 0)
        std::this_thread::yield();

    for (int round = 0; round < 2000; ++round)
    {
        // Touches keys 0, 3, ... 126, which is 43 keys; the second loop releases the same ones, so
        // each round ends with none pressed.
        for (int n = 0; n < 128; n += 3)
            synth.trackPressedKeys (QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) n, 100, 1));

        for (int n = 0; n < 128; n += 3)
            synth.trackPressedKeys (QuorEvent (QuorEvent::Type::NoteOff, (uint8_t) n, 0, 1));
    }

    // The reader leaves its loop only after seeing this flag, so it must be set before the join.
    done = true;
    reader.join();

    EXPECT_EQ (synth.getNumPressedKeys(), 0);
    for (int n = 0; n < 128; ++n)
        EXPECT_FALSE (synth.isKeyDown (n));
    EXPECT_GT (numReads.load(), 0);
}

} // namespace
} // namespace quor::api_test
