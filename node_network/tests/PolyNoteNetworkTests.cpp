// A polyphonic network played by notes: a midi node in "Frequency" mode drives the
// oscillator's frequency and a "Toggle" timer its gate, per voice; every voice's output and
// gate edges are where numpy's model of the same network puts them.

#include "ConnectionTestHelpers.h"
#include "ControlTestSupport.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace polynotes_test
{
// Builds the network and fixes the numbers it is rendered with. The test sends the same rate,
// block size and block count to the Python model, so a change here reaches both sides, except for
// the timer interval, which is written down twice.
struct PolyNoteNetwork : public LibraryNodeFixture
{
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 256;
    // 40 blocks of 256 samples are 10240 samples per voice, enough for 11 full timer intervals of
    // 882 samples.
    static constexpr int numBlocks = 40;

    /** midichain [timer -> osc.Gate, midi -> osc.Frequency (a linear 0..20000 range), osc]. */
    static juce::ValueTree makeTree()
    {
        namespace ids = PropertyIds;

        // Gives a control node its connection to one parameter of "osc". The targets tree is made
        // anew on each call, because a ValueTree can have only one parent.
        const auto withTarget = [] (juce::ValueTree node, const juce::String& parameter) {
            juce::ValueTree targets (ids::ModulationTargets);
            targets.appendChild (makeConnectionTree ("osc", parameter), nullptr);
            node.appendChild (targets, nullptr);
            return node;
        };

        auto timer = withTarget (makeNodeTree ("control.timer", "t"), "Gate");
        juce::ValueTree timerParameters (ids::Parameters);
        timerParameters.appendChild (makeParameterTree ("Active", { 0.0, 1.0, 1.0 }, 1.0), nullptr);
        // 20 ms at 44100 Hz are 20 * 44.1 = 882 samples. The test passes that number to the
        // reference as intervalSamples, so the interval, the sample rate and that number have to
        // change together.
        timerParameters.appendChild (makeParameterTree ("Interval", { 0.0, 2000.0, 0.1 }, 20.0), nullptr); // 882 samples
        timer.appendChild (timerParameters, nullptr);

        auto midi = withTarget (makeNodeTree ("control.midi", "midi"), "Frequency");

        auto osc = makeNodeTree ("core.oscillator", "osc");
        juce::ValueTree oscParameters (ids::Parameters);
        oscParameters.appendChild (makeParameterTree ("Frequency", { 0.0, 20000.0 }, 220.0), nullptr);
        osc.appendChild (oscParameters, nullptr);

        return makeNetworkTree ("net", { makeNodeTree ("container.midichain", "m", { timer, midi, osc }) });
    }
};
} // namespace polynotes_test

using namespace polynotes_test;

TEST_F (PolyNoteNetwork, EveryVoicesGateEdgesAndToneAreWhereNumpyPutsThem)
{
    const std::vector<int> notes { 60, 64, 71 };
    // The voices start apart but overlap, so at any one time their timers and oscillators stand at
    // different points. State shared between voices would show up as a difference from the model.
    const std::vector<int> startBlocks { 0, 3, 7 };

    build (makeTree(), true);
    // makeTree() leaves both modes unset, so they are set here by node id, before the network is
    // prepared.
    network->getNodeWithId ("midi")->setNodePropertyValue ("Mode", "Frequency");
    network->getNodeWithId ("t")->setNodePropertyValue ("Mode", "Toggle");
    prepare (sampleRate, blockSize, 2);
    ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("sampleRate", sampleRate);
    request->setProperty ("blockSize", blockSize);
    request->setProperty ("intervalSamples", 882);
    request->setProperty ("numBlocks", numBlocks);
    request->setProperty ("notes", juce::Array<juce::var> { notes[0], notes[1], notes[2] });
    const auto reference = runNumpyReference ("core/poly_voices.py", request.get());
    ASSERT_EQ (reference["voices"].size(), 3);

    // The voices are rendered block by block in turn, each from its own start, as a synth
    // renders them: per voice a reset and the note-on at its first block.
    auto& handler = network->getVoiceIndexHandler();
    std::vector<juce::AudioBuffer<float>> outputs (notes.size(), juce::AudioBuffer<float> (2, blockSize * numBlocks));

    for (auto& o : outputs)
        o.clear();

    // The last voice starts at block 7, so 47 rounds are needed for it to get its 40 blocks too.
    for (int b = 0; b < numBlocks + startBlocks.back(); ++b)
    {
        for (int v = 0; v < (int) notes.size(); ++v)
        {
            // The block number counted from the voice's own start: voice 1 starts at block 3, so
            // round 5 is its block 2. Rounds before its start or after its last block are skipped.
            const auto k = b - startBlocks[(size_t) v];

            if (k < 0 || k >= numBlocks)
                continue;

            // The index has to be set before reset() and process(), so that both work on this
            // voice's state. It goes back to -1 after the block, so no voice stays selected.
            handler.setVoiceIndex (v);
            // The event lives until the end of this round because the block data only points to
            // it. It is handed over for the voice's first block alone; later blocks carry no
            // events.
            quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, (uint8_t) notes[(size_t) v], 100, 1);

            if (k == 0)
                network->reset();

            float* channels[2] = { outputs[(size_t) v].getWritePointer (0, k * blockSize),
                                   outputs[(size_t) v].getWritePointer (1, k * blockSize) };
            ProcessBlockData d;
            d.data = channels;
            d.numChannels = 2;
            d.numSamples = blockSize;
            d.events = k == 0 ? &note : nullptr;
            d.numEvents = k == 0 ? 1 : 0;
            network->process (d);
            handler.setVoiceIndex (-1);
        }
    }

    for (int v = 0; v < (int) notes.size(); ++v)
    {
        SCOPED_TRACE ("voice " + juce::String (v));
        const auto expected = toDoubles (reference["voices"][v]);
        ASSERT_EQ ((int) expected.size(), blockSize * numBlocks);
        // The largest distance over both channels. Each channel is held against the same single
        // reference signal, so the two have to be equal as well.
        double worst = 0.0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize * numBlocks; ++i)
                worst = juce::jmax (worst, std::abs ((double) outputs[(size_t) v].getSample (c, i) - expected[(size_t) i]));

        EXPECT_LT (worst, 1.0e-6);

        // The edges: the first sample of each block whose gate differs from the block before.
        std::vector<int> edges;
        // The first block is taken as sounding without being measured, as the note starts with the
        // gate open. The search for edges therefore begins at block 1.
        bool sounding = true;

        for (int k = 1; k < numBlocks; ++k)
        {
            // A block counts as silent only if all its samples are exactly zero. Edges are thus
            // found in steps of 256 samples, always at the start of a block.
            const bool now = outputs[(size_t) v].getMagnitude (0, k * blockSize, blockSize) > 0.0f;

            if (now != sounding)
                edges.push_back (k * blockSize);

            sounding = now;
        }

        std::vector<int> expectedEdges;

        for (const auto& e : *reference["edges"][v].getArray())
            expectedEdges.push_back ((int) e);

        EXPECT_EQ (edges, expectedEdges);
        // Two empty lists would be equal too, so this makes sure that the gate really switched.
        // 10240 / 882 leaves room for 11 switches.
        EXPECT_GE (edges.size(), 8u);
    }
}
