#include "nodeflow/wrap/OversampleBase.h"

#include "nodeflow/core/VoiceIndexHandler.h"

namespace nodeflow::wrap
{

void oversample_base::setOversamplingFactor (int index)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
    oversamplingFactor = getFactorForIndex (index);

    if (lastSpecs.numChannels > 0 && lastSpecs.sampleRate > 0.0 && lastSpecs.blockSize > 0)
        prepare (lastSpecs);
}

void oversample_base::prepare (PlaybackSpecs specs)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
    lastSpecs = specs;

    if (specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled())
        Error::throwError (Error::IllegalPolyphonyNetwork);

    baseBlockSize = specs.blockSize;
    numChannels = specs.numChannels;

    auto oversampled = specs;

    if (oversamplingFactor > 0)
    {
        oversampled.sampleRate *= oversamplingFactor;
        oversampled.blockSize *= oversamplingFactor;
    }

    if (prepareCallback.function != nullptr)
        prepareCallback.function (prepareCallback.object, oversampled);

    if (baseBlockSize != 0 && oversamplingFactor != -1 && numChannels > 0)
    {
        const auto numStages = (size_t) std::log2 ((double) oversamplingFactor);
        auto next = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) numChannels, numStages,
                                                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                      false);

        if (baseBlockSize > 0)
            next->initProcessing ((size_t) baseBlockSize);

        oversampler = std::move (next);
    }
}

} // namespace nodeflow::wrap
