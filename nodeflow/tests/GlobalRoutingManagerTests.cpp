#include "nodeflow/core/Error.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace nodeflow;
using namespace nodeflow::routing;

namespace routingmanager_test
{
using Manager = GlobalRoutingManager;
using SlotType = Manager::SlotType;

/** Records every value a cable hands it. */
struct RecordingTarget : public Manager::CableTargetBase
{
    // Keeps the values in order of arrival, so a test can check both how often and in which order
    // the cable called.
    void sendValue (double v) override { values.push_back (v); }
    juce::String getTargetId() const override { return "Recorder"; }

    std::vector<double> values;
};

/** A target that sends every value it hears back into the cable as its source. */
struct EchoingTarget : public Manager::CableTargetBase
{
    void sendValue (double v) override
    {
        ++numCalls;
        // Passing this as the source is what ends the feedback: the cable leaves the sender out,
        // so the echo isn't called again for its own answer.
        cable->sendValue (this, v);
    }

    juce::String getTargetId() const override { return "Echo"; }

    // Must be set before the echo is added to a cable, because attaching calls sendValue() at
    // once.
    Manager::Cable* cable = nullptr;
    int numCalls = 0;
};

/** Stands for a send or receive node. */
struct NodeStandIn : public Manager::SelectableTargetBase
{
    juce::String getTargetId() const override { return "node"; }
};

/** Keeps the last slot list the manager broadcast. */
struct SlotListListener
{
    // Starts at a kind the cable tests don't expect, so a later Cable shows that a message really
    // arrived.
    SlotType lastType = SlotType::Signal;
    juce::StringArray lastIds;
    int numMessages = 0;

    // Lets the broadcaster and SafeLambda notice that the listener has been destroyed, instead of
    // calling into a dead object.
    JUCE_DECLARE_WEAK_REFERENCEABLE (SlotListListener)
};

Manager::Cable::Ptr cableOf (Manager& m, const juce::String& id)
{
    // The cast is unchecked and relies on the manager making a Cable for SlotType::Cable. The slot
    // is created if the id is new, otherwise the existing one is returned.
    return static_cast<Manager::Cable*> (m.getOrCreateSlot (id, SlotType::Cable).get());
}

Manager::Signal::Ptr signalOf (Manager& m, const juce::String& id)
{
    return static_cast<Manager::Signal*> (m.getOrCreateSlot (id, SlotType::Signal).get());
}

PlaybackSpecs makeSpecs (double rate, int blockSize, int numChannels)
{
    PlaybackSpecs s;
    s.sampleRate = rate;
    s.blockSize = blockSize;
    s.numChannels = numChannels;
    return s;
}

/** A block of numChannels channels whose sample (c, i) is base + c * 1000 + i. */
struct Block
{
    // Samples are distinct across channels as long as a block stays below 1000 samples: with base
    // 1, channel 2, sample 63 is 2064. A misplaced channel or offset therefore shows up as a wrong
    // number.
    Block (int numChannels, int numSamples, float base = 0.0f)
        : audio ((size_t) numChannels, std::vector<float> ((size_t) numSamples)), pointers ((size_t) numChannels)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
                audio[(size_t) c][(size_t) i] = base + (float) (c * 1000 + i);

            pointers[(size_t) c] = audio[(size_t) c].data();
        }

        // The process data points into this object's own vectors, so a Block has to stay in place
        // and outlive each push or pull that uses it.
        data.data = pointers.data();
        data.numChannels = numChannels;
        data.numSamples = numSamples;
    }

    // Wipes the ramp from the constructor before a pull, so that what is read afterwards can only
    // come from the slot.
    void clear()
    {
        for (auto& ch : audio)
            std::fill (ch.begin(), ch.end(), 0.0f);
    }

    float at (int c, int i) const { return audio[(size_t) c][(size_t) i]; }

    std::vector<std::vector<float>> audio;
    std::vector<float*> pointers;
    ProcessBlockData data;
};
} // namespace routingmanager_test

using namespace routingmanager_test;

