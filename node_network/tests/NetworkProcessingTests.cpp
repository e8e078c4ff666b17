// Preparation and block processing of networks: the result equals the nodes called
// directly, the holder lock and registered errors pass blocks through, preparation rules,
// voices, modulation and the audio thread's rules (no allocation).

#include "NetworkTestFixture.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/CapturedLog.h"

#include <thread>

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace processing_tests
{
/** Two channels of noise, the same for a seed. */
juce::AudioBuffer<float> makeNoise (int numSamples, juce::int64 seed)
{
    // The generator depends on the seed alone, so two calls with equal arguments give identical
    // buffers. nextFloat lies in 0 to below 1, which becomes -1 to below 1. Channel 0 is filled
    // first and channel 1 continues the sequence, so the two channels differ.
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random r (seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

/** Runs the buffer through the function in blocks of the size. */
template <typename Function>
void processInBlocks (juce::AudioBuffer<float>& b, int blockSize, Function&& process)
{
    // The last block holds what is left: 4000 samples in blocks of 63 make 63 full blocks (3969
    // samples) and one of 31.
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, b.getNumSamples() - start);
        // The pointers lead into the buffer at the start of the block, so the function works in
        // place. The buffer must have at least two channels.
        float* channels[] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        ProcessBlockData d;
        d.data = channels;
        d.numChannels = 2;
        d.numSamples = n;
        process (d);
    }
}

/** The network file of the test: a root chain of gain nodes (one of them in a sub-chain). */
const char* const chainOfGains = R"(<?xml version="1.0" encoding="UTF-8"?>
<Network ID="gains" Version="0.0.0">
  <Node FactoryPath="container.chain" ID="gains" Bypassed="0" Name="gains">
    <Nodes>
      <Node FactoryPath="test.gain" ID="g1"><Parameters><Parameter ID="Gain" MinValue="0.0" MaxValue="2.0" Value="0.9"/></Parameters></Node>
      <Node FactoryPath="test.gain" ID="g2"><Parameters><Parameter ID="Gain" MinValue="0.0" MaxValue="2.0" Value="1.37"/></Parameters></Node>
      <Node FactoryPath="container.chain" ID="sub">
        <Nodes>
          <Node FactoryPath="test.gain" ID="g3"><Parameters><Parameter ID="Gain" MinValue="0.0" MaxValue="2.0" Value="0.3333"/></Parameters></Node>
        </Nodes>
      </Node>
      <Node FactoryPath="test.gain" ID="g4"><Parameters><Parameter ID="Gain" MinValue="0.0" MaxValue="2.0" Value="1.999"/></Parameters></Node>
    </Nodes>
    <Parameters/>
  </Node>
</Network>)";

// The gains of g1, g2, g3 and g4 from the XML above, in the order in which the signal meets them.
// Keep values and order equal to the XML: float products round at each step, and the results are
// compared byte for byte.
const double chainGains[] = { 0.9, 1.37, 0.3333, 1.999 };

// Stands in for the sound generator that ends voices. It ends nothing and records each request as
// a pair, so a test can compare the whole sequence of calls.
struct CountingResetter : public sigex::Types::VoiceResetter
{
    void resetVoices (bool allVoices, int voiceIndex) override { resets.add ({ allVoices, voiceIndex }); }
    int activeVoiceCount() const override { return 1; }
    bool hasVoiceTail() const override { return false; }

    juce::Array<std::pair<bool, int>> resets;
};
} // namespace processing_tests

using namespace processing_tests;

struct NetworkProcessing : public NetworkFixture
{
    // A failed ASSERT in here returns from this helper only; the calling test carries on.
    void buildChain()
    {
        auto xml = juce::parseXML (chainOfGains);
        ASSERT_NE (xml, nullptr);
        build (juce::ValueTree::fromXml (*xml));
        // Containers count too: the root, g1, g2, sub, g3 and g4.
        ASSERT_EQ (network->getNodeList().size(), 6);
    }

    /** One block of the given values on both channels through the network. */
    float processOne (float value)
    {
        // The samples are local copies processed in place. A result equal to the argument means
        // that the block passed unchanged, while a gain of 0.5 turns 1.0 into 0.5. One sample is
        // enough, whatever block size was prepared.
        float left = value, right = value;
        float* channels[] = { &left, &right };
        network->process (channels, 2, 1);
        return left;
    }
};

