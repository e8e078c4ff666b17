#include "streaming/voice/StreamingSamplerVoice.h"

#include <cmath>

namespace quor
{

StreamingSamplerVoice::StreamingSamplerVoice (SampleThreadPool* pool) : loader (new SampleLoader (pool))
{
}

StreamingSamplerVoice::~StreamingSamplerVoice()
{
    loader->reset();
    // The loader may still wait in the pool's queue: the pool releases it then.
    loader = nullptr;
}

void StreamingSamplerVoice::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    loader->setMaxReadSize (samplesPerBlock * 8);
    sampleRate = newSampleRate;
}

void StreamingSamplerVoice::setPitchFactor (int playedNote, int rootNote, const StreamingSamplerSound* s, double globalPitchFactor, bool pitchTracking) noexcept
{
    auto delta = std::isfinite (globalPitchFactor) && globalPitchFactor > 0.0 ? globalPitchFactor : 1.0;

    if (pitchTracking && playedNote != rootNote)
        delta *= std::pow (2.0, (double) (playedNote - rootNote) / 12.0);

    if (s != nullptr)
    {
        const auto fileRate = s->getSampleRate();

        if (fileRate > 0.0 && sampleRate > 0.0)
            delta *= fileRate / sampleRate;
    }

    if (s == nullptr || ! s->isEntireSampleLoaded())
        delta = juce::jmin (delta, maxUptimeDelta);

    uptimeDelta = delta;
}

void StreamingSamplerVoice::startNote (StreamingSamplerSound* s) noexcept
{
    uptime = (double) sampleStartOffset;
    segmentOrigin = 0.0;
    releaseTriggerPending = false;
    jumpedToRelease = false;
    active = s != nullptr;
    loader->startNote (s, sampleStartOffset);
}

void StreamingSamplerVoice::reset() noexcept
{
    active = false;
    releaseTriggerPending = false;
    jumpedToRelease = false;
    uptime = 0.0;
    segmentOrigin = 0.0;
    pitchData = nullptr;
    loader->reset();
}

double StreamingSamplerVoice::nextIncrement (int index) const noexcept
{
    const double d = pitchData != nullptr ? (double) pitchData[index] : uptimeDelta;
    return (d >= 0.0 && d < 1.0e6) ? d : 0.0; // NaN and infinities count as a standing voice
}

void StreamingSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    auto clearRange = [&output, startSample] (int from, int count) {
        for (int c = 0; c < juce::jmin (2, output.getNumChannels()); ++c)
            juce::FloatVectorOperations::clear (output.getWritePointer (c, startSample + from), count);
    };

    auto* s = loader->getSound();

    if (! active || s == nullptr || tempBuffer == nullptr || tempBuffer->getNumSamples() < 8 || output.getNumChannels() < 2)
    {
        if (active && logger != nullptr)
            logger->logFailure (StreamingLogger::VoiceRendering);

        clearRange (0, numSamples);
        return;
    }

    if (releaseTriggerPending)
    {
        releaseTriggerPending = false;

        if (s->hasReleaseStart() && ! jumpedToRelease)
        {
            segmentOrigin = std::floor (uptime);
            loader->jumpToRelease();
            jumpedToRelease = true;
        }
    }

    const auto maxSpan = (double) (tempBuffer->getNumSamples() - 3);
    const auto length = loader->getSegmentLength();
    int done = 0;

    while (done < numSamples)
    {
        const auto position = uptime - segmentOrigin;

        if (length >= 0 && position >= (double) length)
        {
            clearRange (done, numSamples - done);
            active = false;
            return;
        }

        const auto base = std::floor (position);
        const auto frac = position - base;

        int n = 0;
        double advance = 0.0;

        while (done + n < numSamples)
        {
            const auto inc = nextIncrement (done + n);

            if (frac + advance + inc > maxSpan)
                break;

            advance += inc;
            ++n;
        }

        if (n == 0)
        {
            // One step wider than the buffer: play one sample and skip ahead.
            n = 1;
            advance = juce::jmin (nextIncrement (done), maxSpan - frac);
        }

        const int needed = (int) (frac + advance) + 2;
        loader->copy (*tempBuffer, 0, (juce::int64) base, needed);

        const auto* l = tempBuffer->getReadPointer (0);
        const auto* r = tempBuffer->getReadPointer (1);
        auto* outL = output.getWritePointer (0, startSample + done);
        auto* outR = output.getWritePointer (1, startSample + done);

        double p = frac;

        for (int i = 0; i < n; ++i)
        {
            const int index = (int) p;
            const auto alpha = (float) (p - (double) index);
            outL[i] = l[index] + alpha * (l[index + 1] - l[index]);
            outR[i] = r[index] + alpha * (r[index + 1] - r[index]);
            p += nextIncrement (done + i);
        }

        if (n == 1 && advance < nextIncrement (done))
            p = frac + advance;

        uptime = segmentOrigin + base + p;
        done += n;
    }

    pitchData = nullptr;
}

} // namespace quor