//==============================================================================
TEST (GlobalCable, ValuesAreClampedToTheUnitRangeAndDeliveredEveryTime)
{
    Manager::Ptr m = new Manager();
    auto cable = cableOf (*m, "c");
    RecordingTarget t;
    cable->addTarget (&t);
    ASSERT_EQ (t.values, std::vector<double> ({ 0.0 })); // a fresh cable hands 0 at once
    t.values.clear();

    // Finite values are clamped to 0..1, so 3.0 becomes 1. NaN and infinity both become 0;
    // infinity is not treated as a large value. The repeated 0.25 is there to show that equal
    // values are not filtered out.
    const struct { double sent, stored; } cases[] = {
        { -0.5, 0.0 }, { 3.0, 1.0 }, { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 }, { 0.25, 0.25 }, { 0.25, 0.25 },
    };

    for (const auto& c : cases)
    {
        cable->sendValue (nullptr, c.sent);
        EXPECT_EQ (cable->getValue(), c.stored) << c.sent;
        // Stops the test before back() is called on an empty vector.
        ASSERT_FALSE (t.values.empty());
        EXPECT_EQ (t.values.back(), c.stored) << c.sent;
    }

    // Equal values are delivered again: one call per send.
    EXPECT_EQ (t.values.size(), std::size (cases));
    // The target is detached while it still exists: it was declared after the cable's pointer and
    // so is destroyed first.
    cable->removeTarget (&t);
}

TEST (GlobalCable, TheSenderIsNotCalledBackAndReattachingResends)
{
    Manager::Ptr m = new Manager();
    auto cable = cableOf (*m, "c");
    RecordingTarget a, b;
    EchoingTarget echo;
    echo.cable = cable.get();

    cable->addTarget (&a);
    cable->addTarget (&b);
    cable->addTarget (&echo); // hears 0 and answers it as its own source
    // The echo's answer to its first 0 has already reached a and b, so the records are emptied
    // before the send that counts.
    a.values.clear();
    b.values.clear();

    // a sends: b and the echo hear it; the echo's answer reaches a and b, never the echo.
    cable->sendValue (&a, 0.4);
    EXPECT_EQ (a.values, std::vector<double> ({ 0.4 }));      // only the echo's answer
    EXPECT_EQ (b.values, std::vector<double> ({ 0.4, 0.4 })); // the value, and the answer
    EXPECT_EQ (echo.numCalls, 2);                             // at attachment and for 0.4

    // Attaching again keeps one entry but hands the current value again.
    b.values.clear();
    cable->addTarget (&b);
    // One entry, not two: the attachment resends to b itself, and the echo isn't triggered.
    EXPECT_EQ (b.values, std::vector<double> ({ 0.4 }));
    EXPECT_EQ (cable->getNumTargets(), 3);
    EXPECT_TRUE (cable->isConnectedTo (&b));

    cable->removeTarget (&echo);
    cable->removeTarget (&a);
    cable->removeTarget (&b);
    EXPECT_FALSE (cable->isConnected());
}

TEST (GlobalCable, IdsAreCaseSensitiveAndKindsAreSeparateNameSpaces)
{
    Manager::Ptr m = new Manager();
    auto upper = cableOf (*m, "Gain");
    auto lower = cableOf (*m, "gain");
    EXPECT_NE (upper, lower);
    // Asking for a known id returns the same object, which is how separate nodes meet on one
    // cable.
    EXPECT_EQ (cableOf (*m, "Gain"), upper);

    auto signal = m->getOrCreateSlot ("Gain", SlotType::Signal);
    // Both sides are compared as SlotBase pointers, since a Signal and a Cable pointer have no
    // direct comparison. A shared id must still give two objects.
    EXPECT_NE (signal.get(), static_cast<Manager::SlotBase*> (upper.get()));
    EXPECT_EQ (m->getIdList (SlotType::Cable), juce::StringArray ("Gain", "gain"));
    EXPECT_EQ (m->getIdList (SlotType::Signal), juce::StringArray ("Gain"));
}

