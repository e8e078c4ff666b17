// The 21 math operators: every operator against numpy in float32 per sample, in blocks and
// in frames, with one and 256 voices; the edge cases of the operators; the per-voice
// operand; non-finite operands and empty blocks; no allocation while processing.

#include "NetworkTestFixture.h"

#include "node_network/nodes/InterpretedNode.h"
#include "nodeflow/nodes/math/OpNode.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

// Must be a whole multiple of blockSize: render steps through the samples in fixed blocks (256 /
// 64 gives 4 passes), and a remainder would make the last block run past the end of the buffer.
constexpr int numSamples = 256;
constexpr int blockSize = 64;

/** Two channels of a test signal over -2.5..2.5, led by the values the operators treat
    specially (0.5, 0.4999, -1.5, 0, -0, 1, -1). */
juce::AudioBuffer<float> makeInput()
{
    // The index test i < 7 below has to match the number of entries in special. Channel 1 gets
    // these values with the sign flipped, so it starts -0.5, -0.4999, 1.5, -0, 0, -1, 1 and both
    // signs of every special value are covered.
    juce::AudioBuffer<float> b (2, numSamples);
    const float special[] = { 0.5f, 0.4999f, -1.5f, 0.0f, -0.0f, 1.0f, -1.0f };

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, i < 7 ? special[i] * (c == 0 ? 1.0f : -1.0f) : 2.5f * std::sin (0.173f * (float) i + 1.3f * (float) c));

    return b;
}

struct OperatorCase
{
    const char* op;
    double value;
    bool transcendental; // compared within two units in the last place
};

// The order matters: the position in this table is also the position of the case in the script's
// arguments and in the reference vectors. Three operators appear twice to pin a special operand as
// well: div and fmod with 0, and pow with 1.
const OperatorCase cases[] = {
    { "add", 0.3, false },  { "sub", 0.3, false },     { "mul", 0.7, false },     { "div", 0.5, false },
    { "div", 0.0, false },  { "tanh", 0.8, true },     { "fmod", 0.7, false },    { "fmod", 0.0, false },
    { "clip", 0.25, false }, { "pow", 0.5, true },     { "pow", 1.0, true },      { "intensity", 0.4, false },
    { "square", 0.6, false }, { "sqrt", 0.6, false },  { "fill1", 0.6, false },   { "clear", 0.6, false },
    { "sin", 0.6, true },   { "pi", 0.5, false },      { "sig2mod", 0.6, false }, { "mod2sig", 0.6, false },
    { "rect", 0.6, false }, { "mod_inv", 0.6, false }, { "inv", 0.6, false },     { "abs", 0.6, false },
};

// Decides whether an engine sample counts as equal to numpy's. Signed zeros compare equal here, so
// a result of -0 where numpy gives +0 passes; the sign of zero needs a check of its own, as done
// for abs further down.
bool matches (float engine, float expected, bool transcendental)
{
    // NaN is unequal to everything, itself included, so it has to be handled before the
    // comparisons.
    if (std::isnan (expected))
        return std::isnan (engine);

    // Must come before the distance below: for two equal infinities the subtraction would give NaN
    // and the comparison would fail.
    if (engine == expected)
        return true;

    // The gap between the magnitude of the expected value and the next larger float. For 1.0 that
    // is about 1.19e-7, so a transcendental operator may be off by about 2.4e-7; the other
    // operators have already failed at this point, since they must match exactly.
    const auto ulp = std::nextafter (std::abs (expected), std::numeric_limits<float>::infinity()) - std::abs (expected);
    return transcendental && std::abs (engine - expected) <= 2.0f * ulp;
}

