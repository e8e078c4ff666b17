#include "AutomationTestSupport.h"
#include "quor_test/CapturedLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

using namespace quor;
using namespace quor::test;

namespace
{
struct RecordingMPEListener : public MPEData::Listener
{
    void mpeEnabledChanged (bool enabled) override { enabledCalls.add (enabled); }
    void modulatorConnectionChanged (MPEData::Modulator* m, bool connected) override { connections.add ({ m, connected }); }
    void mpeDataRestored() override { ++restored; }
    void unconnectedModulatorRemoved() override { ++unconnectedRemoved; }

    juce::Array<bool> enabledCalls;
    juce::Array<std::pair<MPEData::Modulator*, bool>> connections;
    int restored = 0;
    int unconnectedRemoved = 0;
};

struct MPEFixture : public AutomationFixture
{
    MPEFixture()
    {
        glide = add<TestMPEModulator> ("MPEGlide");
        strike = add<TestMPEModulator> ("MPEStrikeVelocity");
        lift = add<TestMPEModulator> ("LiftMPE");
    }

    MPEData& mpe() { return midi().getMPEData(); }

    TestMPEModulator* glide = nullptr;
    TestMPEModulator* strike = nullptr;
    TestMPEModulator* lift = nullptr;
};
} // namespace

TEST (MPEData, PrettyNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "MPEStrikeVelocity", "Strike Velocity" },
        { "MPEGlide", "Glide" },
        { "LFOMPE", "LFO" },
        { "PressureMPE2", "Pressure2" },
        { "aPress", "a Press" },
        { "", "" },
    };

    for (const auto& [id, expected] : cases)
        EXPECT_EQ (MPEData::getPrettyName (id), expected) << id;
}

TEST (MPEData, EnablingTellsListenersOncePerChange)
{
    MPEFixture f;
    RecordingMPEListener l;
    f.mpe().addListener (&l);
    f.mpe().addListener (&l);

    f.mpe().setEnabled (true);
    f.mpe().setEnabled (true);
    f.mpe().setEnabled (false);

    EXPECT_EQ (l.enabledCalls, juce::Array<bool> ({ true, false }));
    f.mpe().removeListener (&l);

    // Every call queues the two reset messages as keyboard input: controller 74 at 64 and
    // the pitch-bend centre, both on channel 1. Calls while the pair is still pending (no
    // block ran) repeat what is queued and add nothing.
    auto& keyboard = f.mc.getKeyboardState();
    std::array<juce::MidiMessage, 8> pending;
    ASSERT_EQ (keyboard.takePendingInput (pending.data(), 8), 2);

    const uint8_t timbre[] = { 0xB0, 0x4A, 0x40 };
    const uint8_t bend[] = { 0xE0, 0x00, 0x40 };

    for (int i = 0; i < 2; ++i)
    {
        const auto* expected = (i % 2) == 0 ? timbre : bend;
        ASSERT_EQ (pending[(size_t) i].getRawDataSize(), 3);
        EXPECT_EQ (std::memcmp (pending[(size_t) i].getRawData(), expected, 3), 0) << i;
    }

    EXPECT_EQ (keyboard.takePendingInput (pending.data(), 8), 0);

    // Once a block has taken the pair, the next call queues it again.
    f.mpe().setEnabled (true);
    EXPECT_EQ (keyboard.takePendingInput (pending.data(), 8), 2);
    f.mpe().removeListener (&l);
}

TEST (MPEData, RepeatedRestoresWithoutBlocksNeverFillTheKeyboardQueue)
{
    // A host that loads states again and again before playback (a validator's parameter and
    // state sweep): the console stays quiet and the pair waits once.
    MPEFixture f;
    ScopedLogCapture log;

    for (int i = 0; i < 500; ++i)
        f.mpe().setEnabled (i % 2 == 0);

    EXPECT_EQ (f.mc.getKeyboardState().getNumPendingInput(), 2);
    EXPECT_FALSE (log.contains ("pending input is full"));
}

TEST (MPEData, AFullKeyboardQueueDropsTheResetWithOneLogLine)
{
    MPEFixture f;
    auto& keyboard = f.mc.getKeyboardState();

    // Other keyboard input that no block has taken yet fills the queue.
    for (int i = 0; i < CustomKeyboardState::maxPendingInput; ++i)
        ASSERT_TRUE (keyboard.addPendingInput (juce::MidiMessage::noteOn (2, i, (juce::uint8) 100)));

    ScopedLogCapture log;

    for (int i = 0; i < 50; ++i)
        f.mpe().setEnabled (true);

    std::array<juce::MidiMessage, 64> all;
    EXPECT_EQ (keyboard.takePendingInput (all.data(), 64), CustomKeyboardState::maxPendingInput);
    EXPECT_TRUE (log.contains ("MPE: the keyboard's pending input is full; 1 reset message dropped"));
    // 100 drops, one line: the rest are counted into the next line, at most one per interval.
    EXPECT_EQ (log.count ("pending input is full"), 1);
}

