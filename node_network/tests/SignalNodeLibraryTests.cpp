// The envelope, dynamics, analyser and convolution nodes as networks create them: the
// monophonic-only dynamics refuse polyphonic networks with error 15, the envelopes get
// their two outputs, the silent killer reaches the network's voice resetter, the
// convolution node convolves the impulse of its audio-file slot, and the analysers write
// the display buffer of theirs.

#include "NetworkTestFixture.h"

#include "node_network/data/DataWrapper.h"
#include "node_network/nodes/InterpretedNode.h"
#include "nodeflow/nodes/analyse/Analysers.h"
#include "nodeflow/nodes/filters/ConvolutionNode.h"

namespace nodeflow::testfamily
{
namespace
{

struct SignalNodeLibrary : public NetworkFixture
{
    /** Runs a block of noise through the network; returns the input and output of channel 0. */
    std::pair<std::vector<float>, std::vector<float>> runNoise (int numSamples, int numChannels = 2, int seed = 1)
    {
        std::vector<std::vector<float>> audio ((size_t) numChannels, std::vector<float> ((size_t) numSamples));
        juce::Random r (seed);
        std::vector<float*> p;

        for (auto& c : audio)
        {
            for (auto& v : c)
                v = r.nextFloat() - 0.5f;

            p.push_back (c.data());
        }

        auto input = audio[0];
        network->process (p.data(), numChannels, numSamples);
        return { input, audio[0] };
    }
};

TEST_F (SignalNodeLibrary, MonophonicOnlyDynamicsRefuseAPolyphonicNetworkWithError15)
{
    for (const auto* path : { "dynamics.gate", "dynamics.comp", "dynamics.limiter", "dynamics.updown_comp" })
    {
        SCOPED_TRACE (path);
        build (makeNetworkTree ("net", { makeNodeTree (path, "d") }), true);
        auto* n = node<InterpretedModNode> ("d");
        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->getKindDescription(), "(not available in a poly network)");
        EXPECT_GE (n->getNumParameters(), 5); // the wrapped node's parameters

        EXPECT_NO_THROW (prepare (44100.0, 256));
        const auto error = network->getErrorRegistry().getError (n);
        EXPECT_EQ (error.code, (uint32_t) Error::IllegalPolyphonyNetwork);

        const auto [in, out] = runNoise (256);
        EXPECT_EQ (in, out);

        // The monophonic network runs them.
        build (makeNetworkTree ("net", { makeNodeTree (path, "d") }), false);
        prepare (44100.0, 256);
        EXPECT_EQ (network->getErrorRegistry().getError (node ("d")).code, 0u);
    }

    // The envelope follower has a polyphonic instance (that reports itself monophonic).
    build (makeNetworkTree ("net", { makeNodeTree ("dynamics.envelope_follower", "f") }), true);
    prepare (44100.0, 256);
    EXPECT_EQ (network->getErrorRegistry().getError (node ("f")).code, 0u);
}

TEST_F (SignalNodeLibrary, EnvelopesHaveTwoOutputsAndGateTheAudio)
{
    for (const auto* path : { "envelope.ahdsr", "envelope.simple_ar" })
    {
        SCOPED_TRACE (path);
        build (makeNetworkTree ("net", { makeNodeTree (path, "e") }));
        auto* n = node<InterpretedModNode> ("e");
        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getNumChildren(), 2);

        prepare (44100.0, 256);
        auto [closedIn, closedOut] = runNoise (256);
        EXPECT_EQ (closedOut, std::vector<float> (256, 0.0f)); // gate closed: silence

        n->getParameterFromName ("Gate")->setValueNow (1.0);

        for (int i = 0; i < 40; ++i)
            runNoise (256);

        auto [in, out] = runNoise (256);
        EXPECT_NE (out, std::vector<float> (256, 0.0f));
    }
}

/** Counts the resets the network asks for. */
struct Resetter : public sigex::Types::VoiceResetter
{
    void resetVoices (bool allVoices, int voice) override { resets.add ({ allVoices, voice }); }
    int activeVoiceCount() const override { return 1; }
    bool hasVoiceTail() const override { return false; }
    juce::Array<std::pair<bool, int>> resets;
};