struct MathOperators : public NetworkFixture
{
    /** numpy's outputs for every case over the input, channel after channel. */
    std::vector<std::vector<float>> computeReference (const juce::AudioBuffer<float>& input)
    {
        // Each call works in its own temporary folder, so concurrent test processes don't
        // overwrite each other's files.
        const auto folder = juce::File::createTempFile ("math-reference");
        folder.createDirectory();
        const auto in = folder.getChildFile ("in.f32"), out = folder.getChildFile ("out.f32");

        // Raw floats without a header, channel 0 complete and then channel 1. The output is
        // indexed in the same layout, as ch * numSamples + i, so the order of these two writes
        // must stay.
        in.replaceWithData (input.getReadPointer (0), sizeof (float) * numSamples);
        in.appendData (input.getReadPointer (1), sizeof (float) * numSamples);

        juce::StringArray args { "/usr/bin/python3", juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                                                         .getChildFile ("node_network/tests/fixtures/math/reference.py")
                                                         .getFullPathName(),
                                 in.getFullPathName(), out.getFullPathName() };

        // Each case travels as operator and operand in one argument, for example "add:0.3".
        for (const auto& c : cases)
            args.add (juce::String (c.op) + ":" + juce::String (c.value));

        juce::String output;
        const auto exitCode = quor::test::runProgram (args, &output, 60000);
        // An EXPECT rather than an ASSERT, because ASSERT can only be used in functions returning
        // void. Execution therefore goes on, the folder is still deleted, and the size check below
        // deals with missing output.
        EXPECT_EQ (exitCode, 0) << output;

        juce::MemoryBlock bytes;
        // The results must be in memory before the next line deletes the folder they are in.
        out.loadFileAsData (bytes);
        folder.deleteRecursively();

        std::vector<std::vector<float>> reference;
        const auto* values = static_cast<const float*> (bytes.getData());
        const size_t perCase = 2 * numSamples;

        // Missing or short output yields an empty vector, which the caller detects by its size.
        // Without this check the slicing below would read past the loaded bytes. The full size is
        // 24 cases * 512 floats * 4 bytes = 49152 bytes.
        if (bytes.getSize() != sizeof (float) * perCase * std::size (cases))
            return reference;

        // Cuts the flat array into one vector per case; case 2, for instance, takes the floats
        // 1024 to 1535.
        for (size_t k = 0; k < std::size (cases); ++k)
            reference.emplace_back (values + k * perCase, values + (k + 1) * perCase);

        return reference;
    }

    /** The operator alone (or inside a frame2_block) in a network of its own, run in blocks. */
    juce::AudioBuffer<float> render (const OperatorCase& c, bool poly, bool frames, const juce::AudioBuffer<float>& input)
    {
        auto opNode = makeNodeTree ("math." + juce::String (c.op), "op");
        // Each call builds a new network, so no operand or state carries over from the previous
        // combination. With frames set, the operator sits inside a container and is reached
        // through it; the id "op" stays the same, so the lookup below works for both.
        build (makeNetworkTree ("net", { frames ? makeNodeTree ("container.frame2_block", "frames", { opNode }) : opNode }), poly);
        prepare (44100.0, blockSize);

        auto* n = node<InterpretedNode> ("op");

        if (n == nullptr)
        {
            // The empty buffer returned here makes the caller's check of the sample count stop the
            // test before any sample is read.
            ADD_FAILURE() << "no node for math." << c.op;
            return {};
        }

        // A polyphonic network alone is not enough: the node reports itself polyphonic only if its
        // opaque node is flagged so too.
        EXPECT_EQ (n->isPolyphonic(), poly && n->getOpaqueNode().isPolyphonic);
        // Set before the first block, so all 256 samples are computed with the operand of the case
        // and not with the default.
        n->getParameterFromName ("Value")->setValueNow (c.value);

        // Processing happens in place, so it runs on a copy. The input is reused by the other
        // combinations and printed in the failure messages.
        juce::AudioBuffer<float> audio (input);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            float* channels[2] = { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
            network->process (channels, 2, blockSize);
        }

        return audio;
    }
};