TEST (GlobalCable, TheLastTargetGoneRemovesTheCableAndBroadcastsTheList)
{
    Manager::Ptr m = new Manager();
    SlotListListener listener;
    m->slotListBroadcaster.addListener (listener, [] (SlotListListener& l, SlotType t, juce::StringArray ids) {
        l.lastType = t;
        l.lastIds = ids;
        ++l.numMessages;
    }, false);

    auto keep = cableOf (*m, "keep");
    auto gone = cableOf (*m, "gone");
    RecordingTarget t1, t2;
    keep->addTarget (&t1);
    gone->addTarget (&t2);
    gone->sendValue (nullptr, 0.8);

    // Waits until the list with both cables has come through the message loop. Resetting the
    // counter after that makes the next message one that the removal caused.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.lastIds.size() == 2; }));
    listener.numMessages = 0;

    // A cable without targets counts as unused, even though this test still holds a pointer to it
    // and it has been sent 0.8.
    gone->removeTarget (&t2);
    m->removeUnusedSlots (SlotType::Cable);

    EXPECT_EQ (m->getIdList (SlotType::Cable), juce::StringArray ("keep"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.numMessages > 0; }));
    EXPECT_EQ (listener.lastType, SlotType::Cable);
    EXPECT_EQ (listener.lastIds, juce::StringArray ("keep"));

    // Asking again makes a new cable, at 0.
    auto again = cableOf (*m, "gone");
    // The old cable is still held by gone, so its address can't be reused and the comparison is
    // reliable.
    EXPECT_NE (again, gone);
    EXPECT_EQ (again->getValue(), 0.0);

    keep->removeTarget (&t1);
    m->slotListBroadcaster.removeListener (listener);
}

TEST (GlobalCable, ASlotEditorHearsTheCurrentListAtOnceAndADeadOneIsDropped)
{
    Manager::Ptr m = new Manager();
    auto a = cableOf (*m, "a");
    auto b = cableOf (*m, "b");
    // Both cables have to be in the broadcaster's last value first, because the first call to a
    // new listener hands over exactly that value.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::get<1> (m->slotListBroadcaster.getLastValue()).size() == 2; }));

    auto record = [] (SlotListListener& l, SlotType t, juce::StringArray ids) {
        l.lastType = t;
        l.lastIds = ids;
        ++l.numMessages;
    };

    // Added: called at once with the list as it is, before any change is sent.
    SlotListListener editor;
    m->slotListBroadcaster.addListener (editor, record);
    EXPECT_EQ (editor.numMessages, 1);
    EXPECT_EQ (editor.lastType, SlotType::Cable);
    EXPECT_EQ (editor.lastIds, juce::StringArray ("a", "b"));

    // Allocated on its own so that it can be destroyed in the middle of the test without a
    // removeListener() call.
    auto closed = std::make_unique<SlotListListener>();
    m->slotListBroadcaster.addListener (*closed, record);
    EXPECT_EQ (m->slotListBroadcaster.getNumListeners(), 2);

    // The closed editor's item is bound to nothing now and goes with the next send.
    closed.reset();
    // The new cable triggers the send in which the dead item is dropped; the count is therefore
    // checked only after the message has arrived.
    auto c = cableOf (*m, "c");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor.lastIds.size() == 3; }));
    EXPECT_EQ (m->slotListBroadcaster.getNumListeners(), 1);
    // One call when the editor was added and one for the list with c.
    EXPECT_EQ (editor.numMessages, 2);

    m->slotListBroadcaster.removeListener (editor);
}

