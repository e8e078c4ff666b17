// The scripts' FFT and neural network objects against what they wrap, measured in the same run:
// - FFT: the object's process of 4096 samples at size 1024 and overlap 0.5 (Hann window, no
//   script functions, so the inverse transform is on: without either the object does
//   nothing) against the same 8 frames through RealFft directly (copied, zero-padded,
//   windowed, forward, magnitude and phase, inverse, overlap-add). Target: at most 1.3.
// - Neural: the object's process of one input through a 16-unit GRU and a dense layer
//   against the network's own process called directly with the same input. Target: at most 1.2.
// Each figure is the median of paired rounds of thread CPU time (PairedRatio.h), printed as a
// ratio (1.00 = as fast as the baseline); after prepare neither object may allocate (the
// allocation counter runs over the measured calls).

#include "PairedRatio.h"

#include "dsp_library/convolution/RealFft.h"
#include "scripting/api_objects/ScriptFFT.h"
#include "scripting/api_objects/ScriptNeuralNetwork.h"
#include "test_support/quor_test/AllocationCounter.h"
#include "tools/complex_data/VariantBuffer.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
using namespace quor;

volatile float sink = 0.0f;

constexpr int fftSize = 1024;
constexpr int signalLength = 4096;
constexpr int fftCallsPerRound = 400;
constexpr int neuralStepsPerRound = 20000;
constexpr int rounds = 9;

/** The object's process with its allocations counted; its result stays with the object. */
double benchFft (int& allocations)
{
    ScriptingObjects::ScriptFFT fft (nullptr);
    fft.setWindowType (3); // Hann
    fft.setOverlap (0.5);
    fft.setEnableInverseFFT (true); // the work without script functions: forward and back
    fft.prepare (fftSize, 1);

    VariantBuffer::Ptr input (new VariantBuffer (signalLength));

    for (int i = 0; i < signalLength; ++i)
        (*input)[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 44100.0);

    const juce::var in (input.get());

    // The same frames through the transform directly: window, forward transform, magnitude
    // and phase of every bin, back to rectangular form, inverse transform, overlap-add.
    fftconvolver::RealFft real ((size_t) fftSize);
    constexpr int half = fftSize / 2;
    std::vector<float> window ((size_t) fftSize), frame ((size_t) fftSize), spectrum ((size_t) fftSize + 2),
        magnitude ((size_t) fftSize), phase ((size_t) fftSize), inverse ((size_t) fftSize), output ((size_t) signalLength);

    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * (float) std::cos (2.0 * juce::MathConstants<double>::pi * i / (fftSize - 1));

    auto direct = [&]
    {
        for (int call = 0; call < fftCallsPerRound; ++call)
        {
            std::fill (output.begin(), output.end(), 0.0f);

            for (int offset = 0; offset < signalLength; offset += fftSize / 2)
            {
                const int n = juce::jmin (fftSize, signalLength - offset);
                std::copy (input->getReadPointer() + offset, input->getReadPointer() + offset + n, frame.begin());
                std::fill (frame.begin() + n, frame.end(), 0.0f);
                juce::FloatVectorOperations::multiply (frame.data(), window.data(), fftSize);
                real.forward (frame.data(), spectrum.data());

                auto* re = spectrum.data();
                auto* im = re + half + 1;

                for (int k = 0; k <= half; ++k)
                {
                    phase[(size_t) k] = std::atan2 (im[k], re[k]);
                    magnitude[(size_t) k] = std::sqrt (re[k] * re[k] + im[k] * im[k]) * (2.0f / fftSize) * (fftSize / 4.0f);
                }

                for (int k = 0; k <= half; ++k)
                {
                    re[k] = magnitude[(size_t) k] * std::cos (phase[(size_t) k]);
                    im[k] = magnitude[(size_t) k] * std::sin (phase[(size_t) k]);
                }

                real.inverse (spectrum.data(), inverse.data());
                const int count = juce::jmin (fftSize, signalLength - offset);
                juce::FloatVectorOperations::add (output.data() + offset, inverse.data(), count);
            }

            sink = sink + output[100];
        }
    };

    auto object = [&]
    {
        const test::ScopedAllocationCounter counter;

        for (int call = 0; call < fftCallsPerRound; ++call)
            sink = sink + (float) fft.process (in).isObject();

        allocations += counter.getNumAllocations();
    };

    fft.process (in); // the output buffers exist from here on
    return bench::medianPairedRatio (rounds, direct, object);
}

