/*
 * Drives the clipper node directly, with no network around it. The factory tests initialise an
 * opaque node, check its published description, set values through its parameter callbacks and
 * read them back from the clipper's snapshot. They also check that the polyphonic form refuses to
 * be prepared and that the monophonic one delays audio by a fixed number of samples. The binding
 * tests own a clipper that is prepared first, then attach ring buffers to its display slots and
 * follow the reference counts, the sample rate and the telemetry record.
 */
#include "nodeflow/factory/FrontendHostFactory.h"
#include "project/nodes/Factory.h"
#include "tools/complex_data/Table.h"

#include "quor_test/AudioFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using Clipper = project::orvo_clip_dsp<1>;
namespace P = project::orvo_clip;

// Packs an object with its data type as setExternalData takes them. The type is not derived from
// the object, so a table has to be passed with its own type.
sigex::ExternalData viewOf (quor::ComplexDataUIBase* object, int type = (int) sigex::ExternalData::DataType::DisplayBuffer)
{
    sigex::ExternalData d;
    d.dataType = type;
    d.obj = object;
    return d;
}

struct ClipperFactoryTest : public ::testing::Test
{
    project::Factory factory;
    nodeflow::OpaqueNode node;
};

TEST_F (ClipperFactoryTest, OffersTheClipperWithFourDisplayBuffers)
{
    ASSERT_EQ (factory.getNumNodes(), 1);
    EXPECT_EQ (factory.getId (0), "orvo_clip_dsp");
    EXPECT_EQ (factory.getWrapperType (0), 0);

    // Indexed by data type; the single non-zero entry is the one for display buffers.
    const int expectedCounts[] = { 0, 0, 0, 0, 4 };

    for (int type = 0; type < sigex::ExternalData::numDataTypes; ++type)
        EXPECT_EQ (factory.getNumDataObjects (0, type), expectedCounts[type]) << type;
}

TEST (ClipperFactoryRegistration, TheFrameworksHostFactoryOffersTheClipper)
{
    project::Factory::registerWithFrontendHost();

    {
        quor::FrontendHostFactory host (nullptr);
        auto* compiled = host.getCompiledNodeFactory();
        ASSERT_NE (compiled, nullptr);
        EXPECT_NE (dynamic_cast<project::Factory*> (compiled), nullptr);
        EXPECT_EQ (compiled->getId (0), "orvo_clip_dsp");
        EXPECT_EQ (host.getId().toString(), "project");
    }

    // The registration is static and would outlast this test. It is cleared after the inner scope
    // has destroyed the host that used it.
    quor::FrontendHostFactory::setProjectFactoryCreator (nullptr);
}

TEST_F (ClipperFactoryTest, TheMonophonicNodeDescribesItsTwentyThreeParameters)
{
    ASSERT_TRUE (factory.initOpaqueNode (&node, 0, false));
    EXPECT_FALSE (node.isPolyphonic);
    EXPECT_TRUE (node.hasPolyphonicVariant);
    EXPECT_EQ (node.numChannels, 2);
    EXPECT_TRUE (node.description.isEmpty());
    EXPECT_EQ (node.numDataObjects[4], 4);

    struct Expected
    {
        const char* name;
        float min, max, def, step;
    };

    // The rows stand in parameter index order, and the loop checks each index against its row.
    // Moving a parameter therefore shows up here, and its P:: constant, which the other tests use
    // as an index into the same list, has to move with it.
    const Expected table[] = {
        { "Input", -12, 12, 0, 0.1f }, { "Drive", 0, 12, 0, 0.1f }, { "Ceiling", -12, 0, 0, 0.1f }, { "Knee", 0, 100, 0, 1 },
        { "Character", 0, 100, 0, 1 }, { "Mix", 0, 100, 100, 1 }, { "Output", -12, 12, 0, 0.1f }, { "Mode", 0, 4, 4, 1 },
        { "Oversample", 0, 4, 2, 1 }, { "LinearPhase", 0, 1, 1, 1 }, { "DualStage", 0, 1, 1, 1 }, { "Stage1", -12, 0, 0, 0.1f },
        { "AutoGain", 0, 1, 1, 1 }, { "Delta", 0, 1, 0, 1 }, { "StereoLink", 0, 1, 1, 1 }, { "Bypass", 0, 1, 0, 1 },
        { "LufsReset", 0, 1, 0, 1 }, { "Stage2", 0, 6, 0, 0.1f }, { "Mode1", 0, 4, 0, 1 }, { "Knee1", 0, 100, 0, 1 },
        { "Bypass1", 0, 1, 0, 1 }, { "Bypass2", 0, 1, 0, 1 }, { "CeilingGuard", 0, 2, 2, 1 },
    };

    ASSERT_EQ (node.numParameters, 23);
    ASSERT_EQ (node.parameters.size(), 23);

    for (int i = 0; i < 23; ++i)
    {
        const auto& p = node.parameters.getReference (i);
        SCOPED_TRACE (table[i].name);
        EXPECT_EQ (p.index, i);
        EXPECT_EQ (p.getName(), table[i].name);
        EXPECT_EQ (p.min, table[i].min);
        EXPECT_EQ (p.max, table[i].max);
        EXPECT_EQ (p.defaultValue, table[i].def);
        EXPECT_EQ (p.interval, table[i].step);
        EXPECT_EQ (p.skew, 1.0f);
        EXPECT_FALSE (p.inverted);
        EXPECT_TRUE (p.valueNames.isEmpty());
        EXPECT_TRUE (p.callback.isSet());
    }
}