// Shows the binding that the broadcaster tests depend on: an item holds its target weakly, passes
// its arguments by value, and turns into a null-bound item when the target dies.
TEST (SafeLambdas, AnItemIsBoundToItsLiveTargetAndToNullOnceTheTargetIsGone)
{
    auto target = std::make_unique<SlotListListener>();
    int calls = 0;
    quor::SafeLambda<SlotListListener, void, SlotType, juce::StringArray> item (target.get(), [&calls] (SlotListListener& l, SlotType, juce::StringArray ids) {
        ids.add ("changed"); // a copy: the caller's array stays
        l.lastIds = ids;
        ++calls;
    });

    juce::StringArray ids ("x");
    item.call (SlotType::Cable, ids);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (ids, juce::StringArray ("x"));
    EXPECT_TRUE (item.isValid());
    EXPECT_TRUE (item.isBoundTo (target.get()));
    // While the target lives, null is not a match. The same question answers true after the reset
    // below, so isBoundTo (nullptr) is the test for a dead item.
    EXPECT_FALSE (item.isBoundTo (nullptr));

    target.reset();
    item.call (SlotType::Cable, ids);
    EXPECT_EQ (calls, 1) << "a call to a dead target does nothing";
    EXPECT_FALSE (item.isValid());
    EXPECT_TRUE (item.isBoundTo (nullptr));
    EXPECT_FALSE (item.matches (nullptr)) << "removal by target never takes the dead ones for null";

    // An item made with a null target behaves like one whose target has died: calling it does
    // nothing and the counter stays at 1.
    quor::SafeLambda<SlotListListener, void, SlotType, juce::StringArray> empty (nullptr, [&calls] (SlotListListener&, SlotType, juce::StringArray) { ++calls; });
    empty.call (SlotType::Signal, ids);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (empty.isBoundTo (nullptr));
}

// Compares the runtime hash and id colour with values a separate script computes for the same ids.
// Anything that stores or matches hashes relies on them staying the same.
TEST (GlobalCable, HashAndIdColourMatchAnIndependentImplementation)
{
    // A missing node.js fails the test rather than skipping it, so the comparison can't silently
    // drop out of a run.
    if (! quor::test::isProgramAvailable ({ "node", "--version" }))
        GTEST_FAIL() << "node.js is needed (scripts/setup.sh installs it)";

    // The ids mix plain ASCII with multi-byte UTF-8 text, where hashing bytes instead of
    // characters could give a different result.
    const juce::StringArray ids { "A", "gain", juce::CharPointer_UTF8 ("\xc3\xbc"), juce::CharPointer_UTF8 ("\xf0\x9f\x8e\x9b\xef\xb8\x8f"), "" };
    juce::Array<juce::var> list;

    for (const auto& id : ids)
        list.add (id);

    // The script is found through the QUOR_SOURCE_DIR environment variable, which therefore has to
    // point at the source tree when the tests run.
    const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                            .getChildFile ("nodeflow/tests/fixtures/routing/id_colour.js");
    juce::String output;
    // All ids travel as one JSON argument, on a single line, so spaces or unusual characters need
    // no separate handling.
    ASSERT_EQ (quor::test::runProgram ({ "node", script.getFullPathName(), juce::JSON::toString (list, true) }, &output), 0) << output;

    const auto lines = juce::StringArray::fromLines (output.trim());
    // One output line per id is required before the loop below pairs them by index.
    ASSERT_EQ (lines.size(), ids.size()) << output;

    for (int i = 0; i < ids.size(); ++i)
    {
        // Each line holds the hash as a decimal number, then the colour as hexadecimal ARGB.
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", "");
        Manager::Ptr m = new Manager();
        auto cable = cableOf (*m, ids[i]);

        EXPECT_EQ (cable->getRuntimeHash(), fields[0].getIntValue()) << ids[i];
        // Read as 64 bits and then narrowed, so a colour with its top alpha bit set keeps all 32
        // bits.
        EXPECT_EQ (Manager::getIdColour (ids[i]).getARGB(), (juce::uint32) fields[1].getHexValue64()) << ids[i];
    }

    Manager::Ptr m = new Manager();
    // A fixed point that needs no script output: a one-character id hashes to its character code,
    // and "A" is 65.
    EXPECT_EQ (cableOf (*m, "A")->getRuntimeHash(), 65);
}

