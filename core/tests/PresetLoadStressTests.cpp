// An audio thread renders blocks while the message thread asks for 12 preset loads in quick
// succession: every load applies its own tree, in order, on the loading thread while the
// audio is silent, and the audio comes back. Run it under the thread sanitizer as well.

#include "PresetTestSupport.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
/** Records each restored value with the thread kind and kill state it was restored under. */
class RecordingManager : public UserPresetStateManager
{
public:
    explicit RecordingManager (MainController& m) : mc (m) {}

    juce::ValueTree saveToValueTree() const override { return {}; }

    // The three lists grow together under the lock, so index i in each describes the same restore.
    // Thread and state are read here, inside the restore, because both may have changed by the
    // time the test looks.
    void loadFromValueTree (const juce::ValueTree& v) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        values.push_back ((int) v["Value"]);
        threadKinds.push_back (mc.getKillStateHandler().getCurrentThread());
        states.push_back (mc.getKillStateHandler().getCurrentState());
    }

    // The same id that makePreset gives the child tree in the loads below, which is how each
    // load's number gets here.
    juce::Identifier getStateId() const override { return "MidiAutomation"; }
    void resetState() override {}

    MainController& mc;
    std::mutex mutex;
    std::vector<int> values, threadKinds, states;
};
} // namespace

TEST (PresetLoadStress, TwelveQuickLoadsWhileTheAudioThreadRenders)
{
    TestController mc;
    mc.prepareToPlay (44100.0, 128);
    // The audio thread feeds a constant 1.0, so a settled output of 0.5 means that the chain is
    // running at full level again.
    mc.root.gain = 0.5f;

    TestInterfaceContent content;
    // The control has to exist before the first load, since the test content skips ids it doesn't
    // hold.
    content.values.set ("Drive", 0.0);
    auto& handler = mc.getUserPresetHandler();
    handler.setInterfaceContent (&content);
    RecordingManager manager (mc);
    handler.registerStateManager (&manager);
    RecordingPresetListener listener;
    handler.addPresetListener (&listener);

    // Shared by the audio thread and the test thread without a lock, hence atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 }, nonFinite { 0 };
    std::atomic<float> lastLevel { 0.0f };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // The block is processed in place, so the input has to be filled in again before each
            // call.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 128);

            mc.processBlockChunked (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite.fetch_add (1);

            // The last sample of the block is the latest level, so a block that is still fading
            // doesn't count as back at 0.5.
            lastLevel.store (buffer.getSample (1, 127));
            numBlocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Wait until blocks are really flowing, so that the loads meet a running audio thread and not
    // one that is still starting.
    ASSERT_TRUE (pumpUntil ([&] { return numBlocks.load() > 20; }, 3000));

    constexpr int numLoads = 12;

    // An ok result doesn't mean that the tree is restored yet, which is why the restores are
    // waited for below. Load 3, for example, carries Drive 0.15 and the state value 3.
    for (int i = 0; i < numLoads; ++i)
        ASSERT_TRUE (handler.applyUserPresetTree (makePreset (i * 0.05, { { "MidiAutomation", i } }), {}, {}, false).wasOk());

    ASSERT_TRUE (pumpUntil ([&] { return handler.getNumRestores() == numLoads; }, 15000));
    // Restores, notifications and the return of the audio are waited for separately, as the
    // restore count alone says nothing about the other two.
    ASSERT_TRUE (pumpUntil ([&] { return listener.loaded.size() == numLoads && lastLevel.load() == 0.5f; }, 5000));

    // Ten further blocks show that rendering goes on after the last load, not just that one block
    // came through.
    const auto blocksAfter = numBlocks.load();
    ASSERT_TRUE (pumpUntil ([&] { return numBlocks.load() > blocksAfter + 10; }, 3000));
    // The flag has to be set before the join, because the audio loop ends only when it sees it.
    stop = true;
    audio.join();

    const std::lock_guard<std::mutex> lock (manager.mutex);
    ASSERT_EQ ((int) manager.values.size(), numLoads);

    for (int i = 0; i < numLoads; ++i)
    {
        EXPECT_EQ (manager.values[(size_t) i], i) << "each load applies its own tree, in order";
        EXPECT_EQ (manager.threadKinds[(size_t) i], KillStateHandler::SampleLoadingThread) << i;
        EXPECT_EQ (manager.states[(size_t) i], KillStateHandler::Suspended) << i << ": restored while the audio was silent";
    }

    // The last load wins: 11 * 0.05, computed just as in the loop, so the doubles can be compared
    // closely.
    EXPECT_DOUBLE_EQ ((double) content.values["Drive"], (numLoads - 1) * 0.05);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_FLOAT_EQ (lastLevel.load(), 0.5f) << "the audio came back";
    EXPECT_TRUE (mc.getKillStateHandler().hasNoPendingTickets());
}
