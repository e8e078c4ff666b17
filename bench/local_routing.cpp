// Local routing on the audio path, each against its bare equivalent in the same run:
// - the routing matrix node at 2 and 8 channels (each source to its own output and sent to
//   the next one) against a bare per-sample routing loop over a fixed map, target <= 1.3;
// - a send and a receive (feedback 0.5) against a copy into a buffer followed by an add
//   with gain (FloatVectorOperations), target <= 1.2.

#include "bench/BenchArguments.h"
#include "PairedRatio.h"
#include "node_network/routing/DynamicMatrix.h"
#include "node_network/routing/SendReceive.h"

#include <iostream>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Block
{
    explicit Block (int numChannels) : audio ((size_t) numChannels, std::vector<float> (blockSize))
    {
        juce::Random r (numChannels);

        for (auto& c : audio)
            for (auto& s : c)
                s = r.nextFloat() * 2.0f - 1.0f;

        for (auto& c : audio)
            channels.push_back (c.data());

        data.data = channels.data();
        data.numChannels = numChannels;
        data.numSamples = blockSize;
    }

    std::vector<std::vector<float>> audio;
    std::vector<float*> channels;
    nodeflow::ProcessBlockData data;
};

/** The routing without the node: a fixed map, summed per sample. */
void bareRouting (nodeflow::ProcessBlockData& d, const int8_t* target, const int8_t* send)
{
    float in[8], out[8];

    for (int i = 0; i < d.numSamples; ++i)
    {
        for (int c = 0; c < d.numChannels; ++c)
        {
            in[c] = d.data[c][i];
            out[c] = 0.0f;
        }

        for (int c = 0; c < d.numChannels; ++c)
        {
            out[target[c]] += in[c];
            out[send[c]] += in[c];
        }

        for (int c = 0; c < d.numChannels; ++c)
            d.data[c][i] = out[c] * 0.5f; // keeps the levels bounded over many runs
    }
}

double matrixRatio (int numChannels, int blocksPerRun)
{
    nodeflow::routing::dynamic_matrix matrix;
    matrix.prepare ({ 44100.0, blockSize, numChannels, nullptr });

    int8_t target[8], send[8];

    for (int c = 0; c < numChannels; ++c)
    {
        target[c] = (int8_t) c;
        send[c] = (int8_t) ((c + 1) % numChannels);
        matrix.getMatrix().addConnection (c, c);
        matrix.getMatrix().addSendConnection (c, (c + 1) % numChannels);
    }

    Block a (numChannels), b (numChannels);

    return quor::bench::medianPairedRatio (15,
        [&] { for (int i = 0; i < blocksPerRun; ++i) bareRouting (a.data, target, send); },
        [&] {
            for (int i = 0; i < blocksPerRun; ++i)
            {
                matrix.process (b.data);

                for (auto* c : b.channels) // the same level control as the baseline
                    juce::FloatVectorOperations::multiply (c, 0.5f, blockSize);
            }
        });
}

double sendReceiveRatio (int blocksPerRun)
{
    nodeflow::routing::send<nodeflow::cable::dynamic> sender;
    nodeflow::routing::receive<nodeflow::cable::dynamic> receiver;
    const nodeflow::PlaybackSpecs specs { 44100.0, blockSize, 2, nullptr };
    sender.prepare (specs);
    receiver.prepare (specs);
    receiver.currentCable = &sender.cable;
    receiver.setFeedback (0.5);

    Block a (2), b (2);
    juce::AudioBuffer<float> cableCopy (2, blockSize);

    return quor::bench::medianPairedRatio (15,
        [&] {
            for (int i = 0; i < blocksPerRun; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    juce::FloatVectorOperations::copy (cableCopy.getWritePointer (c), a.channels[(size_t) c], blockSize);
                    juce::FloatVectorOperations::addWithMultiply (a.channels[(size_t) c], cableCopy.getReadPointer (c), 0.5f, blockSize);
                }
        },
        [&] {
            for (int i = 0; i < blocksPerRun; ++i)
            {
                sender.process (b.data);
                receiver.process (b.data);
            }
        });
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const int blocks = arguments.wholeNumber (1, 2000, 10);

    const auto stereo = matrixRatio (2, blocks);
    const auto eight = matrixRatio (8, blocks / 2);
    const auto cable = sendReceiveRatio (blocks * 4);

    std::cout << "local routing, blocks of " << blockSize << " samples\n"
              << "  matrix node / bare routing loop, 2 channels: " << stereo << " (target <= 1.3)\n"
              << "  matrix node / bare routing loop, 8 channels: " << eight << " (target <= 1.3)\n"
              << "  send + receive / copy + addWithMultiply:     " << cable << " (target <= 1.2)\n";
    return 0;
}
