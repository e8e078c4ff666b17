// The containers that run their children at another rate: oversample2x ... oversample16x,
// oversample (adjustable) and repitch. numpy checks the oversampler's images and the
// repitch interpolators (node_network/tests/fixtures/resampling/reference.py).

#include "NetworkTestFixture.h"

#include "node_network/containers/OversampleNode.h"
#include "node_network/containers/RepitchNode.h"
#include "quor_test/ExternalProgram.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

// The path depends on QUOR_SOURCE_DIR, so the tests that need the script first assert that the
// file exists.
juce::File referenceScript()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
        .getChildFile ("node_network/tests/fixtures/resampling/reference.py");
}

/** Runs the reference script with the arguments and a file of the text; its JSON answer. */
juce::var askReference (juce::StringArray arguments, const juce::String& fileText)
{
    // The file is deleted when this object goes out of scope, so the script has to be run before
    // the function returns.
    juce::TemporaryFile file (".txt");

    // An empty var is the sign of failure here, as it is for output that doesn't parse; callers
    // catch both with isObject().
    if (! file.getFile().replaceWithText (fileText))
        return {};

    // Both inserts go to index 0, so the later one ends up in front: interpreter, script, the
    // caller's arguments, then the text file.
    arguments.insert (0, referenceScript().getFullPathName());
    arguments.insert (0, "/usr/bin/python3");
    arguments.add (file.getFile().getFullPathName());

    juce::String out;
    const int exitCode = quor::test::runProgram (arguments, &out, 120000);
    // A fatal assertion can't be used in a function that returns a value, so a bad exit code is
    // recorded with the script's output and the parse still runs.
    EXPECT_EQ (exitCode, 0) << out;
    return juce::JSON::parse (out);
}

struct Resampling : public NetworkFixture
{
    Recorder& recorder (const juce::String& id) const { return node<RecorderNode> (id)->getObject(); }

    // The container is always "c" and the recorder inside it "r". The recorder logs each call it
    // gets, which is how the tests see the rate, block size and events that reach the children.
    void buildAround (const juce::String& path, bool polyphonic = false)
    {
        build (makeNetworkTree ("net", { makeNodeTree (path, "c", { makeNodeTree ("test.recorder", "r") }) }), polyphonic);
    }

    juce::String errorText (const juce::String& id) const
    {
        return network->getErrorRegistry().getErrorMessage (node (id));
    }

    /** A stereo test signal of two sines (the second channel shifted). */
    static float signal (int c, int i)
    {
        // The index counts on across blocks (callers pass block * size + i), so the signal has no
        // jump at a block border that could hide or imitate an error in the carried state.
        return 0.5f * std::sin (0.05f * (float) i + (float) c) + 0.3f * std::sin (0.31f * (float) i);
    }
};

//==============================================================================
TEST_F (Resampling, AnOversamplerRunsItsChildrenAtFourTimesTheRateAndSize)
{
    buildAround ("container.oversample4x");
    prepare (44100.0, 512);
    auto& r = recorder ("r");

    ASSERT_FALSE (r.specs.empty());
    // 44100 * 4 = 176400 and 512 * 4 = 2048.
    EXPECT_EQ (r.specs.back().sampleRate, 176400.0);
    EXPECT_EQ (r.specs.back().blockSize, 2048);

    quor::QuorEvent events[2] = { { quor::QuorEvent::Type::NoteOn, 60, 100, 1 }, { quor::QuorEvent::Type::NoteOff, 60, 0, 1 } };
    events[0].setTimestamp (100);
    // 511 is the last sample of the block, so scaling the timestamp up and back is tried at the
    // edge as well.
    events[1].setTimestamp (511);
    r.log.clear();
    runBlock (*node ("c"), 2, 512, events, 2);
    ASSERT_EQ (r.log.size(), 1u);
    EXPECT_EQ (r.log[0].value, 2048);
    EXPECT_EQ (r.log[0].numEvents, 2);
    EXPECT_EQ (r.log[0].firstEvent, 400) << "the children see the event where it falls in their longer block";
    EXPECT_EQ (events[0].getTimestamp(), 100) << "and the network gets it back at its own rate";
    EXPECT_EQ (events[1].getTimestamp(), 511);
}