// The reference is computed once and shared by all combinations: 24 cases, mono and poly, block
// and frame make 96 renders.
TEST_F (MathOperators, EveryOperatorMatchesNumpyInBlocksAndFramesWithOneAnd256Voices)
{
    const auto input = makeInput();
    const auto reference = computeReference (input);
    // Must be an ASSERT, since the loop below indexes reference[k] without a further check.
    ASSERT_EQ (reference.size(), std::size (cases)) << "python3 with numpy gave no answer (run through ctest)";

    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];

        for (const bool poly : { false, true })
        {
            for (const bool frames : { false, true })
            {
                SCOPED_TRACE (juce::String (c.op) + " " + juce::String (c.value) + (poly ? " poly" : " mono") + (frames ? " frames" : " block"));
                const auto out = render (c, poly, frames, input);
                ASSERT_EQ (out.getNumSamples(), numSamples);
                int mismatches = 0;

                for (int ch = 0; ch < 2; ++ch)
                {
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const auto expected = reference[k][(size_t) (ch * numSamples + i)];

                        // The counter is incremented only on a mismatch, and just the first three
                        // are reported with their values. The rest still count towards the total
                        // checked after the loops, which keeps the log short when an operator is
                        // wrong throughout.
                        if (! matches (out.getSample (ch, i), expected, c.transcendental) && ++mismatches < 4)
                            ADD_FAILURE() << "channel " << ch << " sample " << i << ": in " << input.getSample (ch, i)
                                          << " engine " << out.getSample (ch, i) << " numpy " << expected;
                    }
                }

                EXPECT_EQ (mismatches, 0);
            }
        }
    }
}

/** One operator object outside any network, its Value sent (or not). */
template <typename OpType, int NV = 1>
struct Operator
{
    Operator() { node.create<math::OpNode<OpType, NV>>(); }
    ~Operator() { node.destroyObject(); }

    // Sends the operand through the parameter's callback, the same route a parameter change takes,
    // and returns the object so that calls can be chained in one expression.
    Operator& set (double v)
    {
        node.parameters[0].callback.call (v);
        return *this;
    }

    // x is the function's own copy and serves as a one-channel, one-sample buffer, so the
    // processed value is simply what is left in it.
    float block (float x)
    {
        float* channels[1] = { &x };
        ProcessBlockData d;
        d.data = channels;
        d.numChannels = 1;
        d.numSamples = 1;
        node.process (d);
        return x;
    }

    float frame (float x)
    {
        MonoFrame f { x };
        node.processMonoFrame (f);
        return f[0];
    }

    math::OpNode<OpType, NV>& object() { return *static_cast<math::OpNode<OpType, NV>*> (node.getObjectPtr()); }

    OpaqueNode node;
};

