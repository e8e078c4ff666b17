/*
 * Plays one sound by stepping a fractional position through it and interpolating between
 * neighbouring samples that the loader supplies. The position is uptime less segmentOrigin, so a
 * jump to the release moves the origin while uptime runs on. A block goes through renderSource,
 * either straight to the output or as input for the time stretch engine. renderSource starts a
 * pending release, renders the current segment and mixes the release over it until the fade is
 * over and the loader can change segments. The voice goes inactive when its segment ends outside a
 * fade or, when stretching, once the engine has also played out its lag.
 */
#include "streaming/voice/StreamingSamplerVoice.h"

#include <cmath>

namespace quor
{

StreamingSamplerVoice::StreamingSamplerVoice (SampleThreadPool* pool) : loader (new SampleLoader (pool))
{
}

StreamingSamplerVoice::~StreamingSamplerVoice()
{
    // Withdraws sound and requests first, so that a queued loader which outlives the voice finds
    // nothing to read when its turn comes.
    loader->reset();
    // The loader may still wait in the pool's queue: the pool releases it then.
    loader = nullptr;
}

void StreamingSamplerVoice::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    loader->setMaxReadSize (samplesPerBlock * 8);
    sampleRate = newSampleRate;
    // Set before the stretch buffer is sized, which depends on it.
    maxBlockSize = juce::jmax (1, samplesPerBlock);

    if (stretchEngine != nullptr)
    {
        if (sampleRate > 0.0)
            stretchEngine->configure (2, sampleRate);

        sizeStretchBuffer();
    }
}

void StreamingSamplerVoice::setTimeStretchEngine (std::unique_ptr<TimeStretchEngine> engine)
{
    stretchEngine = std::move (engine);

    if (stretchEngine == nullptr)
    {
        // renderNextBlock takes the stretching path only when this buffer has samples, so emptying
        // it keeps that path from running without an engine.
        stretchInput.setSize (2, 0);
        return;
    }

    if (sampleRate > 0.0)
        stretchEngine->configure (2, sampleRate);

    sizeStretchBuffer();
}

// Needs an engine. Blocks of 512 and a pre-roll of 1000 give max (1024, 1000) + 8 = 1032 samples.
// The buffer only grows here, so a smaller block size later keeps the larger one.
void StreamingSamplerVoice::sizeStretchBuffer()
{
    // A block reads at most twice its length (the largest ratio), the start the pre-roll.
    const auto wanted = juce::jmax (2 * maxBlockSize, stretchEngine->getPreRoll()) + 8;

    if (stretchInput.getNumSamples() < wanted)
        stretchInput.setSize (2, wanted);
}

void StreamingSamplerVoice::setTimeStretchOptions (bool enabled, int mode, double newTonality) noexcept
{
    stretchEnabled.store (enabled);
    // Any mode other than 2 counts as 3.
    stretchMode.store (mode == 2 ? 2 : 3);
    tonality.store (juce::jlimit (0.0, 1.0, std::isfinite (newTonality) ? newTonality : 0.0));
}

void StreamingSamplerVoice::setTimeStretchRatio (double ratio) noexcept
{
    // The upper limit of 2 is the ratio sizeStretchBuffer reckons with; raising one means raising
    // the other.
    stretchRatio = std::isfinite (ratio) ? juce::jlimit (0.0625, 2.0, ratio) : 1.0;
}

// Works out how many sound samples one output sample advances. Note 72 on root 60 doubles the
// step, and a 44100 Hz file played at 48000 Hz scales it by 0.91875, which makes 1.8375. An
// unusable global factor counts as 1.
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

    // A sound that is streamed has its step capped, as a faster voice uses up the chunks sooner
    // than the loading thread may deliver them.
    if (s == nullptr || ! s->isEntireSampleLoaded())
        delta = juce::jmin (delta, maxUptimeDelta);

    uptimeDelta = delta;
}

