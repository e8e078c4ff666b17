// Cost of the convolution engine (inline tails) against JUCE's dsp::Convolution with the
// same head size, and, reported only, a plain one-FFT convolution of the same impulse
// (one block as long as the impulse), for impulses of 20k and 200k samples at blocks of
// 64 and 512. Each pair runs interleaved in one process; the median of our time / theirs
// is printed.

#include "bench/BenchRatio.h"
#include "bench/ConvolutionBench.h"
#include "dsp_library/convolution/FFTConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <thread>

namespace
{
using quor::bench::benchRate;
using quor::bench::makeImpulse;
using Engine = quor::bench::ConvolutionEngine;
constexpr int rounds = 7;

void report (const char* name, int irLength, int blockSize, double ratio, double limit)
{
    char label[96];
    std::snprintf (label, sizeof (label), "%s, %dk, block %d", name, irLength / 1000, blockSize);

    if (limit > 0.0)
        std::printf ("%-56s %6.3f (target at most %.1f)\n", label, ratio, limit);
    else
        std::printf ("%-56s %6.3f (reported)\n", label, ratio);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::setvbuf (stdout, nullptr, _IONBF, 0);

    for (int irLength : { 20000, 200000 })
    {
        const auto ir = makeImpulse (irLength);

        for (int blockSize : { 64, 512 })
        {
            const int numBlocks = (4 * irLength) / blockSize + 16;

            Engine ours (ir);
            ours.prepare (benchRate, blockSize);

            juce::dsp::Convolution theirs (juce::dsp::Convolution::NonUniform { (int) ours.getHeadSize() });
            theirs.prepare ({ benchRate, (juce::uint32) blockSize, 2 });
            theirs.loadImpulseResponse (juce::AudioBuffer<float> (ir), benchRate, juce::dsp::Convolution::Stereo::yes,
                                        juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

            // JUCE loads on its own thread and swaps the impulse in while it processes.
            juce::AudioBuffer<float> warm (2, blockSize);

            for (int i = 0; i < 2000 && theirs.getCurrentIRSize() < irLength; ++i)
            {
                juce::dsp::AudioBlock<float> block (warm);
                theirs.process (juce::dsp::ProcessContextReplacing<float> (block));
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            std::vector<fftconvolver::FFTConvolver> plain (2);

            for (int c = 0; c < 2; ++c)
                plain[(size_t) c].init ((size_t) juce::nextPowerOfTwo (irLength), ir.getReadPointer (c), (size_t) irLength);

            const quor::bench::BlockFunction oursBlock = [&] (juce::AudioBuffer<float>& b)
            {
                ours.process (b.getArrayOfWritePointers(), 2, b.getNumSamples());
            };

            const quor::bench::BlockFunction theirsBlock = [&] (juce::AudioBuffer<float>& b)
            {
                juce::dsp::AudioBlock<float> block (b);
                theirs.process (juce::dsp::ProcessContextReplacing<float> (block));
            };

            const quor::bench::BlockFunction plainBlock = [&] (juce::AudioBuffer<float>& b)
            {
                for (int c = 0; c < 2; ++c)
                    plain[(size_t) c].process (b.getReadPointer (c), b.getWritePointer (c), (size_t) b.getNumSamples());
            };

            report ("convolution / dsp::Convolution", irLength, blockSize,
                    quor::bench::medianBlockRatio (oursBlock, theirsBlock, blockSize, numBlocks, rounds), 1.2);
            // One transform of the impulse's whole length per block: a few blocks tell its cost.
            report ("convolution / plain one-FFT convolution", irLength, blockSize,
                    quor::bench::medianBlockRatio (oursBlock, plainBlock, blockSize, 48, 3), 0.0);
        }
    }

    return 0;
}
