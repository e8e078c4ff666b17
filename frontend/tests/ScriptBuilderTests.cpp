/*
 * Runs a script that calls the builder while it compiles and records each result under a name with
 * Test.hit. The tests read those hits, then call the same builder object directly from C++ with
 * good and bad build indexes. The last test replaces the clock behind the builder's pause, so that
 * it decides when clear may go on.
 */
#include "MatrixTestTree.h"

#include "modules/effects/GainEffect.h"
#include "scripting/api_objects/ScriptBuilder.h"
#include "scripting/api_objects/ScriptingEffect.h"
#include "scripting/api_objects/ScriptingSlotFX.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace quor;
using namespace quor::matrix_test;
using ScriptingObjects::ScriptBuilder;

namespace script_builder_tests
{

/** A pause that lasts until the test has advanced the clock by the asked time. */
struct ManualClock : public ScriptBuilder::PauseClock
{
    // The deadline is relative to the clock at entry: a pause of 500 entered at 0 still waits at
    // 499 and returns at 500. Time advanced before the call does not shorten it.
    void pause (int milliseconds) override
    {
        std::unique_lock<std::mutex> l (m);
        const auto until = now + milliseconds;
        // Counted under the same lock that fixed the deadline, so once isPaused returns true, a
        // following advance counts in full towards this pause.
        ++waiting;
        cv.notify_all();
        // The condition is tested again at each wake-up, so a notification that comes too early
        // does not end the pause.
        cv.wait (l, [&] { return now >= until; });
        --waiting;
    }

    void advance (int milliseconds)
    {
        const std::lock_guard<std::mutex> l (m);
        now += milliseconds;
        cv.notify_all();
    }

    bool isPaused()
    {
        const std::lock_guard<std::mutex> l (m);
        return waiting > 0;
    }

    std::mutex m;
    std::condition_variable cv;
    int now = 0, waiting = 0;
};

// The lines down to the timer run during the compile, when create is allowed. The timer is only
// prepared here; a test starts it. Its callback stops it first, so clear runs once, and "cleared"
// is recorded only after clear has returned.
const char* const builderScript = R"(
const var b = Synth.createBuilder();
const var other = Synth.createBuilder();
Test.hit("builder", b);
Test.hit("two", [b, other]);
Test.hit("existingRoot", b.getExisting("Master Chain"));
Test.hit("create", b.create(b.Effects.SimpleGain, "NewGain", 0, b.ChainIndexes.FX));
Test.hit("existing", b.create(b.Effects.PolyphonicFilter, "Gain", 0, b.ChainIndexes.FX));
Test.hit("unknownType", b.create("NoSuchType", "X", 0, b.ChainIndexes.FX));
Test.hit("badParents", [b.create("SimpleGain", "Y", -5, 3), b.create("SimpleGain", "Y", 1000000000, 3)]);
Test.hit("chains", [b.ChainIndexes.GlobalMod, b.ChainIndexes.Gain, b.ChainIndexes.Direct]);
const var t = Engine.createTimerObject();
t.setTimerCallback(function() { this.stopTimer(); b.clear(); Test.hit("cleared", 1); });
)";

struct BuilderFixture : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (tree.compile (builderScript).wasOk());
        builder = dynamic_cast<ScriptBuilder*> (tree.hits ("builder").getLast().getObject());
        ASSERT_NE (builder, nullptr);
    }

    // The clock pointer is static and outlasts the test, while a ManualClock is local to a test
    // body. Resetting it here also covers a body that a failed ASSERT left early.
    void TearDown() override { ScriptBuilder::setPauseClock (nullptr); }

    int hitInt (const char* name) { return (int) tree.hits (name).getLast(); }

    MatrixTree tree;
    // Borrowed: the object is reference-counted and held by the script in tree as b.
    ScriptBuilder* builder = nullptr;
};

} // namespace script_builder_tests

using namespace script_builder_tests;

