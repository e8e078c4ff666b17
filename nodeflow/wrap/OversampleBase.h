#pragma once

#include "nodeflow/core/Error.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace nodeflow::wrap
{

/** What every oversampling wrapper shares: the factor, the specs of the last prepare, the
    JUCE oversampler (half-band polyphase IIR stages, not in maximum quality) and the
    wrapped node's prepare, called at the oversampled rate.

    Oversampling cannot run per voice: preparing in a polyphonic network throws error 15.

    Thread contract: prepare and setOversamplingFactor take the lock for writing (the
    thread that holds it passes); the audio thread takes it for reading around the
    oversampled processing (getLock).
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

    /** factor: the oversampling factor, -1 for none until one is set. */
    explicit oversample_base (int factor = -1) : oversamplingFactor (factor) {}
    virtual ~oversample_base() = default;

    /** The factor of an index: 2 to the power of the index limited to 0..4 (1 ... 16). */
    static int getFactorForIndex (int index) noexcept { return 1 << juce::jlimit (0, 4, index); }

    /** Sets the factor of the index; prepares again with the last specs when those are full
        (channel count, sample rate and block size above 0). */
    void setOversamplingFactor (int index);

    /** Stores the specs; throws error 15 in a polyphonic network; prepares the wrapped node
        with the rate and block size multiplied by the factor, and makes the oversampler for
        the channel count and block size (when the block size and the factor are known). */
    void prepare (PlaybackSpecs specs);

    void setPrepareCallback (PrepareCallback c) noexcept { prepareCallback = c; }

    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    juce::dsp::Oversampling<float>* getOversampler() const noexcept { return oversampler.get(); }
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