TEST (MPEData, ThreadsFindingTheQueueFullTogetherLogOneLine)
{
    MPEFixture f;
    auto& keyboard = f.mc.getKeyboardState();

    for (int i = 0; i < CustomKeyboardState::maxPendingInput; ++i)
        ASSERT_TRUE (keyboard.addPendingInput (juce::MidiMessage::noteOn (2, i, (juce::uint8) 100)));

    quor::test::CapturedLog log;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&f] {
            for (int i = 0; i < 500; ++i)
                f.mpe().setEnabled (i % 2 == 0);
        });

    for (auto& t : threads)
        t.join();

    int lines = 0;

    for (const auto& l : log.getLines())
        lines += l.contains ("pending input is full") ? 1 : 0;

    // One line at once; a second only if the threads ran longer than the interval.
    EXPECT_GE (lines, 1);
    EXPECT_LE (lines, 2);
    EXPECT_EQ (keyboard.getNumPendingInput(), CustomKeyboardState::maxPendingInput);
}

TEST (MPEData, PendingControllerMessagesCoalesceOnlyWhenTheyRepeatTheNewestValue)
{
    CustomKeyboardState keyboard;
    const auto cc = [] (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); };

    ASSERT_TRUE (keyboard.addPendingInput (cc (1, 74, 64)));
    ASSERT_TRUE (keyboard.addPendingInput (cc (1, 74, 64)));  // repeats the newest 74: nothing added
    ASSERT_TRUE (keyboard.addPendingInput (cc (2, 74, 64)));  // another channel
    ASSERT_TRUE (keyboard.addPendingInput (cc (1, 74, 10)));  // a new value
    ASSERT_TRUE (keyboard.addPendingInput (cc (1, 74, 64)));  // back to 64: the newest 74 is 10, so it is added
    ASSERT_TRUE (keyboard.addPendingInput (juce::MidiMessage::pitchWheel (1, 8192)));
    ASSERT_TRUE (keyboard.addPendingInput (juce::MidiMessage::pitchWheel (1, 8192)));
    ASSERT_TRUE (keyboard.addPendingInput (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)));
    ASSERT_TRUE (keyboard.addPendingInput (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90))); // notes never coalesce

    std::array<juce::MidiMessage, 16> taken;
    ASSERT_EQ (keyboard.takePendingInput (taken.data(), 16), 7);
    EXPECT_EQ (taken[1].getChannel(), 2);
    EXPECT_EQ (taken[2].getControllerValue(), 10);
    EXPECT_EQ (taken[3].getControllerValue(), 64);
    EXPECT_TRUE (taken[4].isPitchWheel());
    EXPECT_TRUE (taken[5].isNoteOn() && taken[6].isNoteOn());
}

TEST (MPEData, ConnectingDisconnectingAndUnconnectedIds)
{
    MPEFixture f;
    RecordingMPEListener l;
    f.mpe().addListener (&l);

    f.mpe().connectModulator (f.strike);
    f.mpe().connectModulator (f.strike); // twice changes nothing
    f.mpe().connectModulator (f.glide, -1);

    EXPECT_EQ (f.mpe().getNumConnected(), 2);
    EXPECT_EQ (f.mpe().getConnectedModulator (0), f.strike);
    EXPECT_EQ (f.mpe().getConnectedModulator (2), nullptr);
    EXPECT_EQ (f.strike->connectedCalls, 1);
    EXPECT_EQ (f.mpe().findModulator ("MPEGlide"), f.glide);
    EXPECT_EQ (f.mpe().findModulator ("Gain1"), nullptr);

    EXPECT_EQ (f.mpe().getUnconnectedModulatorIds (false), juce::StringArray ({ "LiftMPE" }));
    EXPECT_EQ (f.mpe().getUnconnectedModulatorIds (true), juce::StringArray ({ "Lift" }));

    // Notifications run on the message thread (at once here) for the other listeners only.
    ASSERT_EQ (l.connections.size(), 1);
    EXPECT_EQ (l.connections[0].first, f.strike);

    f.mpe().disconnectModulator (f.lift); // not connected
    EXPECT_EQ (l.unconnectedRemoved, 1);

    f.mpe().disconnectModulator (f.strike);
    EXPECT_FALSE (f.mpe().isConnected (f.strike));
    ASSERT_EQ (l.connections.size(), 2);
    EXPECT_FALSE (l.connections[1].second);

    f.mpe().removeListener (&l);
}