TEST_F (Resampling, OversamplersRefuseAnotherRateAFrameContextAndPolyphony)
{
    // The inner oversampler is prepared at the outer one's 176400 Hz instead of the network's
    // 44100 Hz, and that is what it refuses. The error belongs to the inner node alone; the outer
    // one stays OK.
    build (makeNetworkTree ("net", { makeNodeTree ("container.oversample4x", "outer", { makeNodeTree ("container.oversample2x", "inner") }),
                                     makeNodeTree ("container.frame2_block", "f", { makeNodeTree ("container.oversample", "inFrame") }) }));
    prepare (44100.0, 256);

    EXPECT_TRUE (errorText ("inner").contains ("Samplerate mismatch")) << errorText ("inner");
    EXPECT_EQ (network->getErrorRegistry().getError (node ("inFrame")).code, (uint32_t) Error::IllegalFrameCall);
    EXPECT_EQ (network->getErrorRegistry().getError (node ("outer")).code, (uint32_t) Error::OK);

    // This second build replaces the network, now as a polyphonic one.
    buildAround ("container.oversample8x", true);
    prepare (44100.0, 256);
    EXPECT_EQ (errorText ("c"), juce::String ("c - Can't use this node in a polyphonic network"));
}

TEST_F (Resampling, AnUnpreparedOversamplerPassesTheAudioWithoutItsChildren)
{
    // There is deliberately no prepare() between the build and the block.
    buildAround ("container.oversample2x");
    const auto audio = runBlock (*node ("c"), 2, 64);
    EXPECT_EQ (audio[1][17], input (1, 17));
    EXPECT_TRUE (recorder ("r").log.empty());
}

TEST_F (Resampling, NoneAndBypassRunTheChildrenAtTheBaseRate)
{
    buildAround ("container.oversample");
    prepare (48000.0, 128);
    auto& r = recorder ("r");
    auto* factor = node ("c")->getParameterFromName ("Oversampling");
    ASSERT_NE (factor, nullptr);
    EXPECT_EQ (r.specs.back().sampleRate, 96000.0) << "default 2x";

    struct Case
    {
        double value;
        double rate;
    };

    // The value is cut to a whole number, limited to 0..4 and used as a power of two: 2.9 becomes
    // 2, so 48000 * 4 = 192000, while 7 and 1.0e12 both end at 4, which is 16x. Negative values
    // and NaN give 0, the base rate. The last row has to stay 2.0, because the end of the test
    // expects that rate again after bypass.
    const Case cases[] = { { 0.0, 48000.0 }, { 3.0, 384000.0 }, { 4.9, 768000.0 }, { 1.0e12, 768000.0 },
                           { -5.0, 48000.0 }, { std::numeric_limits<double>::quiet_NaN(), 48000.0 }, { 2.9, 192000.0 },
                           { -1.0, 48000.0 }, { 7.0, 768000.0 }, { 2.0, 192000.0 } };

    for (const auto& k : cases)
    {
        // Straight to the node's callback: a parameter turns values that are no usable
        // numbers into its default before they get here.
        factor->getDynamicParameter()->call (k.value);
        // Nothing calls prepare() in this loop, so the callback itself must have prepared the
        // children again by the time it returns.
        EXPECT_EQ (r.specs.back().sampleRate, k.rate) << k.value;

        r.log.clear();
        runBlock (*node ("c"), 2, 128);
        ASSERT_EQ (r.log.size(), 1u) << k.value;
        // The block grows with the rate: at 384000 Hz the children get 128 * 8 = 1024 samples.
        EXPECT_EQ (r.log[0].value, (int) (128 * k.rate / 48000.0)) << k.value;
    }

    // Bypass prepares the children again at the outer rate and size but keeps the chosen factor,
    // so switching it off brings back 4x without the parameter being set again.
    node ("c")->setBypassed (true);
    EXPECT_EQ (r.specs.back().sampleRate, 48000.0);
    EXPECT_EQ (r.specs.back().blockSize, 128);
    r.log.clear();
    const auto audio = runBlock (*node ("c"), 2, 128);
    EXPECT_EQ (r.log[0].value, 128);
    EXPECT_EQ (audio[0][5], input (0, 5)) << "the recorder leaves the audio as it is";

    node ("c")->setBypassed (false);
    EXPECT_EQ (r.specs.back().sampleRate, 192000.0);
}