TEST_F (NetworkProcessing, AChainOfNodesGivesExactlyWhatTheNodesGiveCalledDirectly)
{
    buildChain();

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int blockSize : { 1, 63, 512 })
        {
            // The network is built once and prepared again for each of the nine combinations, so
            // later passes also test a repeated preparation.
            prepare (rate, blockSize);

            // The same compiled nodes, called one after the other without a network.
            juce::OwnedArray<OpaqueNode> direct;

            for (const auto g : chainGains)
            {
                auto* n = direct.add (new OpaqueNode());
                // The node is set up by hand in the order create, parameter, prepare. Calling the
                // parameter's callback sets the gain without any network or value tree.
                n->create<Gain>();
                n->parameters[0].callback.call (g);
                n->prepare ({ rate, blockSize, 2, nullptr });
            }

            // Equal seeds give both paths the same input.
            auto viaNetwork = makeNoise (4000, 7);
            auto viaNodes = makeNoise (4000, 7);

            processInBlocks (viaNetwork, blockSize, [this] (ProcessBlockData& d) { network->process (d); });
            processInBlocks (viaNodes, blockSize, [&direct] (ProcessBlockData& d) {
                for (auto* n : direct)
                    n->process (d);
            });

            // A comparison of bytes, with no tolerance: one differing rounding in any of the 4000
            // samples fails the test. The network may therefore neither reorder nor merge the
            // gains.
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (viaNetwork.getReadPointer (c), viaNodes.getReadPointer (c), sizeof (float) * 4000), 0)
                    << rate << " Hz, block " << blockSize << ", channel " << c;

            EXPECT_EQ (node ("g1")->getLastSpecs().sampleRate, rate);
            // g3 lies inside the sub-chain, so this shows that the specs travel through a nested
            // container.
            EXPECT_EQ (node ("g3")->getLastSpecs().blockSize, blockSize);
        }
    }
}

TEST_F (NetworkProcessing, ProcessingBeforeTheFirstPreparationLeavesTheBlockAlone)
{
    buildChain();
    // Blocks may arrive before any preparation. They must pass unchanged and not reach nodes that
    // have no specs yet.
    EXPECT_EQ (processOne (1.0f), 1.0f);

    // Rate and block size alone store the values but prepare nothing.
    network->prepareToPlay (44100.0, 512.0);
    EXPECT_FALSE (network->isInitialised());
    EXPECT_EQ (node<GainNode> ("g1")->getObject().numPrepares.load(), 0);
    // The values are kept although no node has been prepared. setNumChannels below depends on
    // them.
    EXPECT_EQ (network->getCurrentSpecs().sampleRate, 44100.0);

    // The channel count completes the preparation with the stored values.
    network->setNumChannels (2);
    EXPECT_TRUE (network->isInitialised());
    EXPECT_EQ (node ("g1")->getLastSpecs().sampleRate, 44100.0);
    EXPECT_EQ (node ("g1")->getLastSpecs().blockSize, 512);
    // One preparation in all, although it took two calls to supply the specs.
    EXPECT_EQ (node<GainNode> ("g1")->getObject().numPrepares.load(), 1);

    // The same count again does nothing.
    network->setNumChannels (2);
    EXPECT_EQ (node<GainNode> ("g1")->getObject().numPrepares.load(), 1);

    // Rates that are not positive change nothing.
    for (const double bad : { 0.0, -48000.0 })
        network->prepareToPlay (bad, 64.0);

    EXPECT_EQ (network->getCurrentSpecs().sampleRate, 44100.0);
    // Neither 0 nor a negative rate may overwrite the stored rate or prepare the nodes again.
    EXPECT_EQ (node<GainNode> ("g1")->getObject().numPrepares.load(), 1);
}

