// The math family's map, table, pack and neural nodes: numpy references of the map and the
// lookups, the edge tables, lookups that meet a writer, the neural node's clones per voice
// and channel against a numpy forward pass, and its connection rules.

#include "DataNodeTestSupport.h"

#include "core/main_controller/MainController.h"
#include "dsp_library/neural/NeuralNetwork.h"
#include "node_network/nodes/math/NeuralNode.h"
#include "nodeflow/nodes/math/MathLookup.h"
#include "quor_test/AllocationCounter.h"

#include <atomic>
#include <thread>

namespace nodeflow::testfamily
{
namespace
{

using TableNode = wrap::data<math::complex_data_lut<512>, data::dynamic::table>;
using PackNode = wrap::data<math::complex_data_lut<0>, data::dynamic::sliderpack>;

// Makes one command line argument of the values. Nine decimals keep the rounding near 5e-10, far
// below the 1e-6 the tests allow.
juce::String joinValues (const Signal& v)
{
    juce::StringArray s;

    for (auto f : v)
        s.add (juce::String (f, 9));

    return s.joinIntoString (",");
}

/** The allocations made by processing the channels in blocks and as frames (the
    pointers are set up before counting starts). */
template <typename Block, typename Frame>
int allocationsWhileProcessing (Channels audio, int blockSize, Block&& processBlock, Frame&& processFrame)
{
    std::vector<float*> ptrs;

    for (auto& ch : audio)
        ptrs.push_back (ch.data());

    // One float per channel; its size tells processFrame how many channels the frame has.
    std::vector<float> frame (audio.size(), 0.25f);
    ProcessBlockData d;
    d.data = ptrs.data();
    d.numChannels = (int) ptrs.size();
    // Each round processes the same first blockSize samples in place, so the channels must be at
    // least that long.
    d.numSamples = blockSize;

    // Counts from here to the return, so everything that needs the heap has to be set up above
    // this line.
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 8; ++i)
    {
        processBlock (d);
        processFrame (frame.data(), (int) frame.size());
    }