TEST_F (MathOperators, EdgeCasesOfTheOperators)
{
    using namespace math::Operations;

    EXPECT_EQ (Operator<div>().set (0.5).block (0.3f), 0.6f);
    // A zero or negative divisor gives silence instead of an infinity or a sign flip. The two
    // cases are split over the block and the frame path.
    EXPECT_EQ (Operator<div>().set (0.0).block (0.3f), 0.0f);
    EXPECT_EQ (Operator<div>().set (-2.0).frame (0.3f), 0.0f);
    // The remainder keeps the sign of the signal: -1.5 with operand 1 leaves -0.5, not 0.5.
    EXPECT_EQ (Operator<fmod>().set (1.0).block (-1.5f), -0.5f);
    EXPECT_EQ (Operator<fmod>().set (1.0).frame (-1.5f), -0.5f);
    // With operand 0 the signal passes unchanged, whereas std::fmod would return NaN.
    EXPECT_EQ (Operator<fmod>().set (0.0).block (-1.5f), -1.5f);

    for (const bool frame : { false, true })
    {
        // The operand is a symmetric limit: 0.25 bounds the signal to -0.25..0.25, and 0 leaves
        // only silence.
        Operator<clip> c;
        c.set (0.25);
        EXPECT_EQ (frame ? c.frame (0.8f) : c.block (0.8f), 0.25f);
        EXPECT_EQ (frame ? c.frame (-0.8f) : c.block (-0.8f), -0.25f);
        EXPECT_EQ (Operator<clip>().set (0.0).block (0.8f), 0.0f);
    }

    // The threshold belongs to the upper side: exactly 0.5 gives 1, and 0.4999 gives 0.
    EXPECT_EQ (Operator<rect>().block (0.5f), 1.0f);
    EXPECT_EQ (Operator<rect>().frame (0.4999f), 0.0f);
    EXPECT_TRUE (std::isnan (Operator<math::Operations::sqrt>().block (-1.0f)));
    EXPECT_TRUE (std::isnan (Operator<math::Operations::pow>().set (0.5).block (-1.0f)));
    EXPECT_EQ (Operator<intensity>().set (0.0).block (0.37f), 1.0f);
    EXPECT_EQ (Operator<math::Operations::sin>().set (0.0).block (1.0f), std::sin (1.0f));
    // On the frame path the absolute value of +0 comes out as -0. An equality check could not see
    // this, as -0 == 0 holds, so the sign bit is tested.
    EXPECT_TRUE (std::signbit (Operator<math::Operations::abs>().frame (0.0f)));

    // A fresh operator whose Value was never sent has the operand 0: mul is silent.
    EXPECT_EQ (Operator<mul>().block (0.9f), 0.0f);
    // The extra parentheses are needed: without them the preprocessor would split the macro
    // arguments at the comma of the template list.
    EXPECT_EQ ((Operator<mul, 256>().frame (0.9f)), 0.0f);
}

TEST_F (MathOperators, DescriptionsAndDefaultsAreTheOperatorsOwn)
{
    const struct { const char* op; float defaultValue; const char* description; } table[] = {
        { "add", 0.0f, "Adds a scalar value to the signal" },
        { "div", 1.0f, "Divides the signal by scalar value != 0.0" },
        { "pi", 2.0f, "Multiplies the signal with PI (3.13)" },
        { "sin", 2.0f, "Applies the sin function on the signal." },
        { "intensity", 0.0f, "Applies the QUOR intensity formula to the input signal" },
        { "abs", 0.0f, "Calculates the absolute signal (folds negative values)." },
    };

    for (const auto& row : table)
    {
        build (makeNetworkTree ("net", { makeNodeTree ("math." + juce::String (row.op), "op") }));
        auto* n = node<InterpretedNode> ("op");
        ASSERT_NE (n, nullptr) << row.op;
        EXPECT_EQ (n->getKindDescription(), row.description);
        ASSERT_EQ (n->getOpaqueNode().parameters.size(), 1);
        EXPECT_EQ (n->getOpaqueNode().parameters[0].getName(), "Value");
        EXPECT_EQ (n->getOpaqueNode().parameters[0].defaultValue, row.defaultValue);
        EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("IsPolyphonic", row.op));
    }

    // The network sends the stored default: pi with its default Value multiplies by 2 pi.
    build (makeNetworkTree ("net", { makeNodeTree ("math.pi", "op") }));
    // One sample and one channel are enough here. Value is deliberately not set, so the result 1 *
    // 2 * 3.1415927 can only come from the default 2 in the table above.
    prepare (44100.0, 1, 1);
    float x = 1.0f;
    float* channels[1] = { &x };
    network->process (channels, 1, 1);
    EXPECT_FLOAT_EQ (x, 2.0f * 3.1415927f);
}

