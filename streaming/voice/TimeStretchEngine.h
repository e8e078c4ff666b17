#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A time-stretching engine for the players that keep the pitch while the speed changes
    (streaming sampler voices, looper voices). The streaming layer sits below the signal
    library, so the layer that owns the voices supplies it.

    Streaming: process reads numInput new input samples and writes numOutput samples; over
    time it consumes its input at numInput / numOutput per output sample and keeps
    getPreRoll() samples of input ahead of what it plays (its latency). start resets and feeds
    the pre-roll at once.

    Rates: without a resampling buffer input and output share one rate. With one
    (setResampleBuffer, ratio = input rate / output rate), the engine works at the input's
    rate into that buffer (two halves of size / 2 floats) and reads it back at the output's.

    Thread contract: configure allocates (loading or message thread, voice silent); the other
    calls run on the audio thread and never allocate or block.
*/
class TimeStretchEngine
{
public:
    virtual ~TimeStretchEngine() = default;

    /** The name stored files use for this engine. */
    virtual juce::String getName() const = 0;

    virtual void configure (int numChannels, double sampleRate) = 0;
    virtual void reset() noexcept = 0;
    virtual int start (const float* const* input, int numAvailable) noexcept = 0;
    virtual void process (const float* const* input, int numInput, float* const* output, int numOutput) noexcept = 0;
    virtual int getPreRoll() const noexcept = 0;

    /** Transposition in semitones (the engine limits it to its range; a non-finite value
        changes nothing); the second value is the upper limit of the tonal range. */
    virtual void setTransposeSemitones (double semitones, double tonalityLimit) noexcept = 0;

    /** See Rates above; a ratio of 1 or a null buffer works at one rate. */
    virtual void setResampleBuffer (double ratio, float* buffer, int size) noexcept = 0;
};

} // namespace quor
