// The product's networks in a network holder: a saved reference resolves to the embedded
// "OrvoClipNetwork", and a network named after the compiled clipper runs that node.

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "node_network/containers/SerialNode.h"
#include "EngineNetworkHolder.h"
#include "node_network/core/NetworkHolder.h"
#include "project/data/EmbeddedResources.h"
#include "project/nodes/Factory.h"
#include "quor_test/CapturedLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace project_network_tests
{
using EngineHolder = project_test::EngineNetworkHolder;

/** The "Networks" child of the product's embedded external files. */
juce::ValueTree readEmbeddedNetworks()
{
    // The resource is one compressed frame: it is read whole into memory, then expanded with the
    // JavaScript dictionary into a tree. If that tree has no "Networks" child, the result is an
    // invalid ValueTree. Each call decodes again, so callers share no tree.
    std::unique_ptr<juce::MemoryInputStream> stream (quor::getEmbeddedResourceStream (quor::ExternalFiles));
    juce::MemoryBlock frame;
    stream->readIntoMemoryBlock (frame);
    juce::ValueTree externalFiles;
    zstd::ZCompressor<quor::JavascriptDictionaryProvider>().expand (frame, externalFiles);
    return externalFiles.getChildWithName ("Networks");
}

// Builds Processor > Networks > one Network per id, in the order given. A Network here carries
// only its ID and no nodes, so whatever content a restored network has must come from somewhere
// else.
juce::ValueTree makeReferenceState (const juce::StringArray& ids)
{
    juce::ValueTree processor ("Processor");
    juce::ValueTree networks ("Networks");

    for (const auto& id : ids)
    {
        juce::ValueTree reference ("Network");
        reference.setProperty ("ID", id, nullptr);
        networks.appendChild (reference, nullptr);
    }

    processor.appendChild (networks, nullptr);
    return processor;
}

// A full-scale 997 Hz sine. The channel number is added to the phase in radians, so the right
// channel differs from the left and swapped or duplicated channels would show in a comparison.
juce::AudioBuffer<float> makeSine (int numSamples, double rate)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate + c));

    return b;
}

// Hands b to f in consecutive blocks without copying: the pointers lead into b, so f changes it in
// place. b needs at least two channels. The last block is cut to what is left, for example 4096
// samples in blocks of 100 give 40 full blocks and one of 96.
void processInBlocks (juce::AudioBuffer<float>& b, int blockSize, const std::function<void (nodeflow::ProcessBlockData&)>& f)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        // This array lives for one pass of the loop, so f must not keep d.data after it returns.
        float* channels[] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        nodeflow::ProcessBlockData d;
        d.data = channels;
        d.numChannels = 2;
        d.numSamples = juce::jmin (blockSize, b.getNumSamples() - start);
        f (d);
    }
}
} // namespace project_network_tests

using namespace project_network_tests;

struct ProjectNetworks : public ::testing::Test
{
    void SetUp() override
    {
        project::Factory::registerWithFrontendHost();
        mc.getFrontendHandler().setNetworkData (readEmbeddedNetworks());
    }

    // Declared before the holder, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the controller outlives the holder.
    quor::MainController mc;
    EngineHolder holder { mc };
};

TEST_F (ProjectNetworks, ASavedReferenceResolvesToTheEmbeddedNetwork)
{
    holder.restoreNetworks (makeReferenceState ({ "OrvoClipNetwork" }));

    ASSERT_EQ (holder.getNetworkIds(), juce::StringArray ({ "OrvoClipNetwork" }));
    auto* n = holder.getActiveNetwork();
    ASSERT_NE (n->getRootNode(), nullptr);
    EXPECT_EQ (n->getRootNode()->getValueTree()["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (n->getValueTree()["AllowCompilation"], juce::var (true)); // read from the embedded file
    EXPECT_EQ (n->getErrorRegistry().getNumErrors(), 0);

    // The embedded tree itself is not changed by the network built from it.
    EXPECT_FALSE (readEmbeddedNetworks().getChild (0).getChild (0).hasProperty ("NodeColour"));
}

TEST_F (ProjectNetworks, TheEmbeddedNetworkRunsThroughAChainRootAndPassesTheAudioBitIdentically)
{
    holder.restoreNetworks (makeReferenceState ({ "OrvoClipNetwork" }));
    auto* n = holder.getActiveNetwork();
    ASSERT_NE (n, nullptr);
    ASSERT_NE (dynamic_cast<nodeflow::ChainNode*> (n->getRootNode()), nullptr);

    // 256 divides the 4096 samples evenly and 100 does not, so the second pass also covers a short
    // last block and preparing the same network again.
    for (const int blockSize : { 256, 100 })
    {
        n->setNumChannels (2);
        n->prepareToPlay (48000.0, blockSize);
        ASSERT_EQ (n->getErrorRegistry().getNumErrors(), 0);

        const auto input = makeSine (4096, 48000.0);
        auto output = input;
        processInBlocks (output, blockSize, [n] (nodeflow::ProcessBlockData& d) { n->process (d); });

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (output.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 4096), 0) << blockSize << " " << c;
    }
}

TEST_F (ProjectNetworks, AReferenceToACompiledNodeGetsAnEmptyNetworkAndUnknownOnesAreSkipped)
{
    quor::test::CapturedLog log;
    holder.restoreNetworks (makeReferenceState ({ "orvo_clip_dsp", "NoSuchNetwork" }));

    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "orvo_clip_dsp" }));

    juce::StringArray console;
    // The drained messages are joined into one text and searched, so other console lines do not
    // disturb the check.
    mc.getConsoleHandler().drainConsole ([&console] (const auto& m) { console.add (m.text); });
    EXPECT_TRUE (console.joinIntoString ("\n").contains ("\"NoSuchNetwork\" wasn't found")) << console.joinIntoString ("\n");
}

