#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/core/ProcessorRate.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "tools/helpers/FloatSanitizers.h"

#include <juce_dsp/juce_dsp.h>

namespace nodeflow::jdsp::base
{

/** The part every JUCE-dsp node shares: one processor P of JUCE's dsp module per voice
    (NV = 1 or 256), prepared with the network's rate, block size and channel count, and
    driven with the network's blocks and frames in place.

    JUCE's processors keep per-channel state for the prepared channel count and (the
    chorus) per-block buffers for the prepared block size, so a block reaches them with at
    most the prepared channels (the others pass unchanged) in pieces of at most the
    prepared block size; before a valid preparation (a rate in ProcessorRate's range, at
    least one channel and sample) nothing is processed. A rate outside that range prepares
    the processors at the nearest rate in it, makes the output silent and throws the rate
    error. With SanitiseInput, NaN and infinite samples become silence before they reach the
    processor's state.

    Threads: processing on the audio thread; prepare where the host prepares (it allocates
    inside JUCE's prepare). The voice rule is PerVoiceData's.
*/
template <typename P, int NV, bool SanitiseInput = true>
class jwrapper
{
public:
    virtual ~jwrapper() = default;

    virtual void prepare (PlaybackSpecs specs)
    {
        objects.prepare (specs);
        silent = specs.sampleRate > 0.0 && ! ProcessorRate::isUsable (specs.sampleRate);
        const auto rate = silent ? ProcessorRate::limit (specs.sampleRate) : specs.sampleRate;
        lastSpec = { rate, (juce::uint32) juce::jmax (0, specs.blockSize), (juce::uint32) juce::jmax (0, specs.numChannels) };
        valid = ProcessorRate::isUsable (rate) && specs.blockSize > 0 && specs.numChannels > 0;

        if (valid)
            objects.forEachCurrent ([this] (P& p) { prepareProcessor (p); });

        if (silent)
            throw ProcessorRate::makeError (specs.sampleRate);
    }

    void reset()
    {
        objects.forEachCurrent ([] (P& p) { p.reset(); });
    }

    void process (ProcessBlockData& d) noexcept
    {
        const int numChannels = juce::jmin (d.numChannels, (int) lastSpec.numChannels);

        if (silent && d.data != nullptr)
        {
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::clear (d.data[c], juce::jmax (0, d.numSamples));

            return;
        }

        if (! valid || numChannels <= 0 || d.numSamples <= 0 || d.data == nullptr)
            return;

        sanitise (d.data, numChannels, d.numSamples);
        processBlock (objects.get(), juce::dsp::AudioBlock<float> (d.data, (size_t) numChannels, (size_t) d.numSamples));
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        const int numChannels = juce::jmin ((int) C, (int) lastSpec.numChannels);

        if (silent)
        {
            frame.fill (0.0f);
            return;
        }

        if (! valid || numChannels <= 0)
            return;

        float* channels[C];

        for (size_t c = 0; c < C; ++c)
            channels[c] = &frame[c];

        sanitise (channels, numChannels, 1);
        processBlock (objects.get(), juce::dsp::AudioBlock<float> (channels, (size_t) numChannels, 1));
    }

    /** The processor of the voice the calling thread acts on (tests). */
    P& getProcessor() noexcept { return objects.get(); }

protected:
    /** Prepares one processor with the last spec (a node may first size it). */
    virtual void prepareProcessor (P& p) { p.prepare (lastSpec); }

    /** The processor's own processing of a block, in pieces of the prepared size. */
    void processBlock (P& p, juce::dsp::AudioBlock<float> block) noexcept
    {
        const auto maxBlock = (size_t) lastSpec.maximumBlockSize;

        for (size_t start = 0; start < block.getNumSamples(); start += maxBlock)
        {
            auto piece = block.getSubBlock (start, juce::jmin (maxBlock, block.getNumSamples() - start));
            juce::dsp::ProcessContextReplacing<float> context (piece);
            p.process (context);
        }
    }

    static void sanitise (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if constexpr (SanitiseInput)
            for (int c = 0; c < numChannels; ++c)
                quor::FloatSanitizers::sanitizeArray (channels[c], numSamples);
    }

    PerVoiceData<P, NV> objects;
    juce::dsp::ProcessSpec lastSpec { 0.0, 0, 0 };
    bool valid = false;
    bool silent = false; // prepared at a rate outside ProcessorRate's range
};

} // namespace nodeflow::jdsp::base
