// Cost of the data-driven nodes against the same work written out by hand, in one process:
// the neural node (an LSTM(8) and a linear layer per channel) against the same model
// instances run in a bare loop; the file player in Static mode against a bare looping
// linear-interpolating read of the file; the granulator with 128 running grains against
// 128 bare enveloped, panned reads. The median of node time / bare time over paired rounds
// is printed with its target.

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "dsp_library/neural/ModelJson.h"
#include "dsp_library/neural/NeuralLayers.h"
#include "node_network/nodes/math/NeuralNode.h"
#include "nodeflow/nodes/core/FilePlayer.h"
#include "nodeflow/nodes/core/Granulator.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int rounds = 21;

constexpr quor::bench::RatioRows report { 52, 2, true };

// Samples lie in [-0.5, 0.5) and depend only on the seed and the shape, so two calls with the same
// arguments give equal buffers. The benches rely on that: a for the bare loop and b for the node
// start with the same signal.
juce::AudioBuffer<float> noise (int channels, int n, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (channels, n);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, r.nextFloat() - 0.5f);

    return b;
}

// The result only points into b and holds no samples of its own, so b must outlive it, and what a
// node writes through it lands in b.
nodeflow::ProcessBlockData blockOf (juce::AudioBuffer<float>& b)
{
    nodeflow::ProcessBlockData d;
    d.data = const_cast<float**> (b.getArrayOfWritePointers());
    d.numChannels = b.getNumChannels();
    d.numSamples = b.getNumSamples();
    return d;
}

/** One block of b through the node, as a callable for the paired runs. */
template <typename Node>
auto processing (Node& node, juce::AudioBuffer<float>& b)
{
    // Node and buffer are captured by reference, so both must live until the measurement returns.
    // Nothing refills b between calls: a block takes in what the previous one left there.
    return [&node, &b] {
        auto d = blockOf (b);
        node.process (d);
    };
}

/** Seeded weights for every tensor the model reads (PyTorch-like scale). */
juce::String weightsFor (int hidden)
{
    // The fixed seed makes both calls in benchNeural() give the same text, so the node and the
    // bare model run with equal weights. The lambda below draws from r by reference, so the values
    // depend on the order of the setProperty calls.
    juce::Random r (3);
    auto* o = new juce::DynamicObject();
    const auto matrix = [&r] (int rows, int columns, double scale) {
        juce::Array<juce::var> m;

        for (int i = 0; i < rows; ++i)
        {
            // Zero columns asks for a vector: bare numbers go into m, as in [x, y], where a
            // one-column matrix would be [[x], [y]].
            if (columns == 0)
            {
                m.add ((r.nextDouble() * 2.0 - 1.0) * scale);
                continue;
            }

            juce::Array<juce::var> row;

            for (int c = 0; c < columns; ++c)
                row.add ((r.nextDouble() * 2.0 - 1.0) * scale);

            m.add (row);
        }

        return juce::var (m);
    };

    const auto s = 1.0 / std::sqrt ((double) hidden);
    // An LSTM stacks the weights of its three gates and its cell input, hence 4 * hidden rows: for
    // hidden = 8 this tensor is 32 x 1, the next 32 x 8, and each bias 32 long. The prefixes 0 and
    // 1 are the layers' positions in the model description, so they must change if a layer is
    // inserted.
    o->setProperty ("0.weight_ih_l0", matrix (4 * hidden, 1, s));
    o->setProperty ("0.weight_hh_l0", matrix (4 * hidden, hidden, s));
    o->setProperty ("0.bias_ih_l0", matrix (4 * hidden, 0, s));
    o->setProperty ("0.bias_hh_l0", matrix (4 * hidden, 0, s));
    o->setProperty ("1.weight", matrix (1, hidden, s));
    o->setProperty ("1.bias", matrix (1, 0, s));
    return juce::JSON::toString (juce::var (o));
}

double benchNeural()
{
    // Declared before the node that is given its address, so that it is destroyed after the node.
    quor::NeuralNetwork::Holder holder;
    auto network = holder.getOrCreate ("bench");
    network->build (R"({"layers": [{"type": "lstm", "input_size": 1, "hidden_size": 8},
                                   {"type": "linear", "in_features": 8, "out_features": 1}]})");
    network->loadWeights (weightsFor (8));

    nodeflow::math::neural<1> node;
    node.setNetworkHolder (&holder);
    node.setModel ("bench");
    node.prepare ({ sampleRate, blockSize, 2, nullptr });

    // The bare loop: two instances of the same model, one per channel.
    juce::var description;
    quor::neural::ModelJson::parse (R"({"layers": [{"type": "lstm", "input_size": 1, "hidden_size": 8},
                                                   {"type": "linear", "in_features": 8, "out_features": 1}]})", description);
    juce::String error;
    auto first = quor::neural::LayerModel::build (description, error);
    juce::var weights;
    quor::neural::ModelJson::parse (weightsFor (8), weights);
    first->loadWeights (weights);
    // An LSTM carries state from sample to sample, so each channel needs its own instance; with a
    // shared one the right channel would run on from the left one's state. The clone is taken
    // after loadWeights(), as second is not loaded separately.
    auto second = first->clone();
    quor::NeuralNetwork::ModelBase* bare[2] = { first.get(), second.get() };

    auto a = noise (2, blockSize, 1), b = noise (2, blockSize, 1);
    constexpr int numBlocks = 40;

    // The baseline callable goes first and the node second; swapped, the printed figure would be
    // turned upside down. The other two benches keep the same order.
    return quor::bench::medianRepeatedRatio (
        rounds, numBlocks,
        [&] {
            for (int c = 0; c < 2; ++c)
            {
                auto* x = a.getWritePointer (c);

                for (int i = 0; i < blockSize; ++i)
                    bare[c]->process (x + i, x + i);
            }
        },
        processing (node, b));
}

