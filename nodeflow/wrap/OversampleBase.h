#pragma once

#include "nodeflow/core/Error.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "tools/events/QuorEvent.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace nodeflow::wrap
{

/** What every oversampling wrapper shares (the oversampling containers and wrapped
    compiled nodes): the factor, the specs of the last prepare, the JUCE oversampler
    (log2 (factor) half-band polyphase IIR stages, normal quality, no integer latency) and
    the wrapped object's prepare, called with the oversampled rate and block size. The
    oversampler's latency is neither compensated nor reported.

    Oversampling cannot run per voice: preparing in a polyphonic network throws error 15.

    Thread contract: prepare and setOversamplingFactor run on the preparing thread; the
    new oversampler is built there outside the lock and swapped in under the write side
    (the thread that holds it passes again), the old one freed after the lock. The audio
    thread only tries the read side in process: a block that meets a swap passes
    unchanged, as does every block before the first oversampler exists and a block longer
    or wider than the oversampler was built for. It never waits, allocates or locks.
*/
class oversample_base
{
public:
    /** The wrapped node's prepare: its object and a function taking the oversampled specs. */
    struct PrepareCallback
    {
        void* object = nullptr;
        void (*function) (void*, PlaybackSpecs) = nullptr;
    };

    /** The most channels an oversampled block may have (its channel table is on the stack). */
    static constexpr int maxChannels = 16;

    /** The most events whose timestamps are raised to the oversampled rate in one block;
        later ones keep their timestamps (the engine's event buffer holds 256). */
    static constexpr int maxScaledEvents = 256;

    /** factor: the oversampling factor, -1 for none until one is set. */
    explicit oversample_base (int factor = -1) : oversamplingFactor (factor) { lock.setEnabled (true); }
    virtual ~oversample_base() = default;

    /** The factor of an index: 2 to the power of the index limited to 0..4 (1 ... 16). */
    static int getFactorForIndex (int index) noexcept { return 1 << juce::jlimit (0, 4, index); }

    /** Sets the factor of the index; prepares again with the last specs when those are full
        (channel count, sample rate and block size above 0). */
    void setOversamplingFactor (int index);

    /** Sets the factor itself (a power of two, 1 to 16) for the next prepare. */
    void setFactor (int factor);

    /** Stores the specs; throws error 15 in a polyphonic network; prepares the wrapped node
        with the rate and block size multiplied by the factor, and makes the oversampler for
        the channel count and block size (when the block size, the channels and the factor
        are known). Allocates: never on the audio thread. */
    void prepare (PlaybackSpecs specs);

    /** Clears the oversampler's filter states (skipped while a swap is written). */
    void reset() noexcept;

    /** Upsamples the block, runs the object on the factor times longer block and
        downsamples back into it. While the object runs, the timestamps of the block's
        events are raised by the factor, so they fall where they belong in the longer
        block; they are restored before the call returns. */
    template <typename ProcessorType>
    void process (ProcessorType& object, ProcessBlockData& d) noexcept
    {
        const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

        if (! sl.ok() || oversampler == nullptr || d.numSamples <= 0 || d.numSamples > baseBlockSize
            || d.numChannels != numChannels || d.numChannels > maxChannels)
            return;

        juce::dsp::AudioBlock<float> block (d.data, (size_t) d.numChannels, (size_t) d.numSamples);
        auto up = oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (block));

        float* channels[maxChannels];

        for (int c = 0; c < d.numChannels; ++c)
            channels[c] = up.getChannelPointer ((size_t) c);

        ProcessBlockData inner;
        inner.data = channels;
        inner.numChannels = d.numChannels;
        inner.numSamples = (int) up.getNumSamples();
        inner.events = d.events;
        inner.numEvents = d.events != nullptr ? d.numEvents : 0;

        const int factor = (int) oversampler->getOversamplingFactor();
        int saved[maxScaledEvents];
        const int numScaled = juce::jlimit (0, maxScaledEvents, inner.numEvents);

        for (int i = 0; i < numScaled; ++i)
        {
            saved[i] = d.events[i].getTimestamp();
            d.events[i].setTimestamp (saved[i] * factor);
        }

        object.process (inner);

        for (int i = 0; i < numScaled; ++i)
            d.events[i].setTimestamp (saved[i]);

        oversampler->processSamplesDown (block);
    }

    void setPrepareCallback (PrepareCallback c) noexcept { prepareCallback = c; }

    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    juce::dsp::Oversampling<float>* getOversampler() const noexcept { return oversampler.get(); }
    bool hasOversampler() const noexcept { return oversampler != nullptr; }

    /** The factor of the oversampler in use (0 before the first is built). */
    int getOversamplerFactor() const noexcept { return oversampler != nullptr ? (int) oversampler->getOversamplingFactor() : 0; }

    const PlaybackSpecs& getLastSpecs() const noexcept { return lastSpecs; }
    quor::ReadWriteSpinLock& getLock() noexcept { return lock; }

private:
    PlaybackSpecs lastSpecs;
    quor::ReadWriteSpinLock lock;
    int oversamplingFactor = -1;
    int baseBlockSize = 0;
    int numChannels = 0;
    PrepareCallback prepareCallback;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};

} // namespace nodeflow::wrap