TEST_F (MathOperators, APolyphonicOperandChangesOnlyTheVoiceBeingRendered)
{
    build (makeNetworkTree ("net", { makeNodeTree ("math.mul", "op") }), true);
    prepare (44100.0, 64);

    auto* n = node<InterpretedNode> ("op");
    ASSERT_NE (n, nullptr);
    // The cast is valid only because the network was built polyphonic; the voice count in the type
    // must be that of the object the node really holds.
    auto& object = *static_cast<math::OpNode<math::Operations::mul, 256>*> (n->getOpaqueNode().getObjectPtr());
    auto& handler = network->getVoiceIndexHandler();
    const auto callback = n->getOpaqueNode().parameters[0].callback;

    // Outside voice rendering every voice takes the value.
    callback.call (0.5);

    handler.setVoiceIndex (3);
    callback.call (0.25);

    // Reads the storage of all 256 voices directly, independent of the voice selected at the
    // moment; getOperand below returns the value of the selected voice instead.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ (object.value.begin()[v], v == 3 ? 0.25f : 0.5f) << v;

    EXPECT_EQ (object.getOperand(), 0.25f);

    // The audio thread's voice 3 hears its own operand.
    float x = 2.0f;
    float* channels[1] = { &x };
    ProcessBlockData d;
    d.data = channels;
    d.numChannels = 1;
    d.numSamples = 1;
    n->getOpaqueNode().process (d);
    // 2 * 0.25 is 0.5; the operand of any other voice would have given 1.
    EXPECT_EQ (x, 0.5f);

    // The same call from the thread that serves all voices reaches every voice again.
    {
        // Voice 3 is still selected, so without this object the call would change only that voice.
        // It lives in its own block so that its effect has ended before the values are checked.
        const VoiceIndexHandler::ScopedAllVoiceSetter all (&handler);
        callback.call (0.125);
    }

    for (int v = 0; v < 256; ++v)
        EXPECT_EQ (object.value.begin()[v], 0.125f);

    handler.setVoiceIndex (-1);
}

TEST_F (MathOperators, NonFiniteOperandsAndEmptyBlocksDoNoHarmAndNothingAllocates)
{
    // 1e308 is finite as a double but far beyond the largest float, about 3.4e38. The ordinary 0.5
    // comes last, so it is also sent to an operator that has just held the extreme values.
    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e308, -1e308, 0.5 };

    for (const auto& c : cases)
    {
        for (const bool poly : { false, true })
        {
            build (makeNetworkTree ("net", { makeNodeTree ("math." + juce::String (c.op), "op") }), poly);
            prepare (44100.0, 64);
            auto& opaque = node<InterpretedNode> ("op")->getOpaqueNode();

            juce::AudioBuffer<float> audio (2, 64);
            float* channels[2] = { audio.getWritePointer (0), audio.getWritePointer (1) };
            ProcessBlockData d;
            d.data = channels;
            d.numChannels = 2;
            d.numSamples = 64;

            // Created after the network, the preparation and the buffer, which may all allocate.
            // From here to the check at the end of the scope, only callbacks, processing and reset
            // are counted.
            const quor::test::ScopedAllocationCounter counter;

            for (const auto v : values)
            {
                opaque.parameters[0].callback.call (v);
                // The previous pass may have left NaN or infinities in the buffer, so each operand
                // starts from silence.
                audio.clear();
                opaque.process (d);
                StereoFrame f { 0.3f, -0.3f };
                opaque.processStereoFrame (f);
                MonoFrame m { 0.7f };
                opaque.processMonoFrame (m);
            }

            // Blocks of 0 samples and of 0 channels.
            ProcessBlockData empty = d;
            empty.numSamples = 0;
            opaque.process (empty);
            empty = d;
            empty.numChannels = 0;
            opaque.process (empty);
            opaque.reset();

            EXPECT_EQ (counter.getNumAllocations(), 0) << c.op;
        }
    }

    // Beyond the float range the operand is the infinity of its sign, not an undefined narrowing.
    EXPECT_EQ (math::Operations::toOperand (1e308), std::numeric_limits<float>::infinity());
    EXPECT_EQ (math::Operations::toOperand (-1e308), -std::numeric_limits<float>::infinity());
    // Needs isnan, because an equality check with NaN fails even when the result is right.
    EXPECT_TRUE (std::isnan (math::Operations::toOperand (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (math::Operations::toOperand (0.25), 0.25f);
}

} // namespace
} // namespace nodeflow::testfamily
