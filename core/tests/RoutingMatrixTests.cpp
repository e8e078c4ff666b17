/*
 * Checks how a routing matrix maps source channels to destinations and sends, through direct
 * edits, presets, saved trees and peak metering. Two kinds of owner are used: InvertFx keeps a
 * stereo pair and repairs it after an edit, while FreeRoutable accepts whatever connections it is
 * given. Results are mostly compared as whole lists, where -1 stands for an unconnected channel.
 * Several tests are tables whose rows carry the expected state.
 */
#include "core/tests/EffectTestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** An owner that never sets the allowed connections (free mode) and counts notifications. */
struct FreeRoutable : public RoutableProcessor
{
    void numSourceChannelsChanged() override { ++sourceChanges; }
    void numDestinationChannelsChanged() override { ++destinationChanges; }
    void connectionChanged() override { ++connectionChanges; }
    int sourceChanges = 0, destinationChanges = 0, connectionChanges = 0;
};

// The index is the source channel and the value its destination, so { -1, 1, 0, -1 } reads as
// source 1 to 1 and source 2 to 0.
std::vector<int> connections (const RoutableProcessor::MatrixData& m)
{
    std::vector<int> result;

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        result.push_back (m.getConnectionForSourceChannel (i));

    return result;
}

std::vector<int> pair (const RoutableProcessor& r)
{
    return { r.getLeftSourceChannel(), r.getRightSourceChannel() };
}
} // namespace

TEST (RoutingMatrix, NewMatrixSavesTheGoldenTree)
{
    MainController mc;
    InvertFx fx (&mc, "fx");
    const auto v = fx.getMatrix().saveToValueTree();
    const auto expected = juce::ValueTree::fromXml (R"(<RoutingMatrix NumSourceChannels="2" Channel0="0" Send0="-1" Channel1="1" Send1="-1"/>)");

    EXPECT_TRUE (v.isEquivalentTo (expected)) << v.toXmlString();
    // Order is checked separately because isEquivalentTo accepts the same properties in any order.
    EXPECT_EQ (v.getPropertyName (0).toString(), "NumSourceChannels");
    EXPECT_EQ (v.getPropertyName (1).toString(), "Channel0");
    EXPECT_EQ (v.getPropertyName (2).toString(), "Send0");
    EXPECT_EQ (pair (fx), (std::vector<int> { 0, 1 }));
}

TEST (RoutingMatrix, ChannelCountsAreClampedAndNotified)
{
    FreeRoutable r;
    auto& m = r.getMatrix();

    m.setNumSourceChannels (20);
    EXPECT_EQ (m.getNumSourceChannels(), 16);
    m.setNumSourceChannels (0);
    EXPECT_EQ (m.getNumSourceChannels(), 1);
    m.setNumSourceChannels (1); // unchanged: no notification
    // Three calls but two changes: 2 to 16 and 16 to 1.
    EXPECT_EQ (r.sourceChanges, 2);

    m.setNumDestinationChannels (2); // unchanged, still told
    EXPECT_EQ (r.destinationChanges, 1);
}