//==============================================================================
TEST (GlobalCableRuntimeTarget, CompiledListenersConnectOnceAndHearLaterValues)
{
    Manager::Ptr m = new Manager();
    auto cable = cableOf (*m, "mod");
    // Sent before anyone connects, so that a replay of the current value to a new listener would
    // be noticed below.
    cable->sendValue (nullptr, 0.6);

    struct Listener
    {
        // A compiled listener is a plain function plus an object pointer; the cast must match the
        // object stored in l.
        static void onValue (void* o, double v) { static_cast<Listener*> (o)->values.push_back (v); }
        std::vector<double> values;
    } compiled;

    RuntimeTargetListener l { &compiled, &Listener::onValue };
    const auto connection = cable->createConnection();

    EXPECT_EQ ((int) connection.type, 2);
    EXPECT_EQ (connection.hash, cable->getRuntimeHash());
    // connect() returns whether something changed. The second call with the same listener is
    // refused, so the target's text still counts 1.
    EXPECT_TRUE (connection.connect (&l));
    EXPECT_FALSE (connection.connect (&l));
    EXPECT_TRUE (compiled.values.empty()); // a new listener waits for the next value

    EXPECT_EQ (cable->getOrCreateRuntimeTarget().getTargetId(), "RuntimeTargets (1)");
    EXPECT_TRUE (cable->isConnected()); // the runtime target is one of the cable's targets

    // A value sent through the connection goes into the cable and comes back to the connected
    // listener, unlike a target that names itself as the source. It arrives before the 0.9 sent to
    // the cable directly.
    connection.sendValue (0.3);
    cable->sendValue (nullptr, 0.9);
    EXPECT_EQ (compiled.values, std::vector<double> ({ 0.3, 0.9 }));

    EXPECT_TRUE (connection.disconnect (&l));
    EXPECT_FALSE (connection.disconnect (&l));
    // After the disconnect this value must not arrive, so the list stays at two entries.
    cable->sendValue (nullptr, 0.1);
    EXPECT_EQ (compiled.values.size(), 2u);
}

//==============================================================================
TEST (GlobalSignal, TheBufferGrowsNeverShrinksAndLaysOutEveryChannelCount)
{
    Manager::Ptr m = new Manager();
    auto slot = signalOf (*m, "bus");
    NodeStandIn send;

    // The buffer holds every channel in one piece: 2 channels of 512 samples make 1024.
    ASSERT_TRUE (slot->setSendNode (&send, makeSpecs (44100.0, 512, 2)).wasOk());
    EXPECT_EQ (slot->getBufferSize(), 1024);

    // Only 2 * 256 = 512 samples are needed now, but the buffer stays at 1024 and the two channel
    // views remain 512 apart.
    ASSERT_TRUE (slot->setSendNode (&send, makeSpecs (44100.0, 256, 2)).wasOk());
    EXPECT_EQ (slot->getBufferSize(), 1024);
    EXPECT_EQ (slot->getChannelView (1) - slot->getChannelView (0), 512);

    // At 64 samples these layouts need 448, 768 and 1024 samples, so they all fit into the buffer
    // that is already there.
    for (int numChannels : { 7, 12, 16 })
    {
        ASSERT_TRUE (slot->setSendNode (&send, makeSpecs (44100.0, 64, numChannels)).wasOk());

        for (int c = 0; c < numChannels; ++c)
            ASSERT_NE (slot->getChannelView (c), nullptr) << numChannels << " channels, view " << c;

        Block in (numChannels, 64, 1.0f), out (numChannels, 64);
        out.clear();
        slot->push (in.data, 1.0f);
        slot->pull (out.data, 1.0f, 0);

        // The last sample of each channel is checked because overlapping channels would overwrite
        // the ends of their neighbours.
        for (int c = 0; c < numChannels; ++c)
            EXPECT_EQ (out.at (c, 63), in.at (c, 63)) << numChannels << " channels, channel " << c;

        // The ramp rises, so a channel's peak is its last sample. For 16 channels that is 1 + 15 *
        // 1000 + 63 = 15064.
        EXPECT_EQ (slot->getPeak (numChannels - 1), in.at (numChannels - 1, 63));
    }

    // Preparing with 17 channels still reports success; the only sign is that the views are null.
    // Code that uses a view has to check for that.
    ASSERT_TRUE (slot->setSendNode (&send, makeSpecs (44100.0, 64, 17)).wasOk());
    EXPECT_EQ (slot->getChannelView (0), nullptr); // more channels than views: not laid out
}