TEST_F (ClipperFactoryTest, ParameterCallbacksStoreTheirValues)
{
    factory.initOpaqueNode (&node, 0, false);
    // The callbacks write into the object behind the opaque node. The cast names the monophonic
    // class, so it fits only a node that was initialised with false.
    auto& clipper = *static_cast<Clipper*> (node.getObjectPtr());
    const auto call = [this] (int index, double value) { node.parameters.getReference (index).callback.call (value); };

    // Rounding alone would turn 2.6 into 3, but the range ends at 2 and the value is held to it
    // first. In the same way -0.4 is raised to 0.
    call (P::CeilingGuard, 2.6);
    EXPECT_EQ (clipper.parameters().snapshot().ceilingGuard, 2);
    call (P::CeilingGuard, -0.4);
    EXPECT_EQ (clipper.parameters().snapshot().ceilingGuard, 0);
    // Percentages are stored as fractions, so 50 becomes 0.5 and the 100 for Knee1 below becomes
    // 1.
    call (P::Mix, 50.0);
    EXPECT_FLOAT_EQ (clipper.parameters().snapshot().mix, 0.5f);
    call (P::Knee1, 100.0);
    EXPECT_FLOAT_EQ (clipper.parameters().snapshot().knee1, 1.0f);
    call (P::Mode, 2.5); // halves go to the even neighbour
    EXPECT_EQ (clipper.parameters().snapshot().mode, 2);
    call (P::Mode, 3.5);
    EXPECT_EQ (clipper.parameters().snapshot().mode, 4);
    call (P::Drive, 7.3);
    EXPECT_FLOAT_EQ (clipper.parameters().snapshot().driveDb, 7.3f);
    call (P::Bypass, 0.5); // a flag needs more than 0.5
    EXPECT_FALSE (clipper.parameters().snapshot().bypass);
    call (P::Bypass, 0.51);
    EXPECT_TRUE (clipper.parameters().snapshot().bypass);
}