TEST (RoutingMatrix, StereoPairConnectionTable)
{
    MainController mc;
    InvertFx fx (&mc, "fx");
    auto& m = fx.getMatrix();
    m.setNumSourceChannels (4);
    m.setNumDestinationChannels (4);

    // The steps share one matrix and run in order, each starting from the state the one before
    // left. An operation with no result of its own returns true.
    struct Step { const char* what; std::function<bool()> op; bool changed; std::vector<int> connections; std::vector<int> pair; };

    // From { 0, 1, -1, -1 }, adding 2 to 0 takes destination 0 away from source 0, leaving sources
    // 1 and 2 as the pair. Removing 1 to 1 reports a change though the repair puts the same
    // connection back. With four channels the valid indexes are 0 to 3, so 4 is refused and
    // nothing moves. A single connected source serves as both left and right.
    const std::vector<Step> steps {
        { "add 2->0 drops source 0", [&] { return m.addConnection (2, 0); }, true, { -1, 1, 0, -1 }, { 1, 2 } },
        { "remove 1->1 reconnects source 1", [&] { return m.removeConnection (1, 1); }, true, { -1, 1, 0, -1 }, { 1, 2 } },
        { "source outside", [&] { return m.addConnection (4, 0); }, false, { -1, 1, 0, -1 }, { 1, 2 } },
        { "destination outside", [&] { return m.addConnection (0, 4); }, false, { -1, 1, 0, -1 }, { 1, 2 } },
        { "only source 3", [&] { m.clearAllConnections(); return m.addConnection (3, 3); }, true, { -1, -1, -1, 3 }, { 3, 3 } },
        { "nothing connected", [&] { m.clearAllConnections(); return true; }, true, { -1, -1, -1, -1 }, { -1, -1 } },
        { "preset 10002", [&] { m.loadPreset (10002); return true; }, true, { -1, -1, 2, 3 }, { 2, 3 } },
        { "preset 10004", [&] { m.loadPreset (10004); return true; }, true, { -1, -1, 0, 1 }, { 2, 3 } },
        { "unknown preset", [&] { m.loadPreset (5); return true; }, true, { -1, -1, -1, -1 }, { -1, -1 } },
        { "reset", [&] { m.resetToDefault(); return true; }, true, { 0, 1, -1, -1 }, { 0, 1 } },
    };

    for (const auto& s : steps)
    {
        EXPECT_EQ (s.op(), s.changed) << s.what;
        EXPECT_EQ (connections (m), s.connections) << s.what;
        EXPECT_EQ (pair (fx), s.pair) << s.what;
    }
}