// reset comes first because it also takes the sound from the loader. Voice and loader then start
// from the same offset; a null sound leaves the voice inactive.
void StreamingSamplerVoice::startNote (StreamingSamplerSound* s) noexcept
{
    reset();
    uptime = (double) sampleStartOffset;
    active = s != nullptr;
    loader->startNote (s, sampleStartOffset);
}

// Leaves uptimeDelta and the stretch settings alone, so a pitch set before startNote stays in
// force.
void StreamingSamplerVoice::reset() noexcept
{
    active = false;
    releaseTriggerPending = false;
    jumpedToRelease = false;
    fade = {};
    releaseGain = 1.0f;
    playingPeak = 0.0f;
    playingPeakValid = false;
    uptime = 0.0;
    segmentOrigin = 0.0;
    pitchData = nullptr;
    stretchCarry = 0.0;
    stretchStarted = false;
    sourceEnded = false;
    stretchTail = 0;
    loader->reset();
}

// The index counts from the start of the block, not of the current pass.
double StreamingSamplerVoice::nextIncrement (int index) const noexcept
{
    const double d = pitchData != nullptr ? (double) pitchData[index] : uptimeDelta;
    return (d >= 0.0 && d < 1.0e6) ? d : 0.0; // NaN and infinities count as a standing voice
}

namespace streaming_voice_detail
{
void clearRange (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    for (int c = 0; c < juce::jmin (2, output.getNumChannels()); ++c)
        juce::FloatVectorOperations::clear (output.getWritePointer (c, startSample), numSamples);
}
} // namespace streaming_voice_detail

void StreamingSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    using streaming_voice_detail::clearRange;

    auto* s = loader->getSound();

    // The block is overwritten, not added to, so a voice that cannot play has to clear its range.
    // The temporary buffer needs some length because renderSegment keeps three samples of it in
    // reserve.
    if (! active || s == nullptr || tempBuffer == nullptr || tempBuffer->getNumSamples() < 8 || output.getNumChannels() < 2)
    {
        if (active && logger != nullptr)
            logger->logFailure (StreamingLogger::VoiceRendering);

        clearRange (output, startSample, numSamples);
        return;
    }

    // renderStretched ends the voice itself, since the engine still sounds for a while after the
    // source has ended.
    if (isTimeStretchEnabled() && stretchInput.getNumSamples() > 0)
        renderStretched (*s, output, startSample, numSamples);
    else if (renderSource (*s, output, startSample, numSamples))
        active = false;

    // The per-sample values belong to this block; without new ones the next block steps by
    // uptimeDelta.
    pitchData = nullptr;
}

// Returns true when the segment ended and no release fade was running. A trigger is used up even
// if it has no effect, which is the case without a release start, during a fade or after the jump.
bool StreamingSamplerVoice::renderSource (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    if (releaseTriggerPending)
    {
        releaseTriggerPending = false;

        if (s.hasReleaseStart() && ! jumpedToRelease && fade.remaining == 0)
            beginRelease (s);
    }

    // Kept because renderSegment moves uptime, while the fade has to read the release from where
    // this block began.
    const auto uptimeBefore = uptime;
    const bool ended = renderSegment (s, output, startSample, numSamples);
    bool finished = false;

    if (fade.remaining > 0)
    {
        // The playing segment may end during the fade: the release goes on.
        mixReleaseFade (s, output, startSample, numSamples, uptimeBefore);

        // The jump waits for the end of the block. After the fade's last sample the mix already
        // consists of the release alone.
        if (fade.remaining == 0)
            completeReleaseJump();
    }
    else
    {
        // During the fade mixReleaseFade applies the gain, so it is applied here only in blocks
        // rendered wholly from the release.
        if (jumpedToRelease && releaseGain != 1.0f)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::multiply (output.getWritePointer (c, startSample), releaseGain, numSamples);

        finished = ended;
    }

    if (! jumpedToRelease && fade.remaining == 0)
        trackPlayingPeak (s, output, startSample, numSamples);

    return finished;
}