double benchFilePlayer()
{
    constexpr int fileLength = 48000;
    auto file = noise (2, fileLength, 5);
    juce::ReferenceCountedObjectPtr<quor::MultiChannelAudioBuffer> audio (new quor::MultiChannelAudioBuffer());
    audio->loadFromBuffer (file, 44100.0); // read at 44.1 / 48 per sample: interpolating

    nodeflow::core::file_player<1> player;
    player.prepare ({ sampleRate, blockSize, 2, nullptr });
    player.setExternalData (sigex::ExternalData (audio.get()), 0);
    player.setGate (1.0);

    const auto ratio = 44100.0 / sampleRate;
    // Counts output samples and lives outside the callable, so the read carries on from one block
    // to the next instead of restarting.
    double position = 0.0;
    auto a = noise (2, blockSize, 2), b = noise (2, blockSize, 2);
    constexpr int numBlocks = 400;

    return quor::bench::medianRepeatedRatio (
        rounds, numBlocks,
        [&] {
            auto* l = a.getWritePointer (0);
            auto* r = a.getWritePointer (1);
            const auto* fl = file.getReadPointer (0);
            const auto* fr = file.getReadPointer (1);

            for (int i = 0; i < blockSize; ++i)
            {
                // The ratio is 0.91875, so position 2 gives x = 1.8375: idx is 1 and f 0.8375, a
                // point between file samples 1 and 2.
                const auto x = position * ratio;
                const auto idx = (int) x;
                // Both indices wrap on their own, so the last sample, 47999, is interpolated
                // towards sample 0 and the loop never reads past the end.
                const auto i0 = idx % fileLength, i1 = (idx + 1) % fileLength;
                const auto f = (float) (x - idx);
                l[i] += fl[i0] + (fl[i1] - fl[i0]) * f;
                r[i] += fr[i0] + (fr[i1] - fr[i0]) * f;
                position += 1.0;
            }
        },
        processing (player, b));
}

double benchGranulator (int& activeGrains)
{
    auto file = noise (2, 480000, 9);
    juce::ReferenceCountedObjectPtr<quor::MultiChannelAudioBuffer> audio (new quor::MultiChannelAudioBuffer());
    audio->loadFromBuffer (file, sampleRate);

    nodeflow::core::granulator g;
    g.prepare ({ sampleRate, blockSize, 2, nullptr });
    g.setExternalData (sigex::ExternalData (audio.get()), 0);
    g.setGrainSize (800.0);
    g.setDensity (0.99);
    g.setPitch (0.5); // long grains: the pool of 128 fills up
    g.setSpread (0.5);
    g.setPosition (0.3);

    quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, 64, 100, 1);
    note.setEventId (1);
    g.handleEvent (note);

    auto warm = noise (2, blockSize, 3);

    // Runs 400 * 512 = 204800 samples, more than five grain lengths of 38400, before anything is
    // timed, so the start-up with few grains stays out of the ratio.
    for (int k = 0; k < 400; ++k)
    {
        auto d = blockOf (warm);
        g.process (d);
    }

    activeGrains = g.getNumActiveGrains();

    // The bare reads: 128 grains of 38400 samples at increment 0.5, enveloped and panned.
    struct BareGrain { double pos; double inc; float env, left, right; int offset; };
    std::vector<BareGrain> bare;

    // Start positions are staggered by 150 samples and file offsets by 1000, so the grains read
    // different places and do not wrap together.
    for (int i = 0; i < 128; ++i)
        bare.push_back ({ (double) (i * 150), 0.5, 0.8f, 1.2f, 0.8f, i * 1000 });

    auto a = noise (2, blockSize, 4), b = noise (2, blockSize, 4);
    constexpr int numBlocks = 20;

    return quor::bench::medianRepeatedRatio (
        rounds, numBlocks,
        [&] {
            auto* l = a.getWritePointer (0);
            auto* r = a.getWritePointer (1);

            for (int i = 0; i < blockSize; ++i)
            {
                float sl = 0.0f, sr = 0.0f;

                for (auto& gr : bare)
                {
                    const auto* fl = file.getReadPointer (0) + gr.offset;
                    const auto* fr = file.getReadPointer (1) + gr.offset;
                    const auto idx = (int) gr.pos;
                    const auto f = (float) (gr.pos - idx);
                    // The envelope value stays fixed, but the multiplication is done per grain and
                    // sample: 0.8 squared is 0.64, which gives 0.768 on the left and 0.512 on the
                    // right.
                    const auto w = gr.env * gr.env;
                    sl += (fl[idx] + (fl[idx + 1] - fl[idx]) * f) * w * gr.left;
                    sr += (fr[idx] + (fr[idx + 1] - fr[idx]) * f) * w * gr.right;
                    gr.pos += gr.inc;

                    // Restarting keeps all 128 grains running throughout. It also bounds the read:
                    // the furthest index is 127000 + 38000 = 165000, well inside the 480000
                    // samples of the file.
                    if (gr.pos >= 38000.0)
                        gr.pos = 0.0;
                }

                l[i] += sl;
                r[i] += sr;
            }
        },
        processing (g, b));
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    report ("neural node / the same model in a bare loop", benchNeural(), 1.1);
    report ("file_player / bare interpolating read", benchFilePlayer(), 1.5);

    int active = 0;
    // Called on its own line because it fills in active, which has to be printed as evidence of
    // the grain count before the ratio that depends on it.
    const auto granulator = benchGranulator (active);
    std::printf ("(granulator: %d grains running)\n", active);
    report ("granulator 128 grains / 128 bare reads", granulator, 2.0);
    return 0;
}