TEST (RoutingMatrix, FreeModeTakesTheFirstTwoConnections)
{
    FreeRoutable r;
    auto& m = r.getMatrix();
    m.setNumSourceChannels (4);
    m.setNumDestinationChannels (4);
    m.loadPreset (10000);

    EXPECT_EQ (connections (m), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (pair (r), (std::vector<int> { 0, 1 }));

    // Leaves { -1, 1, 2, 3 }, so the first two connected sources are now 1 and 2. The stereo pair
    // owner would have filled the gap.
    m.removeConnection (0, 0); // free mode never reconnects
    EXPECT_EQ (pair (r), (std::vector<int> { 1, 2 }));
    EXPECT_GT (r.connectionChanges, 0);

    // Sends are stored apart from connections: source 1 can have a send to 3 while still connected
    // to 1. Destination 4 is outside the four channels and is refused.
    EXPECT_TRUE (m.addSendConnection (1, 3));
    EXPECT_EQ (m.getSendForSourceChannel (1), 3);
    EXPECT_FALSE (m.addSendConnection (1, 4));
    EXPECT_TRUE (m.removeSendConnection (1, 3));
    EXPECT_EQ (m.getSendForSourceChannel (1), -1);
}

TEST (RoutingMatrix, RootChainMayAlwaysReachTheHostOutputs)
{
    TreeFixture f;
    InvertFx fx (&f.mc, "root fx");
    tree_services::setRootProcessor (f.mc, &fx);
    // With one destination channel only index 0 is in range, yet the root may also use index 1.
    // Index 2 is refused even for the root.
    fx.getMatrix().setNumDestinationChannels (1);

    EXPECT_TRUE (fx.getMatrix().addConnection (0, 1));
    EXPECT_FALSE (fx.getMatrix().addConnection (0, 2));
    // Puts the real root back before the local effect is destroyed, so the controller is not left
    // pointing at it. The second effect then shows the same connection refused for a processor
    // that is not the root.
    tree_services::setRootProcessor (f.mc, f.root.get());

    InvertFx other (&f.mc, "other");
    other.getMatrix().setNumDestinationChannels (1);
    EXPECT_FALSE (other.getMatrix().addConnection (0, 1));
}

TEST (RoutingMatrix, RestoreTable)
{
    struct Case { const char* xml; int numSources; std::vector<int> connections; std::vector<int> sends; bool logs; };

    // A missing count gives 2 channels and a missing channel gives -1, not the default routing.
    // Values such as 99 or -7 become -1 and are logged, while a count of 400 is cut to 16 without
    // a log line. The loops compare only what a row lists.
    const std::vector<Case> cases {
        { R"(<RoutingMatrix/>)", 2, { -1, -1 }, { -1, -1 }, false },
        { R"(<RoutingMatrix NumSourceChannels="4" Channel0="2" Channel3="3" Send1="0"/>)", 4, { 2, -1, -1, 3 }, { -1, 0, -1, -1 }, false },
        { R"(<RoutingMatrix NumSourceChannels="2" Channel0="99" Channel1="-7" Send0="16"/>)", 2, { -1, -1 }, { -1, -1 }, true },
        { R"(<RoutingMatrix NumSourceChannels="400" Channel15="1"/>)", 16, std::vector<int> (15, -1), {}, false },
    };

    for (const auto& c : cases)
    {
        FreeRoutable r;
        auto& m = r.getMatrix();
        m.setNumDestinationChannels (4);

        // Created anew for each case and after the setup calls, so the captured lines come from
        // the load alone.
        ScopedLogCapture log;
        m.loadFromValueTree (juce::ValueTree::fromXml (c.xml));

        EXPECT_EQ (m.getNumSourceChannels(), c.numSources) << c.xml;

        for (size_t i = 0; i < c.connections.size(); ++i)
            EXPECT_EQ (m.getConnectionForSourceChannel ((int) i), c.connections[i]) << c.xml << " channel " << i;

        for (size_t i = 0; i < c.sends.size(); ++i)
            EXPECT_EQ (m.getSendForSourceChannel ((int) i), c.sends[i]) << c.xml << " send " << i;

        EXPECT_EQ (! log.lines.isEmpty(), c.logs) << c.xml;
    }

    FreeRoutable r;
    r.getMatrix().loadFromValueTree (juce::ValueTree ("Other")); // another type: ignored
    // Source 0 still goes to 0, the default. An empty tree of the right type would have cleared it
    // to -1.
    EXPECT_EQ (r.getMatrix().getConnectionForSourceChannel (0), 0);
}

TEST (RoutingMatrix, PeakFollowerDecaysAndMeteringFollowsUseCounts)
{
    FreeRoutable r;
    auto& m = r.getMatrix();
    EXPECT_FALSE (m.isPeakMeteringEnabled());
    // Channel 40 lies beyond the 16 a matrix can have; it is passed along with channel 0 to show
    // that it does no harm.
    m.setMeteredChannels ({ 0, 40 }, true);
    EXPECT_TRUE (m.isPeakMeteringEnabled());
    EXPECT_TRUE (m.isChannelMetered (0));
    EXPECT_FALSE (m.isChannelMetered (1));

    const float one[2] = { 1.0f, 0.0f }, zero[2] = { 0.0f, 0.0f };
    m.setGainValues (one, true);
    EXPECT_EQ (m.getGainValue (0, true), 1.0f);

    // Follows the decay by hand: each silent call multiplies the peak by 0.97 until it falls under
    // about 3.16e-5 (-90 dB), where it snaps to zero. From 1.0 that takes about 341 calls, well
    // inside the limit of 1000.
    float expected = 1.0f;
    int calls = 0;

    while (m.getGainValue (0, true) > 0.0f && calls < 1000)
    {
        m.setGainValues (zero, true);
        expected *= 0.97f;
        ++calls;

        if (expected >= 3.1622776e-5f)
        {
            ASSERT_NEAR (m.getGainValue (0, true), expected, 1.0e-6f) << calls;
        }
    }

    // The gain may read zero only once the hand-computed value is under the threshold, so this
    // fails if it was cut off early.
    EXPECT_LT (expected, 3.1622776e-5f);
    EXPECT_EQ (m.getGainValue (5, true), 0.0f);

    // Releases channel 0 twice after a single enable, and the count stops at zero. Channel 40 is
    // never released, yet metering ends, so it was not counted.
    m.setMeteredChannels ({ 0, 0 }, false); // never below zero
    EXPECT_FALSE (m.isPeakMeteringEnabled());
}