TEST_F (Resampling, TheOversampledSignalIsBitIdenticalToJucesOversamplerAlone)
{
    buildAround ("container.oversample4x");
    prepare (44100.0, 256);

    // The second argument is the number of doubling stages, so 2 means 4x. Filter type and the two
    // flags must match those of the container, or the samples can't be bit-identical.
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing (256);

    // Six blocks on a running signal also cover the filter state carried from one block to the
    // next; a reset between blocks would show from the second block on.
    for (int block = 0; block < 6; ++block)
    {
        juce::AudioBuffer<float> ours (2, 256), theirs (2, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ours.setSample (c, i, signal (c, block * 256 + i));

        // The copy is taken before processing, since the container overwrites its input.
        theirs.makeCopyOf (ours);

        float* channels[2] = { ours.getWritePointer (0), ours.getWritePointer (1) };
        ProcessBlockData d;
        d.data = channels;
        d.numChannels = 2;
        d.numSamples = 256;
        node ("c")->process (d);

        juce::dsp::AudioBlock<float> b (theirs);
        reference.processSamplesUp (juce::dsp::AudioBlock<const float> (b));
        // Going down directly after going up is a fair match, because the recorder inside the
        // container doesn't change the audio.
        reference.processSamplesDown (b);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (ours.getSample (c, i), theirs.getSample (c, i)) << block << " " << c << " " << i;
    }
}

TEST_F (Resampling, NumpyFindsTheSineAndNoImageAbove60DecibelsInTheOversampledBlock)
{
    ASSERT_TRUE (referenceScript().existsAsFile()) << "run through ctest (QUOR_SOURCE_DIR)";

    buildAround ("container.oversample4x");
    prepare (44100.0, 512, 1);

    // Only the last of the eight blocks is examined; the earlier ones let the filters get past
    // their start from silence.
    for (int block = 0; block < 8; ++block)
    {
        std::vector<float> samples (512);

        for (int i = 0; i < 512; ++i)
            samples[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * 512 + i) / 44100.0);

        float* channel = samples.data();
        ProcessBlockData d;
        d.data = &channel;
        d.numChannels = 1;
        d.numSamples = 512;
        node ("c")->process (d);
    }

    // The recorder sits inside the container, so this is the signal after upsampling and before
    // the way back down.
    const auto& seen = recorder ("r").lastBlock;
    ASSERT_EQ (seen.size(), 1u);
    ASSERT_EQ (seen[0].size(), 2048u);

    juce::String text;
    for (auto v : seen[0])
        text << juce::String (v, 9) << "\n";

    const auto verdict = askReference ({ "images", "176400" }, text);
    ASSERT_TRUE (verdict.isObject()) << "python3 with numpy gave no answer";
    // The peak may be off by one bin of a 2048-point spectrum at this rate, about 86 Hz.
    EXPECT_NEAR ((double) verdict["peakHz"], 1000.0, 176400.0 / 2048.0);
    EXPECT_LE ((double) verdict["imagesDb"], -60.0);
}

//==============================================================================
TEST_F (Resampling, RepitchStretchesTheBlockTheChildrenSee)
{
    buildAround ("container.repitch");
    prepare (44100.0, 512);
    auto* c = node<RepitchNode> ("c");
    auto& r = recorder ("r");
    // The smallest factor, 0.5, needs the most room: 512 / 0.5 = 1024. The sample rate stays that
    // of the network, unlike with the oversamplers.
    EXPECT_EQ (r.specs.back().blockSize, 1024) << "prepared for the longest stretch";
    EXPECT_EQ (r.specs.back().sampleRate, 44100.0);

    auto* factor = c->getParameterFromName ("RepitchFactor");
    ASSERT_NE (factor, nullptr);
    // This skew puts factor 1 in the middle of the range 0.5 to 2: 1 lies a third of the way up,
    // and (1/3) raised to the skew is 0.5.
    EXPECT_NEAR ((double) factor->getTreeWithValue()[PropertyIds::SkewFactor], std::log (0.5) / std::log (1.0 / 3.0), 1.0e-6);

    struct Case
    {
        double factor;
        int numSamples;
        int stretched;
        double stored;
    };

    // The children see numSamples / factor, with 7 / 2 = 3.5 giving 4 and 100 / 1.5 = 66.7 giving
    // 67. Factors outside 0.5 to 2 are limited before they are stored. NaN is ignored and the
    // previous factor stays, so its row must come right after the one with 1.5.
    const Case cases[] = { { 2.0, 512, 256, 2.0 }, { 0.5, 512, 1024, 0.5 }, { 1.0, 512, 512, 1.0 }, { 2.0, 7, 4, 2.0 },
                           { 3.0, 512, 256, 2.0 }, { 0.25, 512, 1024, 0.5 }, { 1.5, 100, 67, 1.5 },
                           { std::numeric_limits<double>::quiet_NaN(), 100, 67, 1.5 } };

    quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);

    for (const auto& k : cases)
    {
        // Straight to the node's callback: a parameter turns values that are no usable
        // numbers into its default before they get here.
        factor->getDynamicParameter()->call (k.factor);
        EXPECT_EQ (c->getResampler().getFactor(), k.stored) << k.factor;

        r.log.clear();
        runBlock (*c, 2, k.numSamples, &e, 1);
        ASSERT_EQ (r.log.size(), 1u) << k.factor;
        EXPECT_EQ (r.log[0].value, k.stretched) << k.factor;
        EXPECT_EQ (r.log[0].numEvents, 0) << "the block's events stay outside";
    }

    // Three channels pass unchanged; bypass changes nothing.
    r.log.clear();
    EXPECT_EQ (runBlock (*c, 3, 64)[2][9], input (2, 9));
    EXPECT_TRUE (r.log.empty());

    c->setBypassed (true);
    runBlock (*c, 2, 64);
    // The log was empty before this block, so the one entry shows that a bypassed container still
    // runs its children.
    EXPECT_EQ (r.log.size(), 1u);

    // Events the parent delivers do reach the children.
    c->handleEvent (e);
    EXPECT_EQ (r.log.back().kind, 'e');
}

