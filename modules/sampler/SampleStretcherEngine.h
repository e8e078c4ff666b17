#pragma once

#include "dsp_library/stretch/SampleStretcher.h"
#include "streaming/voice/TimeStretchEngine.h"

#include <memory>

namespace quor
{

/** The signal library's own stretcher (WSOLA) as the engine of sampler and looper voices.

    The engine name "signalsmith" (the name stored files carry) and the empty name select
    it; createTimeStretchEngine gives it for a name this build does not know, too, so every
    stored name plays.

    Thread contract: as TimeStretchEngine; the stretcher's own lock keeps a configure on
    another thread from meeting a process.
*/
class SampleStretcherEngine : public TimeStretchEngine
{
public:
    SampleStretcherEngine() : stretcher (std::make_unique<SampleStretcher>()) {}

    juce::String getName() const override { return stretcher->getName(); }

    void configure (int numChannels, double rate) override { stretcher->configure (numChannels, rate); }
    void reset() noexcept override { stretcher->reset(); }
    int start (const float* const* input, int numAvailable) noexcept override { return stretcher->start (input, numAvailable); }

    void process (const float* const* input, int numInput, float* const* output, int numOutput) noexcept override
    {
        stretcher->process (input, numInput, output, numOutput);
    }

    int getPreRoll() const noexcept override { return stretcher->getPreRoll(); }

    void setTransposeSemitones (double semitones, double tonalityLimit) noexcept override
    {
        stretcher->setTransposeSemitones (semitones, tonalityLimit);
    }

    void setResampleBuffer (double ratio, float* buffer, int size) noexcept override { stretcher->setResampleBuffer (ratio, buffer, size); }

    const SampleStretcher& getStretcher() const noexcept { return *stretcher; }

private:
    std::unique_ptr<SampleStretcher> stretcher;
};

/** The engine for a stored engine name: the default engine for the empty name, for
    "signalsmith" and for any name this build does not know. */
std::unique_ptr<TimeStretchEngine> createTimeStretchEngine (const juce::String& engineName);

} // namespace quor