    return counter.getNumAllocations();
}

// Adds an allocation count to the audio node fixture for the map, table and pack nodes.
struct MathLookupNodes : public AudioNodeFixture
{
    int countAllocations (Channels audio, int blockSize)
    {
        // Calls the node's own callbacks directly, so that the network around it adds nothing to
        // the count.
        auto& o = opaque();
        return allocationsWhileProcessing (std::move (audio), blockSize, [&o] (ProcessBlockData& d) { o.process (d); },
                                           [&o] (float* f, int n) {
                                               // Every size other than 1 is read as a stereo frame,
                                               // so callers pass one or two channels.
                                               if (n == 1) o.processMonoFrame (*reinterpret_cast<MonoFrame*> (f));
                                               else o.processStereoFrame (*reinterpret_cast<StereoFrame*> (f));
                                           });
    }
};

TEST_F (MathLookupNodes, MapMatchesNumpyForRangesOfEveryKind)
{
    make ("math.map");
    EXPECT_EQ (opaque().description, "A math operator that maps a signal from one range to another");

    // Noise of -1.5 to 1.5 moved up by 0.5 covers -1 to 2, which passes both ends of the input
    // ranges below.
    const Signal x = [] { auto s = noiseSignal (1000, 3, 1.5f); for (auto& v : s) v += 0.5f; return s; }();
    const struct { double is, ie, os, oe; } cases[] = {
        { 0.0, 1.0, 0.0, 1.0 },  // the identity on 0..1, limited outside
        { 0.2, 0.7, 0.1, 0.9 },
        { 0.5, 0.5, 0.3, 0.8 },  // an empty input range gives OutputStart
        { 1.0, 0.0, 0.25, 1.0 }, // reversed input: OutputStart at or below 1
        { 0.0, 1.0, 1.0, 0.0 },  // reversed output
    };

    // The same node is used for all the cases, so each one also shows that changed parameters take
    // effect without a new prepare.
    for (const auto& c : cases)
    {
        setParameter ("InputStart", c.is);
        setParameter ("InputEnd", c.ie);
        setParameter ("OutputStart", c.os);
        setParameter ("OutputEnd", c.oe);
        const auto expected = runDataReference ({ "map", juce::String (c.is), juce::String (c.ie), juce::String (c.os), juce::String (c.oe) },
                                                x, x.size());
        const auto blocks = runNode ({ x }, 64)[0];
        // The frame run is stereo and its second channel is compared, while the block run is mono,
        // so both paths and channel counts are covered.
        const auto frames = runFrames ({ x, x });
        EXPECT_LT (maxDifference (blocks, expected), 1.0e-6) << c.is << " " << c.ie;
        EXPECT_LT (maxDifference (frames[1], expected), 1.0e-6);
    }
}

TEST_F (MathLookupNodes, TableReadsItsLookupLikeNumpyAndAtTheEdges)
{
    make ("math.table");
    EXPECT_EQ (opaque().description, "Processes the signal with the table as LUT function");
    auto& lookupTable = *object<TableNode>().holder.getEmbedded();

    using P = quor::Table::GraphPoint;
    lookupTable.setGraphPoints (juce::Array<P> { P { 0.0f, 0.2f, 0.5f }, P { 0.3f, 0.9f, 0.3f }, P { 1.0f, 0.1f, 0.7f } }, -1, true);
    const auto* t = lookupTable.getReadPointer();
    // The reference gets a copy of the 512 entries the node really reads. The test therefore
    // judges the lookup alone, not how the curve is rendered from its points.
    Signal values (t, t + 512);

    Signal x = noiseSignal (2000, 8, 0.6f);

    for (auto& v : x)
        v = std::abs (v) * 2.0f; // 0 .. 1.2: past the end too

    const auto expected = runDataReference ({ "lut", joinValues (values) }, x, x.size());
    EXPECT_LT (maxDifference (runNode ({ x }, 100)[0], expected), 1.0e-6);

    // The distance between two entries. The input is scaled by 512, so 511 * e is index 511, and
    // 1.0 would be index 512, which is held at the last entry.
    const float e = 1.0f / 512.0f;
    // Below zero, -0.5 * e counts as entry 0 with a fraction of -0.5, which extends the first
    // segment backwards; a whole entry below, at -e, the result is t[0] again. NaN must also end
    // at t[0] and not at an index outside the table.
    const struct { float in, out; } edges[] = {
        { 0.0f, t[0] },
        { 511.0f * e, t[511] },
        { 1.0f, t[511] },
        { 7.0f, t[511] },
        { -e, t[0] },
        { -3.0f, t[0] },
        { -0.5f * e, t[0] + (t[1] - t[0]) * -0.5f }, // the first segment extended
        { std::numeric_limits<float>::quiet_NaN(), t[0] },
    };

    for (const auto& c : edges)
        EXPECT_FLOAT_EQ (runNode ({ { c.in } }, 1)[0][0], c.out) << c.in;

    // The display position: the first input sample, limited to 0..1.
    runNode ({ { 0.4f, 0.9f } }, 2);
    EXPECT_FLOAT_EQ (lookupTable.getUpdater().getLastDisplayValue(), 0.4f);
    runNode ({ { 3.0f } }, 1);
    EXPECT_FLOAT_EQ (lookupTable.getUpdater().getLastDisplayValue(), 1.0f);

    // A writer elsewhere: the block passes unchanged.
    {
        // The writer lives only inside these braces. While it holds the data lock the node does
        // not wait for it but hands back the input, here 0.5.
        const ForeignWriter writer (lookupTable.getDataLock());
        EXPECT_EQ (runNode ({ { 0.5f } }, 1)[0][0], 0.5f);
    }
}

TEST_F (MathLookupNodes, PackInterpolatesItsSlidersLikeNumpy)
{
    make ("math.pack");
    EXPECT_EQ (opaque().description, "Processes the signal with the slider pack as LUT function");
    auto& pack = *object<PackNode>().holder.getEmbedded();

    // The size is set before the values, so that the four floats below match the number of
    // sliders.
    pack.setNumSliders (4);
    juce::Array<float> v { 0.0f, 1.0f, 0.0f, 1.0f };
    pack.setFromFloatArray (v, juce::dontSendNotification, false);

    // The index is the input times 4. 0.125 gives 0.5, halfway between sliders 0 and 1; 0.6 gives
    // 2.4, so 0 + 0.4 * (1 - 0) = 0.4; 1.0 gives 4, which is held at slider 3.
    const struct { float in, out; } cases[] = { { 0.25f, 1.0f }, { 0.125f, 0.5f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 0.6f, 0.4f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (runNode ({ { c.in } }, 1)[0][0], c.out) << c.in;

    // n * first input, limited to 0 .. n - 1.
    runNode ({ { 0.6f } }, 1);
    EXPECT_FLOAT_EQ (pack.getUpdater().getLastDisplayValue(), 2.4f);
    // 4 * 5 = 20 is held at 3, the index of the last slider.
    runNode ({ { 5.0f } }, 1);
    EXPECT_FLOAT_EQ (pack.getUpdater().getLastDisplayValue(), 3.0f);

    // Seven sliders of a random curve against numpy.
    pack.setNumSliders (7);
    juce::Array<float> curve { 0.3f, 0.8f, 0.1f, 0.5f, 0.9f, 0.2f, 0.6f };
    pack.setFromFloatArray (curve, juce::dontSendNotification, false);
    // Amplitude 0.5 moved up by 0.5 keeps the input within 0 to 1.
    Signal x = noiseSignal (500, 4, 0.5f);

    for (auto& s : x)
        s += 0.5f;

    // The same reference as for the table, now with 7 entries: the lookup rule does not depend on
    // the size.
    const auto expected = runDataReference ({ "lut", joinValues (Signal (curve.begin(), curve.end())) }, x, x.size());
    EXPECT_LT (maxDifference (runNode ({ x, x }, 64)[1], expected), 1.0e-6);

    // One slider: that value everywhere.
    pack.setNumSliders (1);
    // With a single slider there is no neighbour to interpolate towards, so positive and negative
    // inputs must both stay on entry 0.
    pack.setValue (0, 0.35f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (runNode ({ { 0.9f } }, 1)[0][0], 0.35f);
    EXPECT_FLOAT_EQ (runNode ({ { -0.9f } }, 1)[0][0], 0.35f);

    {
        const ForeignWriter writer (pack.getDataLock());
        EXPECT_EQ (runNode ({ { 0.9f } }, 1)[0][0], 0.9f) << "a resize in progress is not read";
    }

    // Two channels, so the stereo frame callback is counted along with the block callback.
    EXPECT_EQ (countAllocations ({ x, x }, 64), 0);
}

//==============================================================================
/** A network of one neural node in a holder of a main controller, whose neural networks
    the node reaches. */
struct NeuralNodes : public AudioNodeFixture
{
    // Builds a new network each time and drops the one before, so objects and clones fetched
    // earlier must not be used after a second call; fetch them again with neuralObject.
    NodeBase* makeNeural (bool poly, int numChannels, const juce::String& model = {})
    {
        auto tree = makeNodeTree ("math.neural", "n");

        // Without a model the tree has no Model property at all, rather than an empty one.
        if (model.isNotEmpty())
            setNodeProperty (tree, "Model", model);

        // The property is already in the tree here, so the node connects to its model while the
        // network is being created.
        network = new DspNetwork (controllerHolder, makeNetworkTree ("net", { tree }), poly);
        prepare (44100.0, 512, numChannels);
        return node ("n");
    }

    // Adds a property without looking for one of the same id, so it is meant for a fresh tree.
    // Tests that change the model of a live node write to the existing child instead.
    static void setNodeProperty (juce::ValueTree& nodeTree, const juce::String& id, const juce::var& value)
    {
        auto properties = nodeTree.getOrCreateChildWithName ("Properties", nullptr);
        juce::ValueTree p ("Property");
        p.setProperty ("ID", id, nullptr);
        p.setProperty ("Value", value, nullptr);
        properties.appendChild (p, nullptr);
    }

    // NV is part of the node type that is looked up, so it has to fit the network: 1 after
    // makeNeural (false, ...), 256 after makeNeural (true, ...).
    template <int NV>
    math::neural<NV>& neuralObject() { return node<math::NeuralNode<NV>> ("n")->getObject(); }

    /** The channels through the node alone, in blocks (NodeBase::process). */
    Channels runNeural (Channels audio, int blockSize)
    {
        return runInBlocks (std::move (audio), blockSize, [this] (ProcessBlockData& d) { network->getNodeWithId ("n")->process (d); });
    }

    /** The channels frame by frame (NodeBase::processFrame). */
    Channels runNeuralFrames (Channels audio)
    {
        std::vector<float> frame (audio.size());

        // Channels are stored one after another, so each sample position is gathered into one
        // frame, processed in place and written back before the next. The first channel sets the
        // length; the others must not be shorter.
        for (size_t i = 0; i < audio[0].size(); ++i)
        {
            for (size_t c = 0; c < audio.size(); ++c)
                frame[c] = audio[c][i];

            FrameView f ((int32_t) frame.size(), frame.data());
            network->getNodeWithId ("n")->processFrame (f);

            for (size_t c = 0; c < audio.size(); ++c)
                audio[c][i] = frame[c];
        }

        return audio;
    }

    // Creates the network under the id, so a node whose Model is that id finds it ready. Fills
    // weights and expected from the numpy run over the same input.
    quor::NeuralNetwork::Ptr buildModel (const juce::String& id, juce::String& weights, std::vector<double>& expected, const Signal& input)
    {
        auto n = mc.getNeuralNetworks().getOrCreate (id);
        // The layers come first and the weights second, since the weights are loaded into the
        // layers built here. They must have the same shapes as the script's "dense" model.
        EXPECT_EQ (n->build (R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 8}, {"type": "tanh"},
                                            {"type": "linear", "in_features": 8, "out_features": 1}]})"), "");
        expected = runNumpyModel ("dense", input, weights);
        EXPECT_EQ (n->loadWeights (weights), "");
        return n;
    }

    /** dsp_library/tests/neural_models.py: the numpy forward pass and its weights. */
    static std::vector<double> runNumpyModel (const juce::String& model, const Signal& input, juce::String& weightText)
    {
        const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                                .getChildFile ("dsp_library/tests/neural_models.py");
        // The files are deleted when these objects go out of scope, so both results are read into
        // memory before the return.
        const juce::TemporaryFile in (".f32"), out (".f64"), weights (".json");
        writeFloats (in.getFile(), input);
        juce::String output;
        EXPECT_EQ (quor::test::runProgram ({ "/usr/bin/python3", script.getFullPathName(), model, "21", in.getFile().getFullPathName(),
                                             out.getFile().getFullPathName(), weights.getFile().getFullPathName() },
                                           &output, 60000), 0) << output;
        // Sized like the input, so maxDiff can index it even when the script wrote nothing usable
        // and the zeros remain.
        std::vector<double> y (input.size(), 0.0);
        juce::MemoryBlock data;

        // The exact size check keeps the copy within y and skips a partial file.
        if (out.getFile().loadFileAsData (data) && data.getSize() == sizeof (double) * y.size())
            std::memcpy (y.data(), data.getData(), data.getSize());

        weightText = weights.getFile().loadFileAsString();
        return y;
    }

    // Runs over the length of a, so b must have at least as many values.
    static double maxDiff (const Signal& a, const std::vector<double>& b)
    {
        double m = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
            m = juce::jmax (m, std::abs ((double) a[i] - b[i]));

        return m;
    }

    // Declared before the holder that takes its address, so it is constructed first and destroyed
    // after it.
    quor::MainController mc;
    Holder controllerHolder { &mc };
    // The network goes before the controller it registered with.
    void TearDown() override { network = nullptr; }
};

TEST_F (NeuralNodes, AMonophonicNodeRunsEachChannelThroughItsOwnInstanceLikeNumpy)
{
    const auto input = noiseSignal (4096, 12, 0.9f);
    juce::String weights;
    std::vector<double> expected;
    // Built and loaded before the node exists, so the clone made in prepare already has its layers
    // and weights.
    buildModel ("amp", weights, expected, input);

    makeNeural (false, 2, "amp");
    auto& n = neuralObject<1>();
    ASSERT_NE (n.getClone(), nullptr);
    // One voice times two channels gives two instances.
    EXPECT_EQ (n.getClone()->getNumModels(), 2);

    const auto out = runNetwork ({ input, input }, 512);
    EXPECT_LT (maxDiff (out[0], expected), 1.0e-5);
    EXPECT_LT (maxDiff (out[1], expected), 1.0e-5);

    auto* host = network->getNodeWithId ("n");
    // The frame callback also resets the node, so reset() has to be free of allocations as well.
    EXPECT_EQ (allocationsWhileProcessing ({ input, input }, 256, [host] (ProcessBlockData& d) { host->process (d); },
                                           [host] (float* f, int c) { FrameView v (c, f); host->processFrame (v); host->reset(); }),
               0);
}

TEST_F (NeuralNodes, APolyphonicNodeHoldsChannelsTimes256InstancesAndVoiceThreeUsesSixAndSeven)
{
    // No weights are loaded, because this test looks only at how many instances there are and
    // which ones a voice uses.
    mc.getNeuralNetworks().getOrCreate ("lstm")->build (R"({"layers": [{"type": "lstm", "input_size": 1, "hidden_size": 8},
                                                                       {"type": "linear", "in_features": 8, "out_features": 1}]})");
    makeNeural (true, 2, "lstm");
    auto& n = neuralObject<256>();
    ASSERT_NE (n.getClone(), nullptr);
    // 256 voices times 2 channels.
    EXPECT_EQ (n.getClone()->getNumModels(), 512);
    // A voice starts at its index times the channel count: 3 * 2 = 6, so voice 3 uses 6 and 7. The
    // last voice starts at 255 * 2 = 510 and ends at 511, the last instance.
    EXPECT_EQ (n.getFirstInstance (3), 6);
    EXPECT_EQ (n.getFirstInstance (255), 510);