void StreamingSamplerVoice::renderStretched (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    // The engine reads the sound at one step per block: per-sample values count by their mean.
    if (pitchData != nullptr && numSamples > 0)
    {
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += nextIncrement (i);

        uptimeDelta = sum / (double) numSamples;
        // Dropped after the mean is taken, so that nextIncrement returns the mean step for all the
        // input read below.
        pitchData = nullptr;
    }

    const int capacity = stretchInput.getNumSamples();
    const float* in[2] = { stretchInput.getReadPointer (0), stretchInput.getReadPointer (1) };

    // Reads n samples of the sound (silence after its end); the zeros after the end are
    // counted in stretchTail, the input the engine's frames still lag behind.
    auto readInput = [&] (int n) {
        if (n <= 0)
            return;

        if (sourceEnded)
        {
            stretchInput.clear (0, n);
            stretchTail -= n;
            return;
        }

        // Position and length are taken before rendering, which moves uptime past them.
        const auto position = uptime - segmentOrigin;
        const auto length = loader->getSegmentLength();

        if (renderSource (s, stretchInput, 0, n))
        {
            const auto step = juce::jmax (1.0e-6, uptimeDelta);
            // Counts the input samples that still held sound. With length 1000, position 900, step
            // 2 and n = 80, 50 are real and 30 are silence, so a pre-roll of 512 leaves a tail of
            // 482 to feed.
            const auto real = length >= 0 ? juce::jlimit (0, n, (int) std::ceil (((double) length - position) / step)) : n;
            sourceEnded = true;
            stretchTail = stretchEngine->getPreRoll() - (n - real);
        }
    };

    if (! stretchStarted)
    {
        stretchStarted = true;
        stretchEngine->reset();

        // In mode 2 the engine is first given a pre-roll, which moves uptime on before the block's
        // own input is read.
        if (stretchMode.load() == 2)
        {
            const auto preRoll = juce::jmin (capacity, stretchEngine->getPreRoll());
            readInput (preRoll);
            stretchEngine->start (in, preRoll);
        }
    }

    // The rounding error is carried over so that the ratio holds over time. 512 samples at 0.3
    // want 153.6: 154 are read and -0.4 is kept, so the next block wants 153.2 and reads 153.
    const auto wanted = (double) numSamples * stretchRatio + stretchCarry;
    const auto k = juce::jlimit (0, capacity, (int) std::round (wanted));
    stretchCarry = wanted - (double) k;
    readInput (k);

    float* out[2] = { output.getWritePointer (0, startSample), output.getWritePointer (1, startSample) };
    stretchEngine->process (in, k, out, numSamples);

    if (sourceEnded && stretchTail <= 0)
    {
        // The frames passed the sound's end inside this block: the rest is silence.
        const auto over = k > 0 ? (double) -stretchTail * (double) numSamples / (double) k : 0.0;
        // Converts the surplus input to output samples. A tail of -64 with k = 256 and 512 output
        // samples gives 128, so the output is cleared from sample 384 on.
        const auto end = juce::jlimit (0, numSamples, numSamples - (int) std::ceil (over));

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (out[c] + end, numSamples - end);

        active = false;
    }
}