TEST (GlobalSignal, SmallerReceiveBlocksWalkThroughTheSlotBlockAndWrap)
{
    Manager::Ptr m = new Manager();
    auto slot = signalOf (*m, "bus");
    NodeStandIn send, receive;
    ASSERT_TRUE (slot->setSendNode (&send, makeSpecs (48000.0, 512, 2)).wasOk());
    ASSERT_TRUE (slot->addReceiveNode (&receive, makeSpecs (48000.0, 64, 2)).wasOk());

    Block in (2, 512);
    // The gains of push and pull multiply: 0.5 here and 1 in each pull, so receivers get half the
    // input.
    slot->push (in.data, 0.5f);

    int position = 0;

    // Eight steps of 64 cover the 512 samples; the ninth shows the wrap, since 8 * 64 = 512 gives
    // start 0 again.
    for (int step = 0; step < 9; ++step)
    {
        Block out (2, 64);
        out.clear();
        const int start = position;
        // The caller carries the read position: it hands in the last returned one and keeps the
        // new one, so each receiver can walk through the block on its own.
        position = slot->pull (out.data, 1.0f, position);

        EXPECT_EQ (start, (step * 64) % 512);
        EXPECT_EQ (out.at (1, 0), 0.5f * in.at (1, start)) << step;
        EXPECT_EQ (out.at (1, 63), 0.5f * in.at (1, start + 63)) << step;
    }

    // A window that would pass the end of the slot block starts again at 0.
    Block out (2, 64);
    out.clear();
    // 480 + 64 = 544 is past 512, so the read starts at 0 and returns 64 as the next position. The
    // window isn't split across the end.
    EXPECT_EQ (slot->pull (out.data, 1.0f, 480), 64);
    EXPECT_EQ (out.at (0, 0), 0.5f * in.at (0, 0));
}

TEST (GlobalSignal, ShortHostBlocksHearTheCurrentBlock)
{
    Manager::Ptr m = new Manager();
    auto slot = signalOf (*m, "bus");
    NodeStandIn send;
    ASSERT_TRUE (slot->setSendNode (&send, makeSpecs (48000.0, 512, 1)).wasOk());

    // The host plays blocks of 256 into a slot prepared for 512: every pull of the same
    // length reads the block just pushed, never the stale second half.
    int position = 0;

    // The bases lie far apart, so a sample left over from an earlier block can't pass for a
    // current one. In the second round the output must run from 20000 to 20255.
    for (float base : { 10.0f, 20000.0f, 40000.0f })
    {
        Block in (1, 256, base), out (1, 256);
        out.clear();
        slot->push (in.data, 1.0f);
        // The returned position is fed back as a receive node would do it; a position that moved
        // on to 256 would read samples this push did not write.
        position = slot->pull (out.data, 1.0f, position);
        EXPECT_EQ (out.at (0, 0), base);
        EXPECT_EQ (out.at (0, 255), base + 255.0f);
    }
}

