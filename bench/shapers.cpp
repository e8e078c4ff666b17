// Cost of the waveshaper effects against plain JUCE building blocks doing the same work:
// ShapeFX (Tanh, filters, gain, autogain, half wet; no input limiter) at 1x and 4x against
// juce::dsp::WaveShaper between juce::dsp::IIR filters with the same juce::dsp::Oversampling,
// and PolyshapeFX on 64 voices (Atan, 4x) against a plain per-voice loop with the same
// oversamplers. Pairs run interleaved in one process; the median of effect time / baseline
// time is printed.

#include "bench/BenchRatio.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/effects/ShapeFX.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <vector>

namespace
{
// One pass covers 100 blocks of 512 samples, 51200 samples or about 1.07 s of sound at 48 kHz.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 100;
constexpr int rounds = 15;
constexpr int numVoices = 64;

using Oversampler = juce::dsp::Oversampling<float>;
using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

// Each stage doubles the rate, so 0 stages give 1x and 2 give 4x. The buffers are sized here for
// blockSize samples, which is the longest block a caller may pass to processSamplesUp.
std::unique_ptr<Oversampler> makeOversampler (int stages)
{
    auto os = std::make_unique<Oversampler> (2, (size_t) stages, Oversampler::filterHalfBandPolyphaseIIR, false);
    os->initProcessing ((size_t) blockSize);
    return os;
}

/** The shape effect's signal path from JUCE's processors. */
struct JuceShapeChain
{
    // The coefficients are written into the state object that both channels' filters share, and
    // before prepare, so that the filters are set up for the order they will run with.
    explicit JuceShapeChain (int stages) : os (makeOversampler (stages))
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
        *hp.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0);
        *lp.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 20000.0);
        *post.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 30.0);

        for (auto* f : { &hp, &lp, &post })
            f->prepare (spec);

        for (auto* g : { &gain, &autogain })
        {
            // The sample rate has to be known before a ramp length in seconds means anything. 0.04
            // s is 1920 samples, so both gains reach their targets within the fourth block and
            // stay constant from there on.
            g->prepare (spec);
            g->setRampDurationSeconds (0.04);
        }

        // 6 dB is a factor of about 2, which the autogain's 0.5 takes back after the shaper.
        gain.setGainDecibels (6.0f);
        autogain.setGainLinear (0.5f);
        shaper.functionToUse = [] (float x) { return std::tanh (x); };
        dry.setSize (2, blockSize);
    }

    // Works in place on a stereo block of at most blockSize samples, the length the dry buffer and
    // the oversampler were given. Filters and gains carry their state from one call to the next.
    void process (juce::AudioBuffer<float>& b)
    {
        const int n = b.getNumSamples();

        // The dry half of the mix must be saved now, because each processor below overwrites b.
        for (int c = 0; c < 2; ++c)
            dry.copyFrom (c, 0, b, c, 0, n);

        juce::dsp::AudioBlock<float> block (b);
        juce::dsp::ProcessContextReplacing<float> context (block);
        hp.process (context);
        lp.process (context);
        gain.process (context);

        // The upsampled block lives in the oversampler's own memory: 512 samples become 2048 per
        // channel at 4x. The shaper changes it there, and processSamplesDown then writes the
        // result back over b. At 1x the shaper works on b directly and the oversampler costs
        // nothing.
        if (os->getOversamplingFactor() > 1)
        {
            auto up = os->processSamplesUp (block);
            juce::dsp::ProcessContextReplacing<float> upContext (up);
            shaper.process (upContext);
            os->processSamplesDown (block);
        }
        else
        {
            shaper.process (context);
        }

        post.process (context);
        autogain.process (context);

        for (int c = 0; c < 2; ++c)
        {
            // The wet signal is halved first and half the dry signal added: 0.5 * wet + 0.5 * dry.
            juce::FloatVectorOperations::multiply (b.getWritePointer (c), 0.5f, n);
            juce::FloatVectorOperations::addWithMultiply (b.getWritePointer (c), dry.getReadPointer (c), 0.5f, n);
        }
    }

    std::unique_ptr<Oversampler> os;
    Filter hp, lp, post;
    juce::dsp::Gain<float> gain, autogain;
    // The function is held in a std::function, so every shaped sample costs an indirect call,
    // which counts towards the baseline's time.
    juce::dsp::WaveShaper<float, std::function<float (float)>> shaper;
    juce::AudioBuffer<float> dry;
};

/** The polyphonic shaper's per-voice law in one plain loop, with a 4x oversampler per voice. */
struct PlainPolyshape
{
    // The resampling filters remember earlier samples, so voices cannot share an oversampler
    // without mixing their histories.
    PlainPolyshape()
    {
        for (int v = 0; v < numVoices; ++v)
            oversamplers.push_back (makeOversampler (2));
    }