// A restored host state can hold any double (the host-state fuzzer found 1e19 reaching
// the integer settings, whose conversion overflowed): each value is held to its
// parameter's range before it is scaled or rounded, and a non-finite one is the default.
TEST_F (ClipperFactoryTest, ValuesOutsideTheRangeAreHeldToItAndNonFiniteOnesGiveTheDefault)
{
    factory.initOpaqueNode (&node, 0, false);
    auto& clipper = *static_cast<Clipper*> (node.getObjectPtr());
    const auto call = [this] (int index, double value) { node.parameters.getReference (index).callback.call (value); };
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    using S = P::ParameterSnapshot;

    struct Case
    {
        int index;
        double value;
        // Picks one field of the snapshot and widens it to double, so that integers, decibel
        // values and flags can share one table.
        std::function<double (const S&)> read;
        double expected;
    };

    const auto mode = [] (const S& s) { return (double) s.mode; };
    const auto oversample = [] (const S& s) { return (double) s.oversample; };
    const auto guard = [] (const S& s) { return (double) s.ceilingGuard; };
    const auto mode1 = [] (const S& s) { return (double) s.mode1; };
    const auto input = [] (const S& s) { return (double) s.inputDb; };
    const auto mix = [] (const S& s) { return (double) s.mix; };
    const auto stage2 = [] (const S& s) { return (double) s.stage2Db; };
    const auto bypass = [] (const S& s) { return s.bypass ? 1.0 : 0.0; };

    // The last column is the stored value, not the plain one: a Mix of 1.0e6 is held to 100 and
    // stored as 1. 2147483648 is one more than the largest 32-bit int. The infinite and NaN rows
    // expect the default, so Oversample gives 2 for infinity and not its maximum of 4.
    const Case cases[] = {
        { P::Mode, 1.0e19, mode, 4 },          { P::Mode, -1.0e19, mode, 0 },
        { P::Mode, 4.5, mode, 4 },             { P::Mode, 2147483648.0, mode, 4 },
        { P::Oversample, 1.0e300, oversample, 4 }, { P::Oversample, -3.0e9, oversample, 0 },
        { P::Mode1, 5.0, mode1, 4 },           { P::CeilingGuard, 1.0e19, guard, 2 },
        { P::Input, 1.0e19, input, 12 },       { P::Input, -40.0, input, -12 },
        { P::Mix, 1.0e6, mix, 1 },             { P::Mix, -5.0, mix, 0 },
        { P::Stage2, 9.0, stage2, 6 },         { P::Bypass, 1.0e19, bypass, 1 },
        { P::Mode, nan, mode, 4 },             { P::Oversample, inf, oversample, 2 },
        { P::Mode1, -inf, mode1, 0 },          { P::Input, nan, input, 0 },
        { P::Mix, inf, mix, 1 },               { P::CeilingGuard, nan, guard, 2 },
        { P::Bypass, nan, bypass, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (P::parameterInfos[(size_t) c.index].name) + " = " + juce::String (c.value));
        // A starting value that is stored differently from the expected one, so a callback that
        // did nothing could not pass. A Mode row expecting 4 starts from 1, a Bypass row expecting
        // 1 starts from 0, and Mix starts from 50, stored as 0.5, which differs from both of its
        // ends.
        const auto away = c.index == P::Input ? 3.0 : c.index == P::Mix ? 50.0 : (c.expected == 1.0 ? 0.0 : 1.0);
        call (c.index, away);
        ASSERT_NE (c.read (clipper.parameters().snapshot()), c.expected);
        call (c.index, c.value);
        EXPECT_EQ (c.read (clipper.parameters().snapshot()), c.expected);
    }

    // The reset is taken as a request and not read from the snapshot, so it is checked outside the
    // table. The huge value is held to 1, which is above the 0.5 a flag needs.
    call (P::LufsReset, nan);
    EXPECT_FALSE (clipper.parameters().takeLoudnessResetRequest()) << "a non-finite trigger is its default: no reset";
    call (P::LufsReset, 1.0e19);
    EXPECT_TRUE (clipper.parameters().takeLoudnessResetRequest());

    // The helper has to cope without the range step in front of it: huge values stop at the limits
    // of int, NaN gives 0, and a negative half also goes to the even neighbour.
    EXPECT_EQ (P::roundHalfToEven (1.0e19), std::numeric_limits<int>::max());
    EXPECT_EQ (P::roundHalfToEven (-1.0e19), std::numeric_limits<int>::min());
    EXPECT_EQ (P::roundHalfToEven (nan), 0);
    EXPECT_EQ (P::roundHalfToEven (-2.5), -2);
}

TEST_F (ClipperFactoryTest, ThePolyphonicStandInRefusesToBePrepared)
{
    // Initialising succeeds and the 23 parameters are still listed; the refusal comes at
    // prepare().
    ASSERT_TRUE (factory.initOpaqueNode (&node, 0, true));
    EXPECT_TRUE (node.isPolyphonic);
    EXPECT_EQ (node.numChannels, -1);
    EXPECT_EQ (node.description, "(not available in a poly network)");
    EXPECT_EQ (node.numParameters, 23);

    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 512;
    specs.numChannels = 2;

    try
    {
        node.prepare (specs);
        // Reached only if nothing was thrown. FAIL() also returns from the test, so the processing
        // check further down is then skipped.
        FAIL() << "prepare must throw";
    }
    catch (const nodeflow::Error& e)
    {
        EXPECT_EQ (e.code, 15u);
        EXPECT_EQ (nodeflow::Error::getErrorMessage (e), "Can't use this node in a polyphonic network");
    }

    // Processing does nothing at all.
    auto buffer = quor::test::fixtures::impulse (2, 64, 3);
    nodeflow::ProcessBlockData data;
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    data.data = channels;
    data.numChannels = 2;
    data.numSamples = 64;
    node.process (data);
    EXPECT_EQ (buffer.getSample (0, 3), 1.0f);
}

TEST_F (ClipperFactoryTest, TheHostedNodeProcessesWithItsConstantLatency)
{
    factory.initOpaqueNode (&node, 0, false);
    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 256;
    specs.numChannels = 2;
    node.prepare (specs);

    auto buffer = quor::test::fixtures::impulse (2, 512, 20, 0.25f);
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    for (int offset = 0; offset < 512; offset += 256)
    {
        nodeflow::ProcessBlockData data;
        // ProcessBlockData carries no offset, so the channel pointers themselves are moved to the
        // start of each block.
        float* block[2] = { channels[0] + offset, channels[1] + offset };
        data.data = block;
        data.numChannels = 2;
        data.numSamples = 256;
        node.process (data);
    }

    // The impulse goes in at sample 20 and peaks at 150, a latency of 130 samples with the default
    // parameters. The telemetry test below reads the same 130 from the record.
    EXPECT_EQ (quor::test::measure::peakPosition (buffer, 0), 150);
}