TEST_F (BuilderFixture, CreateGetAndAttributesFollowTheBuildIndexes)
{
    auto* root = tree.mc.getMainSynthChain();
    auto* fx = root->getEffectChain()->getHandler();

    EXPECT_EQ (hitInt ("existingRoot"), 0);
    EXPECT_EQ (hitInt ("create"), 1) << "the first create during the compile";
    ASSERT_GT (fx->getNumProcessors(), 0);
    EXPECT_EQ (fx->getProcessor (fx->getNumProcessors() - 1)->getId(), "NewGain") << "appended to the root's effect chain";

    const int existing = hitInt ("existing");
    EXPECT_EQ (builder->getEntry (existing), tree.find ("Gain")) << "an existing id returns its module, whatever the type";
    EXPECT_EQ (hitInt ("unknownType"), -1);
    // One parent index below the valid range and one far above it, with a known type, so that only
    // the parent can be the reason for -1.
    EXPECT_EQ (tree.hits ("badParents").getLast(), juce::var (juce::Array<juce::var> { -1, -1 }));
    EXPECT_EQ (tree.hits ("chains").getLast(), juce::var (juce::Array<juce::var> { 1, 1, -1 }));

    auto two = tree.hits ("two").getLast();
    EXPECT_NE (two[0].getObject(), two[1].getObject()) << "two builders";

    // After onInit, create refuses.
    const int before = fx->getNumProcessors();
    EXPECT_EQ ((int) tree.eval ("b.create(b.Effects.SimpleGain, \"Late\", 0, b.ChainIndexes.FX)"), -1);
    // The return value alone would not show that nothing was added, so the chain's count and a
    // search by name are compared too.
    EXPECT_EQ (fx->getNumProcessors(), before);
    EXPECT_EQ (tree.find ("Late"), nullptr);

    // Two kinds of reference for one effect; none of a kind the module is not.
    const auto asEffect = builder->get (existing, "Effect");
    const auto asSlot = builder->get (existing, "SlotFX");
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptingEffect*> (asEffect.getObject()), nullptr);
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptingSlotFX*> (asSlot.getObject()), nullptr);
    EXPECT_TRUE (builder->get (existing, "Modulator").isVoid());
    EXPECT_TRUE (builder->get (existing, "NoSuchInterface").isVoid());
    EXPECT_TRUE (builder->get (-5, "Effect").isVoid());
    EXPECT_TRUE (builder->get (1000000000, "Effect").isVoid());

    // setAttributes stops at the first unknown name; NaN and infinity set 0.
    auto* gain = tree.find ("Gain");
    // Properties are taken in the order written: Delay becomes 2, Nope ends the walk, and Width
    // keeps its 100 instead of taking 50.
    builder->setAttributes (existing, juce::JSON::parse (R"({"Delay": 2, "Nope": 1, "Width": 50})"));
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Delay), 2.0f);
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Width), 100.0f) << "the property after the unknown name is not set";

    juce::var nan (new juce::DynamicObject());
    nan.getDynamicObject()->setProperty ("Delay", std::numeric_limits<double>::quiet_NaN());
    nan.getDynamicObject()->setProperty ("Balance", std::numeric_limits<double>::infinity());
    // Balance starts at 20, and Delay still holds 2 from above, so that a 0 afterwards proves a
    // write.
    gain->setAttribute (GainEffect::Balance, 20.0f, dispatch::DispatchType::dontDispatch);
    builder->setAttributes (existing, nan);
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Delay), 0.0f);
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Balance), 0.0f);
    // A value that is no object and an index that is out of range: both calls only have to return.
    builder->setAttributes (existing, 5);
    builder->setAttributes (-5, nan);

    // getExisting of a missing id appends an empty entry; later calls still work.
    const int missing = builder->getExisting ("NoSuchModule");
    EXPECT_EQ (builder->getEntry (missing), nullptr);
    EXPECT_EQ (builder->getExisting ("Gain"), existing) << "the first entry holding the module";

    // A script processor's path may not leave the script folder.
    const int self = builder->getExisting ("Interface");
    builder->connectToScript (self, "../../etc/passwd");
    builder->connectToScript (self, "/etc/passwd");
    EXPECT_TRUE (tree.script->getConnectedFile().isEmpty());
}