    void process (int voice, juce::AudioBuffer<float>& b)
    {
        const int n = b.getNumSamples();
        // With g = 1 the input is doubled before the arctangent, and the output is scaled by k = 1
        // / 1.03162, about 0.969.
        const float g = 1.0f, k = 1.0f / (g * 0.03162f + 1.0f);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (b.getWritePointer (c), g + 1.0f, n);

        juce::dsp::AudioBlock<float> block (b);
        auto up = oversamplers[(size_t) voice]->processSamplesUp (block);

        for (size_t c = 0; c < 2; ++c)
        {
            float* d = up.getChannelPointer (c);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                d[i] = std::atan (d[i]);
        }

        oversamplers[(size_t) voice]->processSamplesDown (block);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (b.getWritePointer (c), k, n);
    }

    std::vector<std::unique_ptr<Oversampler>> oversamplers;
};

// Both sides go through the same runner, so copying the signal and calling preRenderCallback are
// part of both times; only the work done per voice differs.
double polyRatio (quor::PolyshapeFX& fx, PlainPolyshape& plain)
{
    const auto signal = quor::bench::makeBenchSignal (blockSize * numBlocks);
    std::vector<juce::AudioBuffer<float>> voices ((size_t) numVoices, juce::AudioBuffer<float> (2, blockSize));

    const auto runner = [&] (auto perVoice)
    {
        // perVoice is captured by value because the returned function outlives this call. The rest
        // is captured by reference and lives in polyRatio until the measurement is done.
        return [&, perVoice]
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                fx.preRenderCallback (0, blockSize);

                for (int v = 0; v < numVoices; ++v)
                {
                    auto& voice = voices[(size_t) v];

                    // Both shapers work in place, so each voice needs a new copy of the signal for
                    // every block; otherwise the next pass would shape its own output.
                    for (int c = 0; c < 2; ++c)
                        voice.copyFrom (c, 0, signal, c, b * blockSize, blockSize);

                    perVoice (v, voice);
                }
            }
        };
    };

    // The baseline is the first argument and the effect the second.
    return quor::bench::medianPairedRatio (rounds, runner ([&] (int v, juce::AudioBuffer<float>& b) { plain.process (v, b); }),
                                           runner ([&] (int v, juce::AudioBuffer<float>& b) { fx.renderVoice (v, b, 0, blockSize); }));
}
} // namespace

int main()
{
    using namespace quor;
    MainController mc;

    for (int factor : { 1, 4 })
    {
        ShapeFX fx (&mc, "shape");
        fx.prepareToPlay (sampleRate, blockSize);
        fx.setAttributeDirect (ShapeFX::LimitInput, 0.0f);
        fx.setAttributeDirect (ShapeFX::Mode, ShapeFX::Tanh);
        fx.setAttributeDirect (ShapeFX::Gain, 6.0f);
        fx.setAttributeDirect (ShapeFX::Mix, 0.5f);
        fx.setAttributeDirect (ShapeFX::Oversampling, (float) factor);

        // ShapeFX takes the factor itself, the chain the number of doublings: 4 becomes 2 stages,
        // 1 becomes 0.
        JuceShapeChain chain (factor == 4 ? 2 : 0);
        // Here the effect comes first and the baseline second, the reverse of medianPairedRatio;
        // swapping them would print the inverse ratio.
        const auto ratio = bench::medianBlockRatio ([&] (juce::AudioBuffer<float>& b) { fx.applyEffect (b, 0, b.getNumSamples()); },
                                                    [&] (juce::AudioBuffer<float>& b) { chain.process (b); }, blockSize, numBlocks, rounds);
        std::printf ("ShapeFX %dx, Tanh / JUCE WaveShaper chain          %6.3f (target at most 1.3)\n", factor, ratio);
    }

    PolyshapeFX poly (&mc, "poly", numVoices);
    poly.setAttributeDirect (PolyshapeFX::Mode, PolyshapeFX::Atan);
    poly.setAttributeDirect (PolyshapeFX::Oversampling, 1.0f);
    poly.prepareToPlay (sampleRate, blockSize);

    // Every voice is started after prepareToPlay and before the timing, all with the same note, so
    // that renderVoice meets 64 started voices.
    for (int v = 0; v < numVoices; ++v)
        poly.startVoice (v, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

    PlainPolyshape plain;
    std::printf ("PolyshapeFX, 64 voices 4x Atan / plain voice loop  %6.3f (target at most 1.3)\n", polyRatio (poly, plain));
    return 0;
}
