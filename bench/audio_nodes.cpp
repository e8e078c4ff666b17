// Cost of the audio nodes against the JUCE processors doing the same job on the same
// signal, each hosted in an opaque node as a network hosts it: the biquad filter node
// against dsp::IIR::Filter with the same coefficients (one voice, and 256 voices each
// rendering a block), the jdsp nodes against their JUCE processors, fix_delay against
// dsp::DelayLine. Each pair runs interleaved in one process; the median of node time /
// JUCE time is printed with its target.

#include "bench/BenchReport.h"
#include "bench/BenchRatio.h"
#include "bench/JuceBaselines.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/nodes/core/FixDelay.h"
#include "nodeflow/nodes/filters/FilterNodeBase.h"
#include "nodeflow/nodes/jdsp/JdspDelay.h"
#include "nodeflow/nodes/jdsp/JdspNodes.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200;
constexpr int rounds = 21;

using quor::bench::BlockFunction;

constexpr quor::bench::RatioRows report { 44, 2, true };

/** One node object in an opaque node, prepared for stereo blocks. */
template <typename T>
struct Hosted
{
    explicit Hosted (nodeflow::VoiceIndexHandler* handler = nullptr) { node.create<T>(); specs.voiceIndex = handler; }
    ~Hosted() { node.destroyObject(); }

    Hosted& set (const char* name, double value)
    {
        for (auto& p : node.parameters)
            if (p.getName() == name)
                p.callback.call (value);

        return *this;
    }

    Hosted& prepare()
    {
        node.prepare (specs);
        return *this;
    }

    void process (juce::AudioBuffer<float>& b) noexcept
    {
        nodeflow::ProcessBlockData d;
        d.data = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = b.getNumChannels();
        d.numSamples = b.getNumSamples();
        node.process (d);
    }

    BlockFunction block() { return [this] (juce::AudioBuffer<float>& b) { process (b); }; }

    nodeflow::OpaqueNode node;
    nodeflow::PlaybackSpecs specs { sampleRate, blockSize, 2, nullptr };
};

template <class Processor>
BlockFunction juceBlock (Processor& p)
{
    return quor::bench::juceProcessorBlock (p, sampleRate, blockSize);
}

/** Stereo IIR low-pass at 1 kHz, Q 2: the biquad node's Reso Low at those settings. */
struct LowPassIIR : public quor::bench::StereoIIR
{
    LowPassIIR() : StereoIIR (juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 1000.0, 2.0)) {}
};

double ratio (const BlockFunction& ours, const BlockFunction& baseline, int blocks = numBlocks)
{
    return quor::bench::medianBlockRatio (ours, baseline, blockSize, blocks, rounds);
}

/** A delay node against a JUCE line of the node's limit (limit 0: reported only). The node
    sizes its lines for the whole Limit range, so with a short limit it streams through a
    longer ring than the JUCE line of that limit. */
template <typename Node, class Processor>
void compareDelay (const char* name, double limitMs, double target)
{
    Hosted<Node> node;
    node.set ("Limit", limitMs).set ("DelayTime", 2.0).prepare();
    Processor juceLine;
    juceLine.setMaximumDelayInSamples (juce::roundToInt (limitMs * 0.001 * sampleRate));
    auto baseline = juceBlock (juceLine);
    juceLine.setDelay (96.0f);
    const auto r = ratio (node.block(), baseline);

    report (name, r, target);
}
} // namespace

int main()
{
    using namespace nodeflow;

    {
        Hosted<filters::biquad<1>> node;
        node.set ("Mode", 5.0).set ("Frequency", 1000.0).set ("Q", 2.0).prepare();
        LowPassIIR theirs;
        report ("filters.biquad / dsp::IIR::Filter", ratio (node.block(), [&] (juce::AudioBuffer<float>& b) { theirs.process (b); }), 1.3);
    }

    // 256 voices, each rendering the block through its own filter.
    {
        VoiceIndexHandler handler (true);
        auto node = std::make_unique<Hosted<filters::biquad<256>>> (&handler);
        node->set ("Mode", 5.0).set ("Frequency", 1000.0).set ("Q", 2.0).prepare();
        std::vector<LowPassIIR> theirs (256);

        const BlockFunction ours = [&] (juce::AudioBuffer<float>& b) {
            for (int v = 0; v < 256; ++v)
            {
                handler.setVoiceIndex (v);
                node->process (b);
            }

            handler.setVoiceIndex (-1);
        };

        const BlockFunction baseline = [&] (juce::AudioBuffer<float>& b) {
            for (auto& f : theirs)
                f.process (b);
        };

        report ("filters.biquad 256 voices / 256 IIR filters", ratio (ours, baseline, 8), 1.3);
    }

    {
        Hosted<jdsp::jchorus> node;
        node.set ("Depth", 0.5).set ("Rate", 2.0).prepare();
        juce::dsp::Chorus<float> theirs;
        theirs.setDepth (0.5f);
        theirs.setRate (2.0f);
        report ("jdsp.jchorus / dsp::Chorus", ratio (node.block(), juceBlock (theirs)), 1.05);
    }

    {
        Hosted<jdsp::jpanner<1>> node;
        node.set ("Pan", 0.3).prepare();
        juce::dsp::Panner<float> theirs;
        theirs.setPan (0.3f);
        report ("jdsp.jpanner / dsp::Panner", ratio (node.block(), juceBlock (theirs)), 1.05);
    }

    {
        Hosted<jdsp::jlinkwitzriley> node;
        node.set ("Frequency", 1500.0).prepare();
        juce::dsp::LinkwitzRileyFilter<float> theirs;
        theirs.setCutoffFrequency (1500.0f);
        report ("jdsp.jlinkwitzriley / dsp::LinkwitzRileyFilter", ratio (node.block(), juceBlock (theirs)), 1.05);
    }

    {
        Hosted<jdsp::jcompressor> node;
        node.set ("Treshold", -18.0).set ("Ratio", 4.0).prepare();
        juce::dsp::Compressor<float> theirs;
        theirs.setThreshold (-18.0f);
        theirs.setRatio (4.0f);
        report ("jdsp.jcompressor / dsp::Compressor", ratio (node.block(), juceBlock (theirs)), 1.05);
    }

    {
        using Linear = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
        using Thiran = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran>;
        using Cubic = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

        // At the default limit (1000 ms) both rings have the same length.
        compareDelay<jdsp::jdelay<1>, Linear> ("jdsp.jdelay / dsp::DelayLine (linear)", 1000.0, 1.05);
        compareDelay<jdsp::jdelay_thiran<1>, Thiran> ("jdsp.jdelay_thiran / dsp::DelayLine (Thiran)", 1000.0, 1.05);
        compareDelay<jdsp::jdelay_cubic<1>, Cubic> ("jdsp.jdelay_cubic / dsp::DelayLine (Lagrange)", 1000.0, 1.05);
        compareDelay<jdsp::jdelay<1>, Linear> ("jdsp.jdelay, limit 50 ms / line of 50 ms", 50.0, 0.0);
        compareDelay<jdsp::jdelay_thiran<1>, Thiran> ("jdsp.jdelay_thiran, limit 50 ms / line of 50 ms", 50.0, 0.0);
    }

    {
        auto node = std::make_unique<Hosted<core::fix_delay>>();
        node->set ("DelayTime", 10.0).prepare();
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> theirs (65536);
        auto baseline = juceBlock (theirs);
        theirs.setDelay (480.0f);
        report ("core.fix_delay / dsp::DelayLine", ratio (node->block(), baseline), 1.5);
    }

    return 0;
}