struct ClipperDisplayBinding : public ::testing::Test
{
    // Prepared before any buffer is bound, because the tests expect a ring buffer to receive the
    // clipper's rate at the moment of binding.
    ClipperDisplayBinding() { clipper->prepare ({ 44100.0, 512, 2, nullptr }); }

    // Held by pointer so that a test can destroy the clipper early and then inspect the ring
    // buffer, which the fixture keeps alive.
    std::unique_ptr<Clipper> clipper = std::make_unique<Clipper>();
    quor::SimpleRingBuffer::Ptr ring { new quor::SimpleRingBuffer() };
};

TEST_F (ClipperDisplayBinding, BindingTakesAReferenceAndSetsTheRate)
{
    // The fixture's own pointer already counts, so the tests compare with this starting count and
    // not with a fixed number.
    const auto before = ring->getReferenceCount();
    clipper->setExternalData (viewOf (ring.get()), 1);
    EXPECT_EQ (clipper->getDisplayBuffer (1), ring.get());
    EXPECT_EQ (ring->getReferenceCount(), before + 1);
    EXPECT_EQ (ring->getSampleRate(), 44100.0);

    // The same buffer again keeps one reference and refreshes its rate.
    ring->setSampleRate (1.0);
    clipper->setExternalData (viewOf (ring.get()), 1);
    EXPECT_EQ (ring->getReferenceCount(), before + 1);
    EXPECT_EQ (ring->getSampleRate(), 44100.0);

    // Index 4 changes no slot (but the view is kept).
    quor::SimpleRingBuffer::Ptr other (new quor::SimpleRingBuffer());
    clipper->setExternalData (viewOf (other.get()), 4);
    EXPECT_EQ (clipper->externalData.obj, other.get());

    // Slot 1 must still hold the first buffer and the others stay empty, so index 4 neither wraps
    // round to a slot nor clears one.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (clipper->getDisplayBuffer (slot), slot == 1 ? ring.get() : nullptr);

    // Destroying the node releases its references.
    clipper.reset();
    EXPECT_EQ (ring->getReferenceCount(), before);
}

TEST_F (ClipperDisplayBinding, BindingAnotherKindOfDataEmptiesTheSlot)
{
    const auto before = ring->getReferenceCount();
    clipper->setExternalData (viewOf (ring.get()), 1);

    quor::SampleLookupTable table;
    // The slot already holds a ring buffer. It has to end up empty, with the reference given back,
    // and not keep showing the old buffer.
    clipper->setExternalData (viewOf (&table, (int) sigex::ExternalData::DataType::Table), 1);
    EXPECT_EQ (clipper->getDisplayBuffer (1), nullptr);
    EXPECT_EQ (ring->getReferenceCount(), before);
}

TEST_F (ClipperDisplayBinding, TheTelemetryRecordReachesTheRingBuffer)
{
    // Room for 512 values in one channel, far more than the 16 the record fills, so the end of the
    // record can be checked as well.
    ring->setRingBufferSize (1, 512);
    clipper->setExternalData (viewOf (ring.get()), 3);

    auto buffer = quor::test::fixtures::sine (2, 1024, 44100.0, 1000.0, 0.5f);
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    nodeflow::ProcessBlockData data;
    data.data = channels;
    data.numChannels = 2;
    data.numSamples = 1024;
    clipper->process (data);

    juce::AudioBuffer<float> read;
    ring->prepareReadBuffer (read);
    ring->read (read);
    ASSERT_EQ (read.getNumSamples(), 512);
    EXPECT_EQ (read.getSample (0, 0), 1.0f);
    // An amplitude of 0.5 is about -6.02 dB. The tolerance leaves room for sampled values that
    // fall slightly beside the crest of the sine.
    EXPECT_NEAR (read.getSample (0, 1), 20.0f * std::log10 (0.5f), 0.05f); // input peak left, dB
    // The latency in milliseconds: 130 samples at 44100 Hz are about 2.948 ms. Entry 15 holds the
    // same latency in samples.
    EXPECT_NEAR (read.getSample (0, 12), 130000.0f / 44100.0f, 1.0e-4f);
    EXPECT_EQ (read.getSample (0, 14), 44100.0f);
    EXPECT_EQ (read.getSample (0, 15), 130.0f);

    // The record ends at entry 15, and the remaining entries must read as zero.
    for (int i = 16; i < 512; ++i)
        ASSERT_EQ (read.getSample (0, i), 0.0f);
}

} // namespace