TEST_F (NetworkProcessing, ABlockDuringAnotherThreadsWriteIsSkippedButTheWritersOwnThreadProcesses)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 0.5) }));
    prepare (44100.0, 64);
    auto& lock = *network->getNetworkLock();

    // The events fix the order: the writer takes the lock and signals, this thread tries a block,
    // then the writer processes one while still holding the lock. The waits end after 20 seconds,
    // so a mistake fails the test and doesn't hang it.
    juce::WaitableEvent writing, checked, writerProcessed;
    float writersResult = 0.0f;

    std::thread writer ([&] {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        writing.signal();
        checked.wait (20000);
        // The thread that holds the write lock may process its own block. If process waited for
        // the lock here, the thread would be waiting for itself.
        writersResult = processOne (1.0f);
        writerProcessed.signal();
    });

    ASSERT_TRUE (writing.wait (20000));
    EXPECT_EQ (processOne (1.0f), 1.0f); // skipped, unchanged
    checked.signal();
    ASSERT_TRUE (writerProcessed.wait (20000));
    writer.join();

    // Read after the join, so a plain float needs no further synchronisation.
    EXPECT_EQ (writersResult, 0.5f);
    EXPECT_EQ (processOne (1.0f), 0.5f); // the lock is free again
}

TEST_F (NetworkProcessing, EventsReachTheNodesUnlessAnotherThreadWrites)
{
    build (makeNetworkTree ("net", { makeNodeTree ("test.event_counter", "counter") }));
    prepare (44100.0, 64);
    // The counter is read through this reference for the rest of the test, so the node must not be
    // replaced meanwhile.
    auto& counter = node<OpaqueTestNode<EventCounter>> ("counter")->getObject();

    quor::QuorEvent e;
    network->handleEvent (e);
    EXPECT_EQ (counter.numEvents.load(), 1);

    juce::WaitableEvent writing, checked;
    std::thread writer ([&] {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (*network->getNetworkLock());
        writing.signal();
        // Holds the write lock until the main thread has sent its event; the lock is released when
        // the lambda ends.
        checked.wait (20000);
    });

    ASSERT_TRUE (writing.wait (20000));
    network->handleEvent (e); // dropped: the container's list may be changing
    checked.signal();
    writer.join();

    // Still 1 after the lock is free: an event that arrives during a write is lost, not queued for
    // later. The next one raises the count to 2.
    EXPECT_EQ (counter.numEvents.load(), 1);
    network->handleEvent (e);
    EXPECT_EQ (counter.numEvents.load(), 2);
}

TEST_F (NetworkProcessing, ARegisteredErrorPassesBlocksThroughAndItsRemovalResumesWithoutPreparing)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 0.5) }));
    prepare (44100.0, 64);
    auto& gain = node<GainNode> ("g")->getObject();
    // Taken after the first preparation, for comparison at the end: removing the error must not
    // prepare the node again.
    const auto prepares = gain.numPrepares.load();

    // The error is added by hand while the node itself is fine. An entry in the registry alone is
    // enough to make blocks pass unchanged.
    network->getErrorRegistry().addError (node ("g"), { Error::ChannelMismatch, 2, 1 });
    EXPECT_EQ (processOne (1.0f), 1.0f);

    network->getErrorRegistry().removeError (node ("g"));
    EXPECT_EQ (processOne (1.0f), 0.5f);
    EXPECT_EQ (gain.numPrepares.load(), prepares);
}

TEST_F (NetworkProcessing, ANodeErrorOfANewNodeIsRegisteredAndStopsTheGraph)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 0.5) }));
    prepare (44100.0, 64);

    // The network is already prepared, so the new node is prepared as it is added. Its error shows
    // up without another call of prepare.
    auto made = network->createAndAdd ("test.wrong_channels", {}, "net");
    // A raw pointer to the object that made refers to, so made stays in scope until the node is no
    // longer used.
    auto* bad = dynamic_cast<NodeBase*> (made.getObject());
    ASSERT_NE (bad, nullptr);

    const auto e = network->getErrorRegistry().getError (bad);
    EXPECT_EQ (e, (Error { Error::ChannelMismatch, 2, 1 }));
    EXPECT_EQ (processOne (1.0f), 1.0f);

    // Taking the node out of the graph clears its error: the graph runs again.
    bad->setParent ({}, -1);
    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);
    EXPECT_EQ (processOne (1.0f), 0.5f);
}

TEST_F (NetworkProcessing, ATextThrownWhilePreparingIsLoggedAndTheNetworkStaysAsItWas)
{
    quor::test::CapturedLog log;
    build (makeNetworkTree ("net", { makeNodeTree ("test.text_thrower", "t") }));
    prepare (44100.0, 64);

    // The exception ends inside prepare: it is logged and doesn't reach the caller, and the
    // network isn't marked as prepared.
    EXPECT_FALSE (network->isInitialised());
    EXPECT_TRUE (log.contains ("the test node refuses to run"));
    // Preparation that fails must give up the write lock and any request for it. A lock left
    // behind would make other threads skip every later block.
    EXPECT_FALSE (network->getNetworkLock()->writeAccessIsLocked());
    EXPECT_FALSE (network->getNetworkLock()->isWritePending());
}