TEST (MPEData, GoldenTreeKeepsTheIntensity)
{
    MPEFixture f;
    f.strike->intensity = 0.25f;
    f.strike->smoothing = 40.0f;
    f.glide->intensity = 0.5f;

    f.mpe().setEnabled (true);
    f.mpe().connectModulator (f.strike, -1);
    f.mpe().connectModulator (f.glide, -1);

    const auto saved = f.mpe().saveToValueTree();
    EXPECT_EQ (toGoldenXml (saved),
               R"(<MPEData Enabled="1">)"
               R"(<Processor ID="MPEStrikeVelocity" Bypassed="0" Intensity="0.25" SmoothingTime="40.0"/>)"
               R"(<Processor ID="MPEGlide" Bypassed="0" Intensity="0.5" SmoothingTime="0.0"/>)"
               R"(</MPEData>)");

    // A restore on this (message) thread runs at once while no audio runs.
    f.mpe().resetState();
    EXPECT_EQ (f.mpe().getNumConnected(), 0);
    EXPECT_FALSE (f.mpe().isEnabled());
    EXPECT_EQ (f.strike->intensity, 1.0f);
    EXPECT_GE (f.strike->numResets, 1);

    f.mpe().loadFromValueTree (saved);
    EXPECT_TRUE (f.mpe().isEnabled());
    ASSERT_EQ (f.mpe().getNumConnected(), 2);
    EXPECT_EQ (f.mpe().getConnectedModulator (0), f.strike);
    EXPECT_EQ (f.mpe().getConnectedModulator (1), f.glide);
    EXPECT_EQ (f.strike->intensity, 0.25f); // kept, not forced to 1
    EXPECT_EQ (f.strike->smoothing, 40.0f);
    EXPECT_EQ (f.glide->intensity, 0.5f);
    EXPECT_EQ (toGoldenXml (f.mpe().saveToValueTree()), toGoldenXml (saved));
}

TEST (MPEData, RestoreDefaultsAndUnknownModulators)
{
    MPEFixture f;
    RecordingMPEListener l;
    f.mpe().addListener (&l);
    f.mpe().setEnabled (true);
    f.strike->intensity = 0.1f;

    // No "Enabled": off. No "Intensity": 1. An unknown id, or a processor that is no MPE
    // modulator, is skipped.
    f.mpe().loadFromValueTree (juce::ValueTree::fromXml (R"(<MPEData>
        <Processor ID="MPEStrikeVelocity" SmoothingTime="5"/>
        <Processor ID="Nope"/><Processor ID="Gain1"/>
        <Processor ID="MPEGlide" Intensity="nan"/></MPEData>)"));

    EXPECT_FALSE (f.mpe().isEnabled());
    ASSERT_EQ (f.mpe().getNumConnected(), 2);
    EXPECT_EQ (f.strike->intensity, 1.0f);
    EXPECT_EQ (f.strike->smoothing, 5.0f);
    EXPECT_EQ (f.glide->intensity, 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return l.restored == 1; }));
    f.mpe().removeListener (&l);
}

TEST (MPEData, ADeletedModulatorLeavesTheList)
{
    MPEFixture f;
    RecordingMPEListener l;
    f.mpe().addListener (&l);
    f.mpe().connectModulator (f.glide, -1);
    f.mpe().connectModulator (f.strike, -1);

    // Deleted through the tree: the delete listeners hear of it on the message thread first.
    auto* glide = f.glide;
    glide->sendDeleteMessage();
    f.root->getHandler()->remove (glide, true);

    EXPECT_EQ (f.mpe().getNumConnected(), 1);
    EXPECT_EQ (f.mpe().getConnectedModulator (0), f.strike);
    ASSERT_EQ (l.connections.size(), 1);
    EXPECT_FALSE (l.connections[0].second);

    // Deleted without being told: the weak reference drops it from every query.
    f.root->getHandler()->remove (f.strike, true);
    EXPECT_EQ (f.mpe().getConnectedModulator (0), nullptr);
    EXPECT_FALSE (f.mpe().saveToValueTree().getNumChildren() > 0);
    f.mpe().removeListener (&l);
}
