// Every node of every node family, alone in a network built and prepared off the audio thread
// (as a preset loaded while the host plays, or a network rebuilt), runs its very first block and
// the one after it on an audio thread without allocating, freeing or taking a blocking lock:
// after the first preparation, after a second one at another rate or for longer blocks, after
// its parameters' values are restored and after the holder rebuilds the network from its saved
// state. No block runs before the counted ones.

#include "AudioNodeTestSupport.h"

#include "node_network/nodes/core/StretchPlayer.h"
#include "nodeflow/nodes/core/FilePlayer.h"
#include "nodeflow/nodes/core/Granulator.h"
#include "nodeflow/nodes/core/Recorder.h"
#include "nodeflow/nodes/filters/ConvolutionNode.h"

#include "core/main_controller/MainController.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <thread>

namespace nodeflow::testfamily
{
namespace
{

constexpr int blockSize = 512, longBlockSize = 2048;

struct BlockCounts
{
    int allocations = 0, frees = 0, locks = 0;

    bool isClean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
    juce::String toString() const { return juce::String (allocations) + "/" + juce::String (frees) + "/" + juce::String (locks); }
};

/** Runs `numBlocks` blocks of noise through the call on a new thread (a note starting in the
    first), counting each block apart. */
template <typename Process>
std::vector<BlockCounts> countBlocksOnAudioThread (int numBlocks, int numSamples, Process&& process)
{
    std::vector<BlockCounts> counts ((size_t) numBlocks);
    juce::AudioBuffer<float> audio (2, numSamples);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, r.nextFloat() - 0.5f);

    std::thread audioThread ([&]
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
            float* channels[2] = { audio.getWritePointer (0), audio.getWritePointer (1) };
            ProcessBlockData d;
            d.data = channels;
            d.numChannels = 2;
            d.numSamples = numSamples;
            d.events = b == 0 ? &note : nullptr;
            d.numEvents = b == 0 ? 1 : 0;

            const quor::test::ScopedAllocationCounter allocations;
            const quor::test::ScopedLockCounter locks;
            process (d);
            counts[(size_t) b] = { allocations.getNumAllocations(), allocations.getNumFrees(), locks.getNumLocks() };
        }
    });

    audioThread.join();
    return counts;
}

/** The node alone in a chain; a container holds a multiplier, so its child loop runs. */
juce::ValueTree singleNodeNetwork (const juce::String& path)
{
    juce::Array<juce::ValueTree> children;

    if (path.startsWith ("container."))
        children.add (makeNodeTree ("math.mul", "child"));

    return makeNetworkTree ("first", { makeNodeTree (path, "n", children) });
}

/** Every type path of every library family a network can build (the test family's
    recording doubles left out). */
juce::StringArray everyNodePath()
{
    Holder holder;
    DspNetwork::Ptr network = new DspNetwork (holder, makeNetworkTree ("families"), false);
    juce::StringArray paths;

    for (auto* f : network->getFactories())
        if (f->getId() != juce::Identifier ("test"))
            paths.addArray (f->getModuleList());

    return paths;
}

/** Moves each parameter of the node to the middle of its range through its stored value, as a
    restored preset does. */
void restoreParameterValues (NodeBase& n)
{
    for (int i = 0; i < n.getNumParameters(); ++i)
    {
        auto* p = n.getParameterFromIndex (i);
        auto tree = p->getTreeWithValue();
        const double lo = tree.getProperty (PropertyIds::MinValue, 0.0);
        const double hi = tree.getProperty (PropertyIds::MaxValue, 1.0);
        p->setValueInTree (lo + 0.37 * (hi - lo));
    }
}

struct NodeFirstBlock : public NetworkFixture
{
};