TEST_F (SignalNodeLibrary, TheSilentKillerAsksTheNetworksResetterForTheRenderedVoice)
{
    build (makeNetworkTree ("net", { makeNodeTree ("envelope.silent_killer", "k") }), true);
    ASSERT_TRUE (dynamic_cast<InterpretedNode*> (node ("k"))->getOpaqueNode().isPolyphonic);

    Resetter resetter;
    network->getVoiceIndexHandler().setVoiceResetter (&resetter);
    prepare (44100.0, 64);

    network->getVoiceIndexHandler().setVoiceIndex (2);
    float silence[2][64] = {};
    float* channels[2] = { silence[0], silence[1] };
    network->process (channels, 2, 64);

    ASSERT_EQ (resetter.resets.size(), 1);
    EXPECT_EQ (resetter.resets[0], std::make_pair (false, 2));
    network->getVoiceIndexHandler().setVoiceResetter (nullptr);
}

TEST_F (SignalNodeLibrary, TheConvolutionNodeConvolvesTheImpulseOfItsAudioFileSlot)
{
    using Hosted = wrap::data<filters::convolution, data::dynamic::audiofile>;

    build (makeNetworkTree ("net", { makeNodeTree ("filters.convolution", "c") }));
    auto* n = node<InterpretedNode> ("c");
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getKindDescription(), "A convolution reverb node");
    prepare (44100.0, 256);

    // An impulse of 0.25 two samples late: the wet signal is 0.5 x 0.25 x the input, delayed.
    auto& hosted = *static_cast<Hosted*> (n->getObjectPtr());
    juce::AudioBuffer<float> ir (1, 100);
    ir.clear();
    ir.setSample (0, 2, 0.25f);
    hosted.getDataHolder().getEmbedded()->loadFromBuffer (ir, 44100.0);
    hosted.getDataHolder().updateData();
    EXPECT_EQ (hosted.getWrappedObject().getImpulseLength(), 100u);

    for (int i = 0; i < 8; ++i)
        runNoise (256); // past the 20 ms cross-fade from the empty convolvers

    const auto [in, out] = runNoise (256);

    for (int i = 2; i < 256; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.125f * in[(size_t) (i - 2)], 1.0e-5f) << i;

    // Block size 1 (frame processing) is refused with error 5.
    prepare (44100.0, 1);
    EXPECT_EQ (network->getErrorRegistry().getError (n).code, (uint32_t) Error::IllegalFrameCall);
}

TEST_F (SignalNodeLibrary, AnalysersWriteTheDisplayBufferOfTheirSlot)
{
    build (makeNetworkTree ("net", { makeNodeTree ("analyse.goniometer", "g"), makeNodeTree ("analyse.fft", "f") }));
    prepare (44100.0, 512);

    using Gonio = wrap::data<analyse::goniometer, data::dynamic::displaybuffer>;
    auto& g = *static_cast<Gonio*> (node<InterpretedNode> ("g")->getObjectPtr());
    auto* rb = g.getDataHolder().getEmbedded();
    EXPECT_EQ (rb->getPropertyObject()->getTypeCode(), analyse::Helpers::GonioMeter::PropertyIndex);
    EXPECT_EQ (rb->getNumChannels(), 2);
    EXPECT_EQ (rb->getSampleRate(), 44100.0);

    const auto [in, out] = runNoise (512);
    EXPECT_EQ (in, out); // analysers pass the audio

    juce::AudioBuffer<float> read;
    rb->prepareReadBuffer (read);
    rb->read (read);
    EXPECT_NE (read.getMagnitude (0, 0, read.getNumSamples()), 0.0f);

    // The slot's element mirrors the buffer's display properties.
    const auto element = node ("f")->getValueTree().getChildWithName (PropertyIds::ComplexData).getChild (0).getChild (0);
    EXPECT_TRUE (element.isValid());
}

} // namespace
} // namespace nodeflow::testfamily