    // A block of one channel does not fit a clone made for two: it passes.
    EXPECT_EQ (runNeural ({ { 0.5f } }, 1)[0][0], 0.5f);
}

TEST_F (NeuralNodes, AnEmptyModelPassesAndANewIdMakesAnEmptyNetwork)
{
    makeNeural (false, 2);
    EXPECT_EQ (neuralObject<1>().getSource(), nullptr);
    const Signal x { 0.1f, -0.4f, 0.7f };
    // Compared for exact equality: without a model the samples must not be touched at all.
    EXPECT_EQ (runNeural ({ x, x }, 3)[0], x);

    // Naming an id nobody built yet makes an empty network of that id.
    makeNeural (false, 2, "fresh");
    // Uses get and not getOrCreate, so the test itself does not create the network it looks for.
    ASSERT_NE (mc.getNeuralNetworks().get ("fresh"), nullptr);
    EXPECT_EQ (neuralObject<1>().getSource(), mc.getNeuralNetworks().get ("fresh").get());
    EXPECT_EQ (runNeural ({ x, x }, 3)[1], x) << "an empty model leaves the signal";
}

TEST_F (NeuralNodes, ModelChangesReconnectAndDisconnectingTheSourceClearsIt)
{
    const auto input = noiseSignal (512, 2, 0.5f);
    juce::String weights;
    std::vector<double> expected;
    auto amp = buildModel ("amp", weights, expected, input);
    auto other = mc.getNeuralNetworks().getOrCreate ("other");

    auto* nodeBase = makeNeural (false, 1, "amp");
    auto& n = neuralObject<1>();
    // Kept to compare addresses later: an unchanged pointer shows that no new clone was made.
    auto* firstClone = n.getClone();
    ASSERT_NE (firstClone, nullptr);

    // A source of another hash, or the same source again, changes nothing.
    n.connectToRuntimeTarget (true, createNeuralNetworkConnection (*other));
    // The node's Model names "amp", so the call for "other" before this one is ignored, and this
    // one finds its source already connected.
    n.connectToRuntimeTarget (true, createNeuralNetworkConnection (*amp));
    EXPECT_EQ (n.getSource(), amp.get());
    EXPECT_EQ (n.getClone(), firstClone) << "reconnecting the same source does not prepare again";

    // Disconnecting the current source clears it and its clone.
    n.connectToRuntimeTarget (false, createNeuralNetworkConnection (*amp));
    EXPECT_EQ (n.getSource(), nullptr);
    EXPECT_EQ (n.getClone(), nullptr);
    EXPECT_EQ (runNeural ({ input }, 512)[0], input);

    // The property: another id, then empty.
    auto* p = nodeBase->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Model").getPropertyPointer ("Value");
    // Makes sure that the property is there, since the changes below write to this same child.
    ASSERT_NE (p, nullptr);
    nodeBase->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Model").setProperty ("Value", "other", nullptr);
    // The change takes effect inside setProperty, with no prepare by the test.
    EXPECT_EQ (n.getSource(), other.get());
    nodeBase->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Model").setProperty ("Value", "amp", nullptr);
    EXPECT_EQ (n.getSource(), amp.get());
    // Back on "amp" the output matches numpy again, so the reconnected node has a working clone
    // with the loaded weights.
    EXPECT_LT (maxDiff (runNeural ({ input }, 512)[0], expected), 1.0e-5);
    nodeBase->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Model").setProperty ("Value", "", nullptr);
    EXPECT_EQ (n.getSource(), nullptr);
}

TEST_F (NeuralNodes, AModelRebuiltWhileTheAudioThreadRunsIsSwappedSafely)
{
    const auto input = noiseSignal (512, 2, 0.5f);
    juce::String weights;
    std::vector<double> expected;
    auto amp = buildModel ("amp", weights, expected, input);
    makeNeural (false, 2, "amp");

    std::atomic<bool> stop { false };
    // The thread only processes blocks and makes no checks; results are compared on the main
    // thread after it has ended.
    std::thread audio ([&] {
        Channels block { input, input };

        while (! stop.load())
            block = runNeural ({ input, input }, 128);
    });

    for (int i = 0; i < 30; ++i)
    {
        // The same weights each time, so the expected output stays valid however many swaps have
        // happened.
        amp->loadWeights (weights);
        neuralObject<1>().prepare (network->getCurrentSpecs()); // clones again while blocks run
    }

    stop = true;
    // Joined before the last run, so that two threads never process the node at once, and because
    // destroying a thread that is still joinable ends the program.
    audio.join();
    EXPECT_LT (maxDiff (runNeural ({ input, input }, 512)[0], expected), 1.0e-5);
}

} // namespace
} // namespace nodeflow::testfamily