juce::var gruModel (int hidden)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> w (-0.5f, 0.5f);

    auto matrix = [&] (int rows, int columns)
    {
        juce::Array<juce::var> m;

        for (int r = 0; r < rows; ++r)
        {
            juce::Array<juce::var> row;

            for (int c = 0; c < columns; ++c)
                row.add (w (rng));

            m.add (row);
        }

        return juce::var (m);
    };

    auto vector = [&] (int n)
    {
        juce::Array<juce::var> v;

        for (int i = 0; i < n; ++i)
            v.add (w (rng) * 0.4f);

        return juce::var (v);
    };

    auto layer = [] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* o = new juce::DynamicObject();

        for (const auto& p : properties)
            o->setProperty (p.first, p.second);

        return juce::var (o);
    };

    auto* weights = new juce::DynamicObject();
    weights->setProperty ("0.weight_ih_l0", matrix (3 * hidden, 1));
    weights->setProperty ("0.weight_hh_l0", matrix (3 * hidden, hidden));
    weights->setProperty ("0.bias_ih_l0", vector (3 * hidden));
    weights->setProperty ("0.bias_hh_l0", vector (3 * hidden));
    weights->setProperty ("1.weight", matrix (1, hidden));
    weights->setProperty ("1.bias", vector (1));

    juce::Array<juce::var> layers;
    layers.add (layer ({ { "type", "gru" }, { "input_size", 1 }, { "hidden_size", hidden } }));
    layers.add (layer ({ { "type", "linear" }, { "in_features", hidden }, { "out_features", 1 } }));

    return layer ({ { "layers", layers }, { "weights", juce::var (weights) } });
}

double benchNeural (int& allocations, bool& built)
{
    ScriptingObjects::ScriptNeuralNetwork object (nullptr, "bench");
    object.loadPytorchModel (gruModel (16));
    auto* network = object.getNetwork();
    built = network->getNumInputs() == 1 && network->getNumOutputs() == 1;

    float x = 0.0f;

    auto direct = [&]
    {
        float out = 0.0f;

        for (int i = 0; i < neuralStepsPerRound; ++i)
        {
            x = std::sin ((float) i * 0.01f);
            network->process (0, &x, &out);
        }

        sink = sink + out;
    };

    auto scripted = [&]
    {
        const test::ScopedAllocationCounter counter;
        double out = 0.0;

        for (int i = 0; i < neuralStepsPerRound; ++i)
            out = (double) object.process (std::sin ((float) i * 0.01f));

        sink = sink + (float) out;
        allocations += counter.getNumAllocations();
    };

    return bench::medianPairedRatio (rounds, direct, scripted);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    int fftAllocations = 0, neuralAllocations = 0;
    bool built = false;

    const auto fftRatio = benchFft (fftAllocations);
    std::printf ("ScriptFFT process (4096 samples, size 1024, overlap 0.5, forward and inverse) vs RealFft frames: %.2f (target <= 1.3), %d allocations\n",
                 fftRatio, fftAllocations);

    const auto neuralRatio = benchNeural (neuralAllocations, built);
    std::printf ("NeuralNetwork object process (GRU 16 + dense) vs the network's process: %.2f (target <= 1.2), %d allocations%s\n",
                 neuralRatio, neuralAllocations, built ? "" : " (MODEL NOT BUILT)");

    return fftRatio <= 1.3 && neuralRatio <= 1.2 && fftAllocations == 0 && neuralAllocations == 0 && built ? 0 : 1;
}
