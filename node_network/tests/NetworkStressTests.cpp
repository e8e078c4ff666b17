// The audio thread runs a holder's active network while another thread prepares, swaps,
// restores, clears and edits networks. Meant for the thread sanitizer as well: the run
// lasts QUOR_STRESS_SECONDS (default 2; 10 in the sanitizer run of the closing note).

#include "NetworkTestFixture.h"

#include "quor_test/MessagePump.h"

#include <atomic>
#include <cstdio>
#include <cmath>
#include <thread>

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace stress_tests
{
// Drives one holder from two threads: an audio thread processes the active network in a tight loop
// while an editor thread carries out random operations until a deadline. The networks are given
// gain nodes that check, while being destroyed, whether the destroying thread holds the network's
// write lock. These results and the audio thread's counts are kept in atomics, and the test reads
// them after joining both threads. The run length comes from the environment, limited to between
// 0.2 and 600 seconds.
double getRunSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_SECONDS", "2");
    // Text without a leading number converts to 0 and so gives the minimum of 0.2 s, while 1000 is
    // cut to 600.
    return juce::jlimit (0.2, 600.0, text.getDoubleValue());
}

/** Counts node destructions that ran while their holder's write lock was held by the
    destroying thread (which the holder must never do). */
std::atomic<int> destroyedUnderLock { 0 };
std::atomic<int> destroyed { 0 };

struct CheckedGainNode : public GainNode
{
    CheckedGainNode (DspNetwork* n, juce::ValueTree t) : GainNode (n, t), lock (n->getNetworkLock()) {}

    ~CheckedGainNode() override
    {
        if (lock != nullptr && lock->writeAccessIsLockedByCurrentThread())
            destroyedUnderLock.fetch_add (1);

        destroyed.fetch_add (1);
    }

    // Fetched once at construction, so the destructor can test the lock without going through the
    // network; a null lock skips the test, but the node is still counted as destroyed.
    quor::ReadWriteSpinLock* const lock;
};

struct CheckedFamily : public NodeFactory
{
    explicit CheckedFamily (DspNetwork* n) : NodeFactory (n)
    {
        // Together with the family id this gives the path "checked.gain", by which makeState and
        // the editing thread ask for these nodes.
        registerNode ("gain", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new CheckedGainNode (network, t); });
    }

    juce::Identifier getId() const override { return "checked"; }
};

struct StressHolder : public Holder
{
    void addExtraFactories (DspNetwork& n, juce::OwnedArray<NodeFactory>& factories) override
    {
        Holder::addExtraFactories (n, factories);
        factories.add (new CheckedFamily (&n));
    }
};

juce::ValueTree makeState (int seed)
{
    juce::Random r (seed);
    juce::ValueTree processor ("Processor");
    juce::ValueTree networks ("Networks");

    for (int i = 0; i < 2; ++i)
    {
        juce::Array<juce::ValueTree> gains;

        // The limit is drawn anew on each pass: the first pass always runs, since the limit is at
        // least 1, and a sixth cannot, since it is at most 5. A network so gets one to five gains,
        // five being the least likely.
        for (int g = 0; g < 1 + r.nextInt (5); ++g)
        {
            auto gain = makeGainTree ("g" + juce::String (g), 0.5 + r.nextDouble());
            // Replaces the factory path so that restored nodes are checked ones and take part in
            // the lock test.
            gain.setProperty ("FactoryPath", "checked.gain", nullptr);
            gains.add (gain);
        }

        networks.appendChild (makeNetworkTree ("restored" + juce::String (i), gains), nullptr);
    }

    processor.appendChild (networks, nullptr);
    return processor;
}
} // namespace stress_tests

using namespace stress_tests;