TEST_F (NodeFirstBlock, EveryNodeTypesFirstTwoBlocksNeitherAllocateFreeNorLock)
{
    if (! quor::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    const auto paths = everyNodePath();
    ASSERT_GT (paths.size(), 100);

    enum class Case { prepared, preparedAgainAtAnotherRate, preparedAgainForLongerBlocks, parametersRestored, networkRestored };
    const std::pair<Case, const char*> cases[] = { { Case::prepared, "prepared" },
                                                   { Case::preparedAgainAtAnotherRate, "prepared again at 96 kHz" },
                                                   { Case::preparedAgainForLongerBlocks, "prepared again for blocks of 2048" },
                                                   { Case::parametersRestored, "parameters restored" },
                                                   { Case::networkRestored, "network restored" } };
    quor::MainController mc; // the engine the transport, tempo and global cable nodes read
    juce::StringArray faults;

    for (const auto& path : paths)
    {
        for (const bool poly : { false, true })
        {
            for (const auto& [which, caseName] : cases)
            {
                const auto what = path + (poly ? " poly, " : " mono, ") + caseName;
                SCOPED_TRACE (what);
                Holder h (&mc, poly);
                h.restoreNetworks (makeProcessorTree ({ singleNodeNetwork (path) }));
                auto* n = h.getActiveNetwork();
                ASSERT_NE (n, nullptr);
                n->setNumChannels (2);
                n->prepareToPlay (48000.0, blockSize);

                if (which == Case::preparedAgainAtAnotherRate)
                    n->prepareToPlay (96000.0, blockSize);

                if (which == Case::preparedAgainForLongerBlocks)
                    n->prepareToPlay (48000.0, longBlockSize);

                if (which == Case::parametersRestored)
                    if (auto* node = n->getNodeWithId ("n"))
                        restoreParameterValues (*node);

                if (which == Case::networkRestored)
                {
                    juce::ValueTree saved ("Processor");
                    h.saveNetworks (saved);
                    h.restoreNetworks (saved);
                    n = h.getActiveNetwork();
                    ASSERT_NE (n, nullptr);
                    n->setNumChannels (2);
                    n->prepareToPlay (48000.0, blockSize);
                }

                const auto counts = countBlocksOnAudioThread (2, which == Case::preparedAgainForLongerBlocks ? longBlockSize : blockSize,
                                                              [&h] (ProcessBlockData& d) { h.processActiveNetwork (d); });
                ASSERT_TRUE (n->isInitialised());

                if (! counts[0].isClean() || ! counts[1].isClean())
                    faults.add (what + ": first " + counts[0].toString() + ", second " + counts[1].toString());
            }
        }
    }

    EXPECT_TRUE (faults.isEmpty()) << "allocations/frees/locks of " << faults.size() << " rows:\n"
                                   << faults.joinIntoString ("\n");
}

struct NodeWithFileFirstBlock : public AudioNodeFixture
{
    /** Loads a second of stereo noise (at 44.1 kHz, so the node converts its rate) of the given
        length into the node's audio-file slot, as a restored preset or a dropped file does. */
    template <typename Wrapped>
    void loadFile (int numSamples, int seed)
    {
        juce::AudioBuffer<float> b (2, numSamples);
        juce::Random r (seed);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, r.nextFloat() - 0.5f);

        auto& holder = object<Wrapped>().getDataHolder();
        holder.getEmbedded()->loadFromBuffer (b, 44100.0);
        holder.updateData();
    }

    /** The node's first two blocks after a file, a second file while playing and a prepare at
        another rate, as "what: first a/f/l, second a/f/l" for each that allocates, frees or locks. */
    template <typename Wrapped>
    juce::StringArray surveyFirstBlocks (const juce::String& path, const char* parameter = nullptr, double value = 0.0)
    {
        juce::StringArray faults;
        make (path, false, 48000.0, blockSize, 2);
        const auto name = parameter != nullptr ? path + " (" + parameter + " " + juce::String (value) + ")" : path;

        if (parameter != nullptr)
            setParameter (parameter, value);

        const auto run = [this] (ProcessBlockData& d) { network->process (d); };
        const auto record = [&] (const juce::String& what, const std::vector<BlockCounts>& counts)
        {
            if (! counts[0].isClean() || ! counts[1].isClean())
                faults.add (name + " " + what + ": first " + counts[0].toString() + ", second " + counts[1].toString());
        };

        loadFile<Wrapped> (44100, 1);
        prepare (48000.0, blockSize);
        record ("with a file, prepared", countBlocksOnAudioThread (2, blockSize, run));

        countBlocksOnAudioThread (2, blockSize, run);
        loadFile<Wrapped> (22050, 2);
        record ("after another file while playing", countBlocksOnAudioThread (2, blockSize, run));

        prepare (96000.0, blockSize);
        record ("prepared again at 96 kHz", countBlocksOnAudioThread (2, blockSize, run));
        return faults;
    }
};

TEST_F (NodeWithFileFirstBlock, EveryAudioFileNodesFirstBlocksWithAFileNeitherAllocateFreeNorLock)
{
    if (! quor::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    juce::StringArray faults;
    using Convolution = wrap::data<filters::convolution, data::dynamic::audiofile>;
    faults.addArray (surveyFirstBlocks<Convolution> ("filters.convolution"));
    // Its tails computed on the background thread, which the audio thread hands them to.
    faults.addArray (surveyFirstBlocks<Convolution> ("filters.convolution", "Multithread", 1.0));
    faults.addArray (surveyFirstBlocks<wrap::data<core::file_player<1>, data::dynamic::audiofile>> ("core.file_player"));
    faults.addArray (surveyFirstBlocks<wrap::data<core::granulator, data::dynamic::audiofile>> ("core.granulator"));
    faults.addArray (surveyFirstBlocks<wrap::data<core::stretch_player, data::dynamic::audiofile>> ("core.stretch_player"));
    faults.addArray (surveyFirstBlocks<wrap::data<core::recorder, data::dynamic::audiofile>> ("core.recorder"));

    EXPECT_TRUE (faults.isEmpty()) << "allocations/frees/locks of " << faults.size() << " rows:\n" << faults.joinIntoString ("\n");
}

} // namespace
} // namespace nodeflow::testfamily