TEST_F (ProjectNetworks, ANetworkNamedAfterTheClipperRunsTheCompiledNode)
{
    auto* n = holder.getOrCreate (project::Factory::clipperId);
    ASSERT_TRUE (n->isForwardingToProjectNode());
    // Compares addresses: the active handler is the compiled node's holder itself, so a parameter
    // set through it below goes to the compiled node.
    EXPECT_EQ (&n->getActiveParameterHandler(), &n->getProjectNodeHolder());
    EXPECT_EQ (n->getProjectNodeHolder().getNumParameters(), 23);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    n->setNumChannels (2);
    n->prepareToPlay (rate, blockSize);

    // A second instance made straight from the factory serves as the reference. It gets the same
    // rate, block size, channel count and drive as the network, since a difference in any of them
    // could break the bitwise comparison.
    project::Factory factory;
    nodeflow::OpaqueNode direct;
    ASSERT_TRUE (factory.initOpaqueNode (&direct, 0, false));
    nodeflow::VoiceIndexHandler handler;
    direct.prepare ({ rate, blockSize, 2, &handler });

    // The same drive on both: through the network's active handler and directly.
    n->getActiveParameterHandler().setParameter (1, 9.0f);
    // This callback takes a double and the handler above a float; 9 is exact in both, so the two
    // nodes receive the same value.
    direct.parameters.getReference (1).callback.call (9.0);

    auto viaNetwork = makeSine (8192, rate);
    auto viaNode = makeSine (8192, rate);
    processInBlocks (viaNetwork, blockSize, [n] (nodeflow::ProcessBlockData& d) { n->process (d); });
    processInBlocks (viaNode, blockSize, [&direct] (nodeflow::ProcessBlockData& d) { direct.process (d); });

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (viaNetwork.getReadPointer (c), viaNode.getReadPointer (c), sizeof (float) * 8192), 0) << c;

    EXPECT_LT (viaNetwork.getMagnitude (0, 8192), 1.01f); // it did clip the driven sine
    // Destroyed by hand, after the last block has gone through it.
    direct.destroyObject();
}

TEST_F (ProjectNetworks, EveryCompiledParameterIsCachedAndOutOfRangeIndexesReadZero)
{
    auto* n = holder.getOrCreate (project::Factory::clipperId);
    auto& compiled = n->getProjectNodeHolder();

    // The node has 23 parameters, so the valid indexes are 0 to 22: 1 and 20 must be stored, while
    // 40 and -1 lie outside on either side.
    compiled.setParameter (1, 6.0f);
    compiled.setParameter (20, 1.0f); // "Bypass1"
    compiled.setParameter (40, 1.0f); // out of range: ignored

    EXPECT_EQ (compiled.getParameter (1), 6.0f);
    EXPECT_EQ (compiled.getParameter (20), 1.0f); // beyond the first 16 too
    EXPECT_EQ (compiled.getParameter (40), 0.0f);
    EXPECT_EQ (compiled.getParameter (-1), 0.0f);

    // Switching forwarding off and on again keeps the compiled node's values: the empty
    // root has no parameters to copy over them.
    n->setProjectNodeForwarding (false);
    EXPECT_FALSE (n->isForwardingToProjectNode());
    n->setProjectNodeForwarding (true);
    EXPECT_EQ (compiled.getParameter (1), 6.0f);
}

TEST_F (ProjectNetworks, AForwardedBlockDuringAnotherThreadsWriteIsSkipped)
{
    auto* n = holder.getOrCreate (project::Factory::clipperId);
    n->setNumChannels (2);
    n->prepareToPlay (44100.0, 64);
    n->getActiveParameterHandler().setParameter (1, 12.0f);

    // Tells whether a block was processed by comparing its peak before and after. The sine is
    // raised to a peak of about 4, far enough up for the driven clipper to change it; a skipped
    // block keeps its peak exactly.
    auto processOnce = [n] {
        auto b = makeSine (64, 44100.0);
        b.applyGain (4.0f);
        const auto before = b.getMagnitude (0, 64);
        processInBlocks (b, 64, [n] (nodeflow::ProcessBlockData& d) { n->process (d); });
        return b.getMagnitude (0, 64) != before;
    };

    // The two events fix the order: "writing" says that the lock is held, and "checked" lets the
    // writer go on and release it.
    juce::WaitableEvent writing, checked;
    std::thread writer ([&] {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (holder.getNetworkLock());
        writing.signal();
        // The lock is held during this wait. The time limit ends the thread even if the signal
        // never comes.
        checked.wait (20000);
    });

    ASSERT_TRUE (writing.wait (20000));
    EXPECT_FALSE (processOnce()); // skipped while the other thread writes
    checked.signal();
    // The write lock is released when the writer's function ends, so joining first guarantees that
    // the next block finds it free.
    writer.join();
    EXPECT_TRUE (processOnce());
}