TEST (NetworkStress, AudioRunsWhileAnotherThreadPreparesSwapsClearsAndEditsNetworks)
{
    CreationErrors errors;
    StressHolder holder;
    destroyedUnderLock.store (0);
    destroyed.store (0);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 }, nonFinite { 0 };

    std::thread audio ([&] {
        float left[64], right[64];
        float* channels[] = { left, right };
        ProcessBlockData d;
        d.data = channels;
        d.numChannels = 2;
        d.numSamples = 64;

        while (running.load())
        {
            // Refilled for each block because processing works in place; otherwise the gains would
            // multiply from block to block and could end in infinity.
            std::fill (std::begin (left), std::end (left), 0.5f);
            std::fill (std::begin (right), std::end (right), -0.5f);

            if (holder.processActiveNetwork (d))
                blocksProcessed.fetch_add (1);

            for (int i = 0; i < 64; ++i)
                if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                    nonFinite.fetch_add (1);
        }
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + getRunSeconds() * 1000.0;
    int round = 0;

    std::thread editor ([&] {
        juce::Random r (42);

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            // A plain int is enough, because the main thread reads it only after joining this
            // thread.
            ++round;
            const auto op = r.nextInt (8);

            if (op == 0)
            {
                holder.restoreNetworks (makeState (round));
            }
            else if (op == 1)
            {
                holder.clearAllNetworks();
            }
            else if (op == 2 || holder.getActiveNetwork() == nullptr)
            {
                // Also reached by operations 3 to 7 when no network is active; the switch below
                // then still sees that operation. With three possible names, a round often picks a
                // name used before.
                auto* n = holder.getOrCreate ("net" + juce::String (r.nextInt (3)));
                n->setNumChannels (2);
                n->prepareToPlay (r.nextBool() ? 44100.0 : 48000.0, 64.0);
            }

            // Asked again because the branches above may have replaced or removed the active
            // network.
            auto* n = holder.getActiveNetwork();

            if (n == nullptr)
                continue;

            if (! n->isInitialised())
            {
                n->setNumChannels (2);
                n->prepareToPlay (44100.0, 64.0);
            }

            switch (op)
            {
                case 3: // structure edits
                {
                    auto added = n->createAndAdd ("checked.gain", {}, n->getNetworkId());

                    if (auto* added_ = dynamic_cast<NodeBase*> (added.getObject()); added_ != nullptr && r.nextBool())
                        added_->getParameterFromIndex (0)->setValueInTree (r.nextDouble() * 2.0);

                    auto list = n->getRootNode() != nullptr ? n->getRootNode()->getChildNodes (false) : juce::Array<NodeBase*>();

                    // Each of these edits adds a child, so above six one is taken out at random,
                    // which slows the growth and exercises removal during playback.
                    if (list.size() > 6)
                        list[r.nextInt (list.size())]->setParent ({}, -1);

                    break;
                }
                case 4: // a sub-chain and moves into it
                {
                    auto box = n->createAndAdd ("container.chain", {}, n->getNetworkId());

                    // The box is itself a child of the root by now and must not be moved into
                    // itself. Results are ignored, as a move may be refused.
                    if (auto* b = dynamic_cast<NodeBase*> (box.getObject()))
                        for (auto* c : n->getRootNode()->getChildNodes (false))
                            if (c != b && r.nextBool())
                                c->setParent (juce::var (b), -1);

                    break;
                }
                case 5: // values and bypass
                    for (auto* node : n->getNodeList())
                    {
                        if (node->getNumParameters() > 0)
                            node->getParameterFromIndex (0)->setValueInTree (r.nextDouble() * 2.0);

                        node->getValueTree().setProperty ("Bypassed", r.nextBool(), nullptr);
                    }
                    break;
                case 6: // errors come and go
                    if (auto* root = n->getRootNode())
                    {
                        n->getErrorRegistry().addError (root, { Error::ChannelMismatch, 2, 1 });
                        n->getErrorRegistry().removeError (root);
                    }
                    break;
                case 7: // a new preparation, a reset, and a clear of the graph
                    n->prepareToPlay (r.nextBool() ? 44100.0 : 96000.0, 64.0);
                    n->reset();

                    if (r.nextInt (4) == 0)
                        n->clear (true, true);
                    break;
                default:
                    break;
            }
        }

        holder.clearAllNetworks();
    });

    // The editor ends first, including its last clearing of all networks, and only then is the
    // audio thread stopped; the other order would leave those edits without a concurrent reader.
    editor.join();
    running.store (false);
    audio.join();

    quor::test::pumpMessages (50); // deferred work of the editing thread (dropped or done)

    std::printf ("network stress: %d editing rounds, %d blocks processed, %d nodes destroyed in %.1f s\n",
                 round, blocksProcessed.load(), destroyed.load(), getRunSeconds());

    // The greater-than checks keep the two zero checks from passing on a run that did no work.
    EXPECT_GT (round, 10);
    EXPECT_GT (blocksProcessed.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (destroyed.load(), 0);
    EXPECT_EQ (destroyedUnderLock.load(), 0);
}
