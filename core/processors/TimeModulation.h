#pragma once

#include "core/processors/Modulation.h"

namespace quor
{

/** A modulation that computes a stream of raw values per block. The concrete modulator
    writes them into internalBuffer, which refers to the caller's scratch memory while a
    block renders; applyTimeModulation folds them into the caller's value buffer by mode.

    Thread contract: rendering runs on the audio thread under the audio lock and
    allocates nothing; prepareToModulate runs with the audio thread stopped.
*/
class TimeModulation : public virtual Modulation
{
public:
    explicit TimeModulation (Mode m);

    /** Fills internalBuffer from startSample with raw values 0...1. */
    virtual void calculateBlock (int startSample, int numSamples) = 0;

    virtual float* getCalculatedValues() { return internalBuffer.getWritePointer (0); }

    /** Stores the rate; intensity changes then ramp over 50 ms. */
    virtual void prepareToModulate (double newSampleRate, int samplesPerBlock);

    /** The sample rate of the last prepareToModulate; 0 before the first. */
    double getPreparedSampleRate() const noexcept { return sampleRate; }

    /** Folds the raw values of the block into the destination: gain and unipolar global
        multiply, pitch multiplies the pitch factor, pan adds, bipolar global copies. */
    void applyTimeModulation (float* destination, int startSample, int numSamples) noexcept;

    /** Makes internalBuffer refer to the caller's scratch memory of at least
        startSample + numSamples samples. */
    void referToScratch (float* scratch, int numSamples) noexcept;

protected:
    /** Refers to the caller's scratch while a block renders. It owns no memory of its own: a
        buffer made with a size allocates, and its first referToScratch, on the audio thread,
        would free that block there. */
    juce::AudioBuffer<float> internalBuffer;
    double sampleRate = 0.0;
};

} // namespace quor
