// Every container type of the family in one network: prepared once, then fed blocks of
// several lengths without an error or an allocation.

#include "NetworkTestFixture.h"

#include "quor_test/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

// These tests build small networks of container nodes around gain nodes, prepare them and run
// audio through them, looking for errors, allocations and non-finite samples rather than exact
// output. Each test follows the same order: collect child trees, build the network, set
// parameters, prepare, then process. Node ids made while collecting are the handles used later to
// reach a container, so list order and ids have to stay in step. One test goes through the whole
// network, one calls each container directly with a wide block, and one drives parameters through
// their run-time targets.
struct AllContainers : public NetworkFixture
{
};

TEST_F (AllContainers, ATreeOfEveryContainerRunsAnyBlockLengthWithoutErrorsOrAllocations)
{
    juce::Array<juce::ValueTree> children;
    int index = 0;

    for (const auto& path : juce::StringArray { "chain", "split", "multi", "modchain", "midichain", "frame1_block", "frame2_block",
                                                "framex_block", "oversample2x", "oversample4x", "oversample8x", "oversample16x",
                                                "oversample", "fix8_block", "fix16_block", "fix32_block", "fix64_block",
                                                "fix128_block", "fix256_block", "fix_blockx", "dynamic_blocksize", "offline",
                                                "repitch", "no_midi", "soft_bypass", "sidechain", "branch" })
    {
        // The id number is the zero-based place in the list: "chain" becomes c0 and "repitch" c22.
        // Inserting a path earlier in the list shifts the ids that later lines look up.
        const auto suffix = juce::String (index++);
        children.add (makeNodeTree ("container." + path, "c" + suffix, { makeGainTree ("g" + suffix, 1.0) }));
    }

    // Clone is built apart from the list because its children have to be like-shaped chains, here
    // two with one gain each.
    children.add (makeNodeTree ("container.clone", "cl", { makeNodeTree ("container.chain", "cl0", { makeGainTree ("cg0", 0.5) }),
                                                           makeNodeTree ("container.chain", "cl1", { makeGainTree ("cg1", 0.5) }) }));

    // Nested: chunks inside an oversampler, a repitch inside the chunks.
    children.add (makeNodeTree ("container.oversample2x", "nest", {
        makeNodeTree ("container.fix_blockx", "nest_fix", { makeNodeTree ("container.repitch", "nest_rp", { makeGainTree ("ng", 1.0) }) }) }));

    build (makeNetworkTree ("net", children));
    node ("cl")->getParameterFromName ("NumClones")->setValueInTree (2.0);
    // c22 is the repitch container. A factor of 0.7 makes its inner sample count differ from the
    // outer one.
    node ("c22")->getParameterFromName ("RepitchFactor")->setValueInTree (0.7);
    prepare (44100.0, 512);
    ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0) << network->getErrorRegistry().getErrorMessage();

    SilentStereoBlock block (512, 512);

    for (int i = 0; i < 512; ++i)
        block.buffer.setSample (0, i, 0.25f);

    for (const int length : { 512, 100, 1, 0 })
    {
        // Only the length changes; the 512-sample buffer stays. A block of 100 is no multiple of 8
        // and is shorter than the chunks of 128 and 256, so the fixed-size containers also meet
        // remainders.
        block.data.numSamples = length;
        network->process (block.data); // the first block of a length may settle state

        // Constructed after the settling block and anew for each length, so the count covers just
        // the 20 repeats below.
        const quor::test::ScopedAllocationCounter counter;

        for (int i = 0; i < 20; ++i)
            network->process (block.data);

        EXPECT_EQ (counter.getNumAllocations(), 0) << length;
        EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0) << length;
        EXPECT_TRUE (std::isfinite (block.buffer.getSample (0, 0))) << length;
    }
}

TEST_F (AllContainers, BlocksOfSixtyFourChannelsPassEveryContainerUnharmed)
{
    juce::Array<juce::ValueTree> children;
    int index = 0;

    for (const auto& path : juce::StringArray { "chain", "split", "multi", "modchain", "midichain", "framex_block", "oversample4x",
                                                "fix64_block", "fix_blockx", "dynamic_blocksize", "repitch", "no_midi",
                                                "soft_bypass", "sidechain", "branch" })
    {
        const auto suffix = juce::String (index++);
        children.add (makeNodeTree ("container." + path, "c" + suffix, { makeGainTree ("g" + suffix, 1.0) }));
    }

    build (makeNetworkTree ("net", children));
    prepare (44100.0, 256);

    juce::AudioBuffer<float> wide (64, 256);

    for (int c = 0; c < 64; ++c)
        for (int i = 0; i < 256; ++i)
            wide.setSample (c, i, 0.01f * (float) c);

    // The event is passed by pointer, so a container that shifts timestamps while cutting the
    // block into chunks would leave its change visible in this variable.
    quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
    note.setTimestamp (300); // beyond the block
    ProcessBlockData d;
    d.data = const_cast<float**> (wide.getArrayOfWritePointers());
    d.numChannels = 64;
    d.numSamples = 256;
    d.events = &note;
    d.numEvents = 1;

    // The containers run one after another on the same buffer, so each gets what the one before it
    // left. After the loop above, index equals the number of containers.
    for (int i = 0; i < index; ++i)
        node ("c" + juce::String (i))->process (d);

    for (int c = 0; c < 64; ++c)
        ASSERT_TRUE (std::isfinite (wide.getSample (c, 255))) << c;

    EXPECT_EQ (note.getTimestamp(), 300);
}

TEST_F (AllContainers, BuiltInParametersTakeNonFiniteValuesWithoutHarm)
{
    const juce::StringArray paths { "oversample", "dynamic_blocksize", "repitch", "clone", "branch", "soft_bypass" };
    juce::Array<juce::ValueTree> children;

    for (const auto& path : paths)
        children.add (makeNodeTree ("container." + path, path, { makeNodeTree ("container.chain", path + "_c", { makeGainTree (path + "_g", 0.5) }) }));

    build (makeNetworkTree ("net", children));
    prepare (48000.0, 128);
    ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    // 1.0e300 is finite as a double but far above the largest float, about 3.4e38, so it tests
    // narrowing as well as range limits.
    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300 };

    // Straight to the run-time targets, as a connection would send them.
    for (const auto& path : paths)
    {
        auto* n = node (path);

        for (int i = 0; i < n->getNumParameters(); ++i)
        {
            for (const double v : values)
            {
                // This bypasses the value tree. Nothing restores a parameter afterwards, so later
                // nodes are tested while earlier ones have last received -1.0e300.
                n->getParameterFromIndex (i)->getDynamicParameter()->call (v);

                // A fresh block each time keeps a bad sample from one value out of the next check;
                // the single impulse gives the containers something other than silence.
                SilentStereoBlock block (128, 128);
                block.buffer.setSample (0, 3, 1.0f);
                network->process (block.data);

                for (int k = 0; k < 128; ++k)
                    ASSERT_TRUE (std::isfinite (block.buffer.getSample (0, k))) << path << " " << i << " " << v;
            }
        }
    }

    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);
}

} // namespace
} // namespace nodeflow::testfamily