TEST_F (Resampling, RepitchInterpolationStartsFromSilenceAndNoneHoldsTheLastSample)
{
    // With no children inside, the output is just the signal resampled there and back, so the
    // delay comes from the interpolators alone.
    build (makeNetworkTree ("net", { makeNodeTree ("container.repitch", "c") }));
    prepare (44100.0, 16, 1);
    auto* c = node<RepitchNode> ("c");

    // Factor 1 on a fresh interpolator: step 1 delays by one sample each way (hold and
    // linear) or two (cubic); the first outputs are 0.
    struct Case
    {
        double mode;
        int delay;
    };

    // The delay counts both ways: 1 + 1 = 2 samples in modes 1 and 2, and 2 + 2 = 4 in mode 0,
    // where output sample 4 equals input sample 0.
    for (const auto& k : { Case { 1.0, 2 }, Case { 2.0, 2 }, Case { 0.0, 4 } })
    {
        // The same node goes through all three modes, so the zeros expected at the start of each
        // pass also require that a mode change clears the interpolators' history.
        c->getParameterFromName ("Interpolation")->setValueNow (k.mode);
        EXPECT_EQ (c->getResampler().getMode(), (int) k.mode);

        const auto audio = runBlock (*c, 1, 16);

        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (audio[0][(size_t) i], i < k.delay ? 0.0f : input (0, i - k.delay)) << k.mode << " " << i;
    }

    // A mode beyond the three leaves the block as it is.
    c->getParameterFromName ("Interpolation")->setValueNow (1.0e9);
    // The sample comes back at its own index, so the block is passed on without any delay.
    EXPECT_EQ (runBlock (*c, 1, 16)[0][7], input (0, 7));
}

TEST_F (Resampling, RepitchInterpolatorsMatchNumpyAtEveryModeAndFactor)
{
    ASSERT_TRUE (referenceScript().existsAsFile()) << "run through ctest (QUOR_SOURCE_DIR)";

    constexpr int blockSize = 64, numBlocks = 10;

    for (const double mode : { 0.0, 1.0, 2.0 })
    {
        // At 64 samples, 0.75 and 1.5 give stretched lengths that aren't whole (85.3 and 42.7),
        // while 0.5, 1 and 2 divide evenly into 128, 64 and 32.
        for (const double factor : { 0.5, 0.75, 1.0, 1.5, 2.0 })
        {
            // A new network for each pair of mode and factor keeps the history of one run out of
            // the next.
            build (makeNetworkTree ("net", { makeNodeTree ("container.repitch", "c") }));
            prepare (44100.0, blockSize);
            auto* c = node<RepitchNode> ("c");
            c->getParameterFromName ("Interpolation")->setValueNow (mode);
            c->getParameterFromName ("RepitchFactor")->setValueNow (factor);

            juce::String text;

            for (int b = 0; b < numBlocks; ++b)
            {
                const int n = blockSize;
                std::vector<float> in0 ((size_t) n), in1 ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    in0[(size_t) i] = signal (0, b * blockSize + i);
                    in1[(size_t) i] = signal (1, b * blockSize + i);
                }

                // Processing works in place, so it gets copies; the untouched input is needed for
                // the text below.
                std::vector<float> out0 (in0), out1 (in1);
                float* channels[2] = { out0.data(), out1.data() };
                ProcessBlockData d;
                d.data = channels;
                d.numChannels = 2;
                d.numSamples = n;
                c->process (d);

                // Each line holds one sample as input left, input right, output left, output
                // right, 640 lines per run. Nine decimals keep the rounding of the text far below
                // the tolerance of 1.0e-6.
                for (int i = 0; i < n; ++i)
                    text << juce::String (in0[(size_t) i], 9) << " " << juce::String (in1[(size_t) i], 9) << " "
                         << juce::String (out0[(size_t) i], 9) << " " << juce::String (out1[(size_t) i], 9) << "\n";
            }

            const auto verdict = askReference ({ "repitch", juce::String ((int) mode), juce::String (factor), juce::String (blockSize) }, text);
            ASSERT_TRUE (verdict.isObject()) << "python3 with numpy gave no answer";
            EXPECT_LE ((double) verdict["maxError"], 1.0e-6) << "mode " << mode << ", factor " << factor;
        }
    }
}

} // namespace
} // namespace nodeflow::testfamily