TEST (GlobalSignal, ReceiveNodesGetTheWorstMismatchAndASecondSendNodeIsRefused)
{
    Manager::Ptr m = new Manager();
    auto slot = signalOf (*m, "bus");
    NodeStandIn first, second, receive;

    // Without a send node there are no specs to compare with, which is reported as "Unconnected".
    // The receiver is attached all the same.
    EXPECT_EQ (slot->addReceiveNode (&receive, makeSpecs (44100.0, 512, 2)).getErrorMessage(), "Unconnected");
    ASSERT_TRUE (slot->setSendNode (&first, makeSpecs (44100.0, 512, 2)).wasOk());

    // Only one error is reported, in the order block size, channels, sample rate. The fourth row
    // differs in all three and reports 512 against 1024; the second differs in channels and rate
    // and reports the channels. A receiver with smaller blocks, as in the last row, is fine.
    const struct { PlaybackSpecs receiver; Error expected; } cases[] = {
        { makeSpecs (44100.0, 512, 1), { Error::ChannelMismatch, 2, 1 } },
        { makeSpecs (48000.0, 512, 1), { Error::ChannelMismatch, 2, 1 } },
        { makeSpecs (48000.0, 512, 2), { Error::SampleRateMismatch, 44100, 48000 } },
        { makeSpecs (48000.0, 1024, 1), { Error::BlockSizeMismatch, 512, 1024 } },
        { makeSpecs (44100.0, 256, 2), {} },
    };

    for (const auto& c : cases)
    {
        const auto r = slot->addReceiveNode (&receive, c.receiver);
        // A Result carries only text, so the expected error is turned into its message first; a
        // valid connection has an empty one.
        EXPECT_EQ (r.getErrorMessage(), c.expected.isOk() ? juce::String() : Error::getErrorMessage (c.expected));
    }

    EXPECT_TRUE (Error::getErrorMessage ({ Error::ChannelMismatch, 2, 1 }).contains ("Channel amount mismatch"));
    EXPECT_EQ (slot->getNumReceiveNodes(), 1); // attached once, whatever the results

    // The slot belongs to the first send node until that one goes. A second is refused without
    // disturbing it, while the first may prepare again with new specs.
    EXPECT_EQ (slot->setSendNode (&second, makeSpecs (44100.0, 512, 2)).getErrorMessage(), "Slot already has a send node");
    EXPECT_TRUE (slot->isSendNode (&first));
    EXPECT_TRUE (slot->setSendNode (&first, makeSpecs (44100.0, 256, 2)).wasOk());
    EXPECT_TRUE (slot->isConnected());
}

TEST (GlobalSignal, ASlotWithoutItsSendNodeIsOutOfUse)
{
    Manager::Ptr m = new Manager();
    auto slot = signalOf (*m, "bus");
    // Held by pointer so that the receiver can be destroyed before the slot, which is how a
    // deleted node leaves it.
    auto receive = std::make_unique<NodeStandIn>();

    {
        NodeStandIn send;
        slot->setSendNode (&send, makeSpecs (44100.0, 64, 2));
        slot->addReceiveNode (receive.get(), makeSpecs (44100.0, 64, 2));
        EXPECT_TRUE (slot->isConnected());
    }

    // Destroying the send node was enough to disconnect it; no explicit removal was called.
    EXPECT_FALSE (slot->isConnected());
    m->removeUnusedSlots (SlotType::Signal);
    EXPECT_EQ (m->getIdList (SlotType::Signal), juce::StringArray ("bus")); // a receiver remains

    receive.reset();
    // With both nodes gone the slot leaves the list, although this test still holds a pointer to
    // it.
    m->removeUnusedSlots (SlotType::Signal);
    EXPECT_TRUE (m->getIdList (SlotType::Signal).isEmpty());
}

//==============================================================================
TEST (EventDataStorage, RowsAreSharedModulo1024AndSlotsModulo16)
{
    Manager::Ptr m = new Manager();
    auto& s = m->eventData;

    s.write (5, 3, 0.25);
    // 1029 - 1024 = 5, so both events share a row and the later write takes it over. The row
    // remembers its event id, so a read for event 5 finds nothing rather than the other event's
    // value.
    s.write (1029, 3, 0.75);
    EXPECT_FALSE (s.read (5, 3).has_value());
    EXPECT_EQ (s.read (1029, 3).value_or (-1.0), 0.75);

    // 17 modulo 16 is slot 1, so the value can be read back through either number.
    s.write (7, 17, 0.5);
    EXPECT_EQ (s.read (7, 1).value_or (-1.0), 0.5);

    EXPECT_FALSE (s.read (0, 0).has_value()); // id 0 is never written by a note
    // The last-write fields keep the arguments as given, slot 17 and not 1, and the reads in
    // between leave them alone.
    EXPECT_EQ (s.lastEventId, 7);
    EXPECT_EQ (s.lastSlot, 17);
    EXPECT_EQ (s.lastValue, 0.5);
}