// Renders in passes, each as long as the temporary buffer allows. The end is tested only at the
// start of a pass, so a segment that ends exactly with the block is reported by the next call.
bool StreamingSamplerVoice::renderSegment (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    juce::ignoreUnused (s);

    // A pass needs up to maxSpan + 2 samples, the right neighbour included. A buffer of 1024 gives
    // a span of 1021 and at most 1023 samples.
    const auto maxSpan = (double) (tempBuffer->getNumSamples() - 3);
    const auto length = loader->getSegmentLength();
    const bool constantStep = pitchData == nullptr;
    const auto step = nextIncrement (0);
    int done = 0;

    while (done < numSamples)
    {
        const auto position = uptime - segmentOrigin;

        if (length >= 0 && position >= (double) length)
        {
            streaming_voice_detail::clearRange (output, startSample + done, numSamples - done);
            return true;
        }

        const auto base = std::floor (position);
        const auto frac = position - base;

        // How many output samples this pass reads: as many as fit the temporary buffer.
        int n = 0;
        double advance = 0.0;

        if (constantStep)
        {
            // With a span of 1021, a fraction of 0.5 and a step of 1.5, 680 samples fit. A step of
            // 0 never leaves its place, so the whole rest fits and division by zero is avoided.
            n = step > 0.0 ? (int) juce::jmin ((double) (numSamples - done), std::floor ((maxSpan - frac) / step)) : numSamples - done;
            advance = (double) n * step;
        }
        else
        {
            while (done + n < numSamples)
            {
                const auto inc = nextIncrement (done + n);

                if (frac + advance + inc > maxSpan)
                    break;

                advance += inc;
                ++n;
            }
        }

        if (n <= 0)
        {
            // One step wider than the buffer: play one sample and skip ahead.
            n = 1;
            advance = juce::jmin (nextIncrement (done), maxSpan - frac);
        }

        // Covers the position after the last step and its right neighbour: a fraction of 0.5 and
        // an advance of 6 need 8 samples.
        const int needed = (int) (frac + advance) + 2;
        const float* l = nullptr;
        const float* r = nullptr;

        // Reads straight from the loader's memory where it can. The pointers hold only until the
        // next call to the loader, so each pass asks again.
        if (! loader->getContiguous ((juce::int64) base, needed, l, r))
        {
            loader->copy (*tempBuffer, 0, (juce::int64) base, needed);
            l = tempBuffer->getReadPointer (0);
            r = tempBuffer->getReadPointer (1);
        }

        auto* outL = output.getWritePointer (0, startSample + done);
        auto* outR = output.getWritePointer (1, startSample + done);
        double p = frac;

        if (constantStep)
        {
            for (int i = 0; i < n; ++i)
            {
                const int index = (int) p;
                const auto alpha = (float) (p - (double) index);
                // Linear interpolation: at p = 2.25 the result is three quarters of sample 2 and
                // one quarter of sample 3.
                outL[i] = l[index] + alpha * (l[index + 1] - l[index]);
                outR[i] = r[index] + alpha * (r[index + 1] - r[index]);
                p += step;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const int index = (int) p;
                const auto alpha = (float) (p - (double) index);
                outL[i] = l[index] + alpha * (l[index + 1] - l[index]);
                outR[i] = r[index] + alpha * (r[index + 1] - r[index]);
                p += nextIncrement (done + i);
            }
        }

        // The loop moved p by the full step; this takes it back to the shortened advance chosen
        // above.
        if (n == 1 && advance < nextIncrement (done))
            p = frac + advance;

        uptime = segmentOrigin + base + p;
        done += n;
    }

    return false;
}

void StreamingSamplerVoice::beginRelease (StreamingSamplerSound& s) noexcept
{
    // The origin is a whole sample, so the release keeps the fraction of the playing position and
    // starts less than one sample in.
    fade.origin = std::floor (uptime);
    fade.gamma = s.getReleaseFadeGamma();

    releaseGain = 1.0f;

    if (s.getGainMatchingMode() == VolumeMatching && playingPeakValid && s.getReleasePeak() > 0.0f)
        releaseGain = juce::jlimit (0.0f, 4.0f, playingPeak / s.getReleasePeak());

    // The fade reads the release from memory: it may use half of the release buffer, so that
    // the loading thread has the other half's playing time to fill what follows.
    const auto step = juce::jmax (uptimeDelta, 1.0e-3);
    const auto readable = (double) s.getReleaseBuffer().getNumSamples() * 0.5;
    // With a release buffer of 8192 and a step of 2, the fade is at most 4096 / 2 = 2048 samples
    // long, whatever time the sound asks for. The smallest step of 0.001 avoids dividing by zero
    // for a standing voice.
    fade.length = (int) juce::jmin ((double) s.getReleaseFadeTime(), std::floor (readable / step));
    fade.remaining = fade.length;

    // Without a fade the loader has to jump now, before renderSource renders the block.
    if (fade.length <= 0)
        completeReleaseJump();
}

