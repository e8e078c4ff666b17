/*
 * Prepares a wrapped object for a multiplied sample rate and block size, and builds the matching
 * oversampler. A change of factor by index runs prepare again with the stored specs, so both sides
 * follow it. The lock covers just the short writes that the audio thread could meet.
 */
#include "nodeflow/wrap/OversampleBase.h"

#include "nodeflow/core/VoiceIndexHandler.h"

#include <cmath>

namespace nodeflow::wrap
{

void oversample_base::setOversamplingFactor (int index)
{
    setFactor (getFactorForIndex (index));

    if (lastSpecs.numChannels > 0 && lastSpecs.sampleRate > 0.0 && lastSpecs.blockSize > 0)
        prepare (lastSpecs);
}

void oversample_base::setFactor (int factor)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
    oversamplingFactor = factor;
}

void oversample_base::prepare (PlaybackSpecs specs)
{
    lastSpecs = specs;

    if (specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled())
        Error::throwError (Error::IllegalPolyphonyNetwork);

    // One read of the factor keeps the rate, the block size and the stage count consistent within
    // this call.
    const int factor = oversamplingFactor;
    auto oversampled = specs;

    if (factor > 0)
    {
        oversampled.sampleRate *= factor;
        oversampled.blockSize *= factor;
    }

    // Runs before the early return, so the wrapped object is prepared even without a factor; with
    // -1 it gets the specs unchanged.
    if (prepareCallback.function != nullptr)
        prepareCallback.function (prepareCallback.object, oversampled);

    if (specs.blockSize <= 0 || factor <= 0 || specs.numChannels <= 0)
        return;

    // Built here, outside the lock: the audio thread only skips the blocks of the swap.
    const auto numStages = (size_t) juce::jlimit (0, 4, (int) std::lround (std::log2 ((double) factor)));
    // Each stage doubles the rate: a factor of 8 gives log2 = 3 stages, and a block of 512 becomes
    // 4096 samples.
    auto next = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) specs.numChannels, numStages,
                                                                  juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                  false, false);
    next->initProcessing ((size_t) specs.blockSize);

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        // The sizes change under the same lock as the pointer, because process checks a block
        // against them before using the oversampler.
        std::swap (oversampler, next);
        baseBlockSize = specs.blockSize;
        numChannels = specs.numChannels;
    }

    // The previous oversampler goes here, after the lock.
}

void oversample_base::reset() noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (sl.ok() && oversampler != nullptr)
        oversampler->reset();
}

} // namespace nodeflow::wrap