TEST_F (NetworkProcessing, ProcessingAllocatesNothing)
{
    buildChain();
    prepare (48000.0, 256);
    auto noise = makeNoise (256, 3);
    float* channels[] = { noise.getWritePointer (0), noise.getWritePointer (1) };
    ProcessBlockData d;
    d.data = channels;
    d.numChannels = 2;
    d.numSamples = 256;

    // Profiling takes a path of its own through the processing, so both settings are measured.
    for (const bool profiling : { false, true })
    {
        network->setCpuProfilingEnabled (profiling);
        network->process (d); // first calls may touch lazily made things

        // Made after the warm-up call and anew in each pass of the outer loop, so it counts only
        // the 100 rounds below. Everything the loop needs, such as the buffer and the channel
        // pointers, has to exist before this line.
        const quor::test::ScopedAllocationCounter counter;

        for (int i = 0; i < 100; ++i)
        {
            network->process (d);
            holder.processActiveNetwork (d);
            double mod = 0.0;
            network->handleModulation (mod);
        }

        EXPECT_EQ (counter.getNumAllocations(), 0) << "profiling " << profiling;
    }
}

TEST_F (NetworkProcessing, TheHoldersAudioEntryProcessesTheActiveNetworkOnly)
{
    auto* a = holder.getOrCreate ("a");
    a->createAndAdd ("test.gain", "g", "a");
    // Set in the tree before the preparation; the processed sample below shows that the value
    // reached the node.
    a->getNodeWithId ("g")->getParameterFromIndex (0)->setValueInTree (0.5);
    a->setNumChannels (1);
    a->prepareToPlay (44100.0, 16);

    float sample = 1.0f;
    float* channels[] = { &sample };
    ProcessBlockData d;
    d.data = channels;
    d.numChannels = 1;
    d.numSamples = 1;

    // The return value tells whether the block was processed. It is true for an active, prepared
    // network and false if the active one isn't prepared or there is none; in the unprepared case
    // the sample must stay as it was.
    EXPECT_TRUE (holder.processActiveNetwork (d));
    EXPECT_EQ (sample, 0.5f);

    holder.getOrCreate ("b"); // active now, not prepared: nothing processes
    sample = 1.0f;
    EXPECT_FALSE (holder.processActiveNetwork (d));
    EXPECT_EQ (sample, 1.0f);

    holder.clearAllNetworks();
    EXPECT_FALSE (holder.processActiveNetwork (d));
}

TEST_F (NetworkProcessing, AnEmbeddedNetworkUsesTheVoiceHandlerOfTheOutermostNetwork)
{
    build (makeNetworkTree ("outer", { makeGainTree ("g", 1.0) }), true);
    // Two levels of embedding, so that asking only the direct parent isn't enough: inner has to go
    // through middle to reach the handler of the outer network.
    auto* middle = holder.addEmbeddedNetwork (network.get(), makeNetworkTree ("middle"), nullptr);
    auto* inner = holder.addEmbeddedNetwork (middle, makeNetworkTree ("inner", { makeGainTree ("deep", 1.0) }), nullptr);

    // The property comes from the outermost network; nothing in this test sets it on inner.
    EXPECT_TRUE (inner->isPolyphonic());
    EXPECT_EQ (inner->getRootVoiceHandler(), &network->getVoiceIndexHandler());

    // Prepared like a node, with the handler passed in the specs. The next line checks that the
    // pointer reaches a node inside the embedded network.
    inner->prepare ({ 44100.0, 64, 2, &network->getVoiceIndexHandler() });
    EXPECT_EQ (inner->getNodeWithId ("deep")->getLastSpecs().voiceIndex, &network->getVoiceIndexHandler());
    EXPECT_TRUE (inner->isInitialised());
}