//==============================================================================
namespace routingmanager_test
{
/** Sends every value it hears on into the next cable of a row, as its own source, by a
    plain send or through the next cable's compiled-node connection. */
struct ForwardingTarget : public Manager::CableTargetBase
{
    // Runs inside the send of the cable before it, so a row of these nests one send per cable on
    // the same thread.
    void sendValue (double v) override
    {
        ++numCalls;

        // The last forwarder of a row has nowhere to go and only counts the call.
        if (next == nullptr)
            return;

        // The connection names no source, while the plain send passes this one. Both must count
        // towards the nesting limit.
        if (throughConnection)
            connection.sendValue (v);
        else
            next->sendValue (this, v);
    }

    juce::String getTargetId() const override { return "Forward"; }

    // Not owned: the test's cable list keeps it alive for as long as forwarding can happen.
    Manager::Cable* next = nullptr;
    bool throughConnection = false;
    RuntimeTargetConnection connection;
    int numCalls = 0;
};
} // namespace routingmanager_test

// A row of cables, each forwarding into the next: a value passes maxNestedSends cables on
// one thread and stops at the first one past them (which keeps its old value); a shorter
// row is passed to its end. Both ways into a cable count alike: a plain send and a compiled
// node's connection.
TEST (GlobalCable, NestedSendsStopAtTheNestingLimitWhicheverWayTheyEnter)
{
    constexpr int limit = Manager::Cable::maxNestedSends;

    for (const bool throughConnection : { false, true })
    {
        // The sizes close in on the limit from both sides, where an error by one would show, and
        // add the shortest rows and one well past it.
        for (const int numCables : { 1, 2, limit - 1, limit, limit + 1, limit + 8 })
        {
            SCOPED_TRACE (juce::String (numCables) + (throughConnection ? " cables, compiled connections" : " cables, plain sends"));

            Manager::Ptr m = new Manager();
            std::vector<Manager::Cable::Ptr> cables;
            std::vector<std::unique_ptr<ForwardingTarget>> forwarders;

            // All cables exist before any forwarder is made, because forwarder i needs a pointer
            // to cable i + 1.
            for (int i = 0; i < numCables; ++i)
                cables.push_back (cableOf (*m, "c" + juce::String (i)));

            for (int i = 0; i < numCables; ++i)
            {
                forwarders.push_back (std::make_unique<ForwardingTarget>());
                auto& f = *forwarders.back();

                if (i + 1 < numCables)
                {
                    f.next = cables[(size_t) i + 1].get();
                    f.throughConnection = throughConnection;
                    f.connection = f.next->createConnection();
                }

                // The order matters: attaching hands over 0, which is forwarded into the next
                // cable while that one has no forwarder yet. Attached from the end instead, a
                // forwarder whose count was already reset would be called again.
                cables[(size_t) i]->addTarget (&f);
                // Drops the call made by the attachment, so that only the sends below are counted.
                f.numCalls = 0;
            }

            cables.front()->sendValue (nullptr, 0.75);

            // With limit + 1 cables, those at index 0 to limit - 1 take the value and the one at
            // index limit keeps 0. Its forwarder is not called either.
            const int expectedReached = juce::jmin (numCables, limit);

            for (int i = 0; i < numCables; ++i)
            {
                const bool reached = i < expectedReached;
                EXPECT_EQ (cables[(size_t) i]->getValue(), reached ? 0.75 : 0.0) << "cable " << i;
                EXPECT_EQ (forwarders[(size_t) i]->numCalls, reached ? 1 : 0) << "cable " << i;
            }

            // The thread's sends are all over: the row takes a new value from its start again.
            cables.front()->sendValue (nullptr, 0.25);
            // Shows that the nesting count went back down after the stopped send; otherwise this
            // second value would end earlier in the row.
            EXPECT_EQ (cables[(size_t) expectedReached - 1]->getValue(), 0.25);

            // The forwarders are destroyed before the cables' pointers, so they are detached first
            // and no cable is left pointing at a dead target.
            for (int i = 0; i < numCables; ++i)
                cables[(size_t) i]->removeTarget (forwarders[(size_t) i].get());
        }
    }
}