TEST_F (BuilderFixture, ClearChildrenEmptiesAChainAndRefusesOtherChildren)
{
    auto* fx = tree.mc.getMainSynthChain()->getEffectChain()->getHandler();
    ASSERT_GT (fx->getNumProcessors(), 0);

    builder->clearChildren (0, 3);
    EXPECT_EQ (fx->getNumProcessors(), 0);

    // The looper's child 3 is its effect chain; the gain effect's children are no chains.
    const int synth = builder->getExisting ("Synth");
    const int gain = builder->getExisting ("Gain");
    builder->clearChildren (gain, 5);
    builder->clearChildren (-5, 3);
    builder->clearChildren (1000000000, 3);
    EXPECT_NE (tree.find ("Gain"), nullptr);
    builder->clearChildren (synth, 3);
    EXPECT_EQ (tree.find ("Gain"), nullptr);
    EXPECT_EQ (tree.find ("Filter"), nullptr);
}

TEST_F (BuilderFixture, ClearFromATimerWaitsItsPauseOnTheClockAndLeavesOnlyTheScript)
{
    ManualClock clock;
    ScriptBuilder::setPauseClock (&clock);

    // Refused on the audio thread and on the sample-loading thread: nothing changes.
    for (bool audio : { true, false })
    {
        // Each round uses a new thread that registers itself in the role before it calls clear.
        // Were clear to pause here, join would never return, since only the test's own thread
        // advances the clock.
        std::thread ([&] {
            if (audio)
                tree.mc.getKillStateHandler().addAudioThreadId();
            else
                tree.mc.getKillStateHandler().setSampleLoadingThreadId (quor::ThreadIdentity::current());

            builder->clear();
        }).join();

        EXPECT_FALSE (clock.isPaused());
        EXPECT_NE (tree.find ("Synth"), nullptr) << (audio ? "audio" : "loading");
    }

    ASSERT_TRUE (tree.run ("t.startTimer(30);").wasOk());
    // The timer's clear is now held inside pause, so the checks that follow see the tree at a
    // known moment.
    ASSERT_TRUE (test::pumpUntil ([&] { return clock.isPaused(); }, 5000)) << "clear pauses";
    EXPECT_NE (tree.find ("Synth"), nullptr) << "nothing is removed during the pause";
    EXPECT_TRUE (tree.hits ("cleared").isEmpty());

    clock.advance (499);
    // The condition is never true, so this pumps messages for the whole limit and gives a pause
    // that ended too early time to show.
    test::pumpUntil ([] { return false; }, 20);
    EXPECT_TRUE (clock.isPaused()) << "499 ms are not enough";

    // 499 + 1 reaches the 500 at which the pause ends.
    clock.advance (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! tree.hits ("cleared").isEmpty(); }, 10000));

    auto* root = tree.mc.getMainSynthChain();
    EXPECT_EQ (root->getNumChildProcessors(), 4) << "no sound generators left";

    // These three chains must be empty. The MIDI chain is checked separately below, as it keeps
    // the script that called clear.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (dynamic_cast<Chain*> (root->getChildProcessor (i))->getHandler()->getNumProcessors(), 0) << i;

    auto* midi = root->getMidiProcessorChain()->getHandler();
    ASSERT_EQ (midi->getNumProcessors(), 1);
    EXPECT_EQ (midi->getProcessor (0), tree.script);
    EXPECT_EQ (builder->getEntry (0), root);
    // The entry keeps its index and turns null once its module is gone. That happens later than
    // the "cleared" hit may arrive, hence the wait.
    EXPECT_TRUE (test::pumpUntil ([&] { return builder->getEntry (1) == nullptr; }, 5000)) << "the created effect is deleted on the message thread";
}