// Expects the playing segment already in output and blends the release over it, stepping through
// both at the same increments.
void StreamingSamplerVoice::mixReleaseFade (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples, double uptimeBefore) noexcept
{
    const auto& release = s.getReleaseBuffer();
    // One less than the buffer holds, as interpolation also reads the sample after index.
    const int available = release.getNumSamples() - 1;
    const auto* relL = release.getReadPointer (0);
    const auto* relR = release.getReadPointer (juce::jmin (1, release.getNumChannels() - 1));
    auto* outL = output.getWritePointer (0, startSample);
    auto* outR = output.getWritePointer (1, startSample);

    double q = uptimeBefore - fade.origin;
    double advance = 0.0;
    const auto inverseLength = 1.0f / (float) juce::jmax (1, fade.length);

    for (int i = 0; i < numSamples; ++i)
    {
        const int index = (int) q;
        float l = 0.0f, r = 0.0f;

        if (index >= 0 && index < available)
        {
            const auto alpha = (float) (q - (double) index);
            l = relL[index] + alpha * (relL[index + 1] - relL[index]);
            r = relR[index] + alpha * (relR[index + 1] - relR[index]);
        }
        else
        {
            fade.remaining = 0; // past what memory holds: the loader takes over from here
        }

        float in = 1.0f;

        // The release's share rises from 0 towards 1 along a power curve: a quarter of the way
        // through with a gamma of 0.5 it is already 0.5. The playing segment gets the remainder.
        if (fade.remaining > 0)
        {
            in = std::pow ((float) (fade.length - fade.remaining) * inverseLength, fade.gamma);
            --fade.remaining;
        }

        outL[i] = outL[i] * (1.0f - in) + l * in * releaseGain;
        outR[i] = outR[i] * (1.0f - in) + r * in * releaseGain;

        const auto inc = nextIncrement (i);
        q += inc;
        advance += inc;
    }

    // Replaces the value left by renderSegment, which stops advancing where the playing segment
    // ends, while the release has run on for the whole block.
    uptime = uptimeBefore + advance;
}

// The origin moves first because the release position is measured from it. With an origin of 50000
// and uptime at 50600.5 the loader continues at 600, and the next pass adds the half sample as its
// fraction.
void StreamingSamplerVoice::completeReleaseJump() noexcept
{
    fade.remaining = 0;
    segmentOrigin = fade.origin;
    jumpedToRelease = true;
    loader->jumpToRelease ((juce::int64) std::floor (juce::jmax (0.0, uptime - segmentOrigin)));
}

// Keeps a smoothed level for beginRelease to match. The first block counts in full; after that, a
// smoothing of 0.9 turns 0.5 and a block peak of 0.3 into 0.48. With stretching on, the level is
// that of the engine's input.
void StreamingSamplerVoice::trackPlayingPeak (const StreamingSamplerSound& s, const juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    if (s.getGainMatchingMode() != VolumeMatching || ! s.hasReleaseStart() || numSamples <= 0)
        return;

    const auto blockPeak = juce::jmax (output.getMagnitude (0, startSample, numSamples), output.getMagnitude (1, startSample, numSamples));
    const auto smoothing = s.getPeakSmoothing();
    playingPeak = playingPeakValid ? smoothing * playingPeak + (1.0f - smoothing) * blockPeak : blockPeak;
    playingPeakValid = true;
}

} // namespace quor
