/*
 * Runs a voice's audio through one to five low-pass stages in series. The stages find their
 * per-voice state through the shared voiceHandler, whose address prepare gives them, so prepare
 * comes before render and reset, which each select the voice for their own scope.
 */
#include "modules/sampler/SamplerEnvelopeFilter.h"

namespace quor
{

SamplerEnvelopeFilter::SamplerEnvelopeFilter()
{
    for (auto& s : stages)
    {
        s = std::make_unique<Stage>();

        // No voice index: the setters reach every voice's filter.
        s->setMode ((double) SimpleOnePoleSubType::LP);
        s->setFrequency (initialFrequency);
    }
}

SamplerEnvelopeFilter::~SamplerEnvelopeFilter() = default;

void SamplerEnvelopeFilter::prepare (double sampleRate, int blockSize, int numChannels)
{
    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = sampleRate;
    specs.blockSize = blockSize;
    specs.numChannels = numChannels;
    specs.voiceIndex = &voiceHandler;

    for (auto& s : stages)
    {
        s->prepare (specs);
        s->reset();
    }
}

void SamplerEnvelopeFilter::setOrder (int newOrder) noexcept
{
    order.store (juce::jlimit (1, maxOrder, newOrder));
}

void SamplerEnvelopeFilter::reset (int voiceIndex) noexcept
{
    const ScopedVoice sv (voiceHandler, voiceIndex < 0 ? -1 : juce::jmin (voiceIndex, numVoices - 1));

    // Stages beyond the current order are cleared too, so one that a later setOrder brings in
    // holds nothing from before this reset.
    for (auto& s : stages)
        s->reset();
}

void SamplerEnvelopeFilter::render (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double frequency) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numVoices) || ! juce::isPositiveAndBelow (startSample, buffer.getNumSamples()))
        return;

    // With 512 samples and a start of 128, 384 remain: a numSamples of 0 or 500 gives 384, 100
    // stays 100.
    const int remaining = buffer.getNumSamples() - startSample;
    const int length = (numSamples <= 0 || numSamples > remaining) ? remaining : numSamples;
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    // For a mono buffer both pointers are channel 0, and numChannels of 1 keeps it from being
    // filtered twice.
    float* channels[2] = { buffer.getWritePointer (0, startSample), buffer.getWritePointer (numChannels - 1, startSample) };
    nodeflow::ProcessBlockData d;
    d.data = channels;
    d.numChannels = numChannels;
    d.numSamples = length;

    const ScopedVoice sv (voiceHandler, voiceIndex);
    const int n = order.load();

    for (int i = 0; i < n; ++i)
    {
        stages[(size_t) i]->setFrequency (frequency);
        stages[(size_t) i]->process (d);
    }
}

} // namespace quor
