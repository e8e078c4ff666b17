// An audio thread sends values through a macro parameter's holder while the editing
// thread adds, removes and rebuilds its connections and deletes and recreates the target
// nodes. Meant for the thread sanitizer as well: the run lasts QUOR_STRESS_SECONDS
// (default 2).

#include "ConnectionTestHelpers.h"

#include <atomic>
#include <thread>

namespace nodeflow::testfamily
{

namespace connection_stress
{
double getRunSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_SECONDS", "2");
    return juce::jlimit (0.2, 600.0, text.getDoubleValue());
}
} // namespace connection_stress

struct ConnectionStress : public NetworkFixture
{
};

TEST_F (ConnectionStress, ValuesFlowWhileConnectionsAndTargetsChange)
{
    constexpr int numProbes = 8;
    juce::Array<juce::ValueTree> children;

    for (int i = 0; i < numProbes; ++i)
        children.add (makeProbeTree ("p" + juce::String (i), { 0.0, 10.0 }));

    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, {}, children));
    auto* macro = macroOf (node ("net"));
    ASSERT_NE (macro, nullptr);

    auto& holder = macro->getHolder();
    std::atomic<bool> stop { false };
    std::atomic<long> numCalls { 0 };

    std::thread audio ([&] {
        double v = 0.0;

        while (! stop.load())
        {
            v = v >= 1.0 ? 0.0 : v + 0.001;
            holder.call (v);
            numCalls.fetch_add (1, std::memory_order_relaxed);
        }
    });

    juce::Random random (4711);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * connection_stress::getRunSeconds();
    int rounds = 0, recreated = 0, missedFirstValue = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end || rounds < 50)
    {
        ++rounds;
        const auto id = "p" + juce::String (random.nextInt (numProbes));
        auto* target = network->getNodeWithId (id);

        switch (random.nextInt (4))
        {
            case 0: // connect: the new target gets the source's current value at once
            {
                if (target == nullptr || ! network->isConnectedToRoot (target))
                    break;

                auto* probe = dynamic_cast<ProbeNode*> (target);
                const auto before = probe->getObject().numValues.load();
                const auto numConnections = macro->getConnectionsTree().getNumChildren();
                macro->addTarget (target->getParameterFromIndex (0));

                // A new connection (not one that existed) sends the current value at once.
                if (macro->getConnectionsTree().getNumChildren() > numConnections && probe->getObject().numValues.load() == before)
                    ++missedFirstValue;
                break;
            }

            case 1: // disconnect one
            {
                auto connections = macro->getConnectionsTree();

                if (connections.getNumChildren() > 0)
                    connections.removeChild (random.nextInt (connections.getNumChildren()), nullptr);
                break;
            }

            case 2: // rebuild through a range change of the source
                macro->getTreeWithValue().setProperty (ids::MaxValue, 1.0 + random.nextInt (4), nullptr);
                break;

            case 3: // delete the target node (its connections go) and make it anew
            {
                if (target == nullptr)
                    break;

                auto t = target->getValueTree();

                if (t.getParent().isValid())
                    t.getParent().removeChild (t, nullptr);

                network->deleteIfUnused (id);
                network->getNodeFromVar (network->createAndAdd ("test.probe", id, "net"));
                ++recreated;
                break;
            }
        }
    }

    stop.store (true);
    audio.join();

    EXPECT_GT (numCalls.load(), 0);
    EXPECT_GT (recreated, 0);
    EXPECT_EQ (missedFirstValue, 0);

    // Every live connection still drives its target.
    macro->getTreeWithValue().setProperty (ids::MaxValue, 1.0, nullptr);
    macro->setValueNow (0.5);

    for (const auto& c : macro->getConnectionsTree())
    {
        auto* target = network->getNodeWithId (c[ids::NodeId].toString());
        ASSERT_NE (target, nullptr);
        auto range = InvertibleParameterRange::fromTree (target->getParameterFromIndex (0)->getTreeWithValue());
        range.updateIdentity();
        EXPECT_DOUBLE_EQ (probeValue (target), range.convertFrom0to1 (0.5, true)) << target->getId();
    }

    std::printf ("[ connection stress: %d rounds, %ld values sent, %d targets recreated ]\n", rounds, numCalls.load(), recreated);
}

} // namespace nodeflow::testfamily