TEST_F (NetworkProcessing, ModulationWrittenThroughTheTempoRelayIsReadOnce)
{
    build (makeNetworkTree ("net"));
    double value = 0.0;
    EXPECT_FALSE (network->handleModulation (value));

    auto* output = network->getTempoSyncer().getModulationOutput();
    // The relay holds a pointer to the network's own output, so a value written through it is the
    // one that handleModulation reads.
    ASSERT_EQ (output, &network->getModulationOutput());
    // The value is stored before the flag, so a reader that sees the flag finds the new value.
    // 0.25 is exact as a float and compares equal as a double.
    output->value.store (0.25f);
    output->changed.store (1);

    EXPECT_TRUE (network->handleModulation (value));
    EXPECT_EQ (value, 0.25);
    // Reading clears the flag: each written value is reported once.
    EXPECT_FALSE (network->handleModulation (value));

    // Prepared as a node of another network, the relay points here only meanwhile.
    Holder other;
    auto* host = other.getOrCreate ("host");
    auto* relay = host->getVoiceIndexHandler().getTempoSyncer();
    // Remembered because prepare redirects the relay of the host while it runs and has to put the
    // old target back. Otherwise the host's modulation would keep going to this network.
    auto* before = relay->getModulationOutput();
    network->prepare ({ 44100.0, 64, 2, &host->getVoiceIndexHandler() });
    EXPECT_EQ (relay->getModulationOutput(), before);
}

TEST_F (NetworkProcessing, KillVoiceEndsTheRenderedVoiceOnlyOffTheThreadThatServesAllVoices)
{
    struct Case
    {
        const char* name;
        bool polyphonic;
        double value;
        bool throughParameter; // marks the calling thread as serving all voices
        int resetVoiceIndex;   // the resetter's own field
        juce::Array<std::pair<bool, int>> expected;
    };

    // A voice ends under four conditions together: the network is polyphonic, the value is 0, the
    // calling thread doesn't serve all voices, and the resetter isn't already ending that voice.
    // The first case meets them all and expects one call, { false, 3 }; each of the others breaks
    // one and expects none.
    const Case cases[] = {
        { "poly, voice 3, value 0", true, 0.0, false, -1, { { false, 3 } } },
        { "poly, value 0 from the serving thread", true, 0.0, true, -1, {} },
        { "poly, value 0.5", true, 0.5, false, -1, {} },
        { "poly, the resetter ends voice 3 already", true, 0.0, false, 3, {} },
        { "mono, value 0", false, 0.0, false, -1, {} },
    };

    for (const auto& c : cases)
    {
        // Declared before the holder, which receives a pointer to it, so it is destroyed after the
        // holder.
        CountingResetter resetter;
        resetter.resetVoiceIndex = c.resetVoiceIndex;
        Holder polyHolder (nullptr, c.polyphonic);
        auto* n = polyHolder.getOrCreate ("net");
        n->createAndAdd ("test.kill_voice", "killer", "net");
        polyHolder.setVoiceResetter (&resetter);
        n->setNumChannels (2);
        n->prepareToPlay (44100.0, 64);
        // Makes voice 3 the one being rendered. This is the index that the first case expects in
        // the reset.
        n->getVoiceIndexHandler().setVoiceIndex (3);

        auto* killer = dynamic_cast<VoiceKillerNode*> (n->getNodeWithId ("killer"));
        ASSERT_NE (killer, nullptr) << c.name;

        // Two ways to the same callback. setValueNow goes through the node's parameter and marks
        // the thread; the direct call leaves the thread unmarked, as when a single voice is
        // rendered.
        if (c.throughParameter)
            killer->getParameterFromIndex (0)->setValueNow (c.value);
        else
            killer->getOpaqueNode().parameters[0].callback.call (c.value);

        EXPECT_EQ (resetter.resets, c.expected) << c.name;
    }
}

TEST_F (NetworkProcessing, ResetAndForwardingChecksLeaveTheLockFree)
{
    buildChain();
    prepare (44100.0, 64);
    network->reset();
    EXPECT_FALSE (network->getNetworkLock()->writeAccessIsLocked());

    // No compiled node of the project carries this network's id: forwarding stays off.
    network->setProjectNodeForwarding (true);
    // The request alone changes nothing. Without a matching compiled node the network keeps its
    // own graph, and its own parameter handler remains the active one.
    EXPECT_FALSE (network->isForwardingToProjectNode());
    EXPECT_EQ (&network->getActiveParameterHandler(), &network->getNetworkParameterHandler());
}
