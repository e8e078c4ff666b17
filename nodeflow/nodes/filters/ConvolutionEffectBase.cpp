/*
 * Shapes an impulse response into a stereo pair of convolvers and runs audio through them. The
 * setters store their values and, where the impulse itself depends on them, trigger a reload,
 * which does nothing until prepare has supplied a usable rate. A reload builds its pair outside
 * swapLock, then takes the write side to demote the current pair to the fading one. The audio path
 * goes from process through processChunk to convolveInto, which picks between gate fade-in, plain
 * convolution and cross-fade. Gate requests travel through one atomic, so the ramp state belongs
 * to the audio thread.
 */
#include "nodeflow/nodes/filters/ConvolutionEffectBase.h"

#include "dsp_library/convolution/FFTConvolver.h"
#include "dsp_library/filters/MultiChannelFilter.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

namespace quor
{

namespace
{
/** Resamples the first two channels (a mono file feeds both) by the ratio
    outputRate / inputRate. */
juce::AudioBuffer<float> resampleToStereo (const juce::AudioBuffer<float>& source, int numSamples, double ratio)
{
    // One second at 44.1 kHz played at 48 kHz has a ratio of about 1.088, so 44100 samples become
    // 48000. The lower bound of 1 keeps a very short impulse from rounding to an empty buffer.
    const int length = juce::jmax (1, juce::roundToInt ((double) numSamples * ratio));
    juce::AudioBuffer<float> out (2, ratio == 1.0 ? numSamples : length);

    for (int c = 0; c < 2; ++c)
    {
        const int sourceChannel = juce::jmin (c, source.getNumChannels() - 1);

        if (ratio == 1.0)
        {
            out.copyFrom (c, 0, source, sourceChannel, 0, numSamples);
            continue;
        }

        // The interpolator may read a few samples past the end: pad with silence.
        juce::HeapBlock<float> padded ((size_t) numSamples + 16, true);
        juce::FloatVectorOperations::copy (padded.get(), source.getReadPointer (sourceChannel), numSamples);
        // Declared inside the loop so that the right channel does not start from the left
        // channel's interpolation history. The speed argument is input samples per output sample,
        // the inverse of ratio.
        juce::LagrangeInterpolator interpolator;
        interpolator.process (1.0 / ratio, padded.get(), out.getWritePointer (c), length, numSamples + 16, 0);
    }

    return out;
}
} // namespace

//==============================================================================
void ConvolutionEffectBase::GainSmoother::apply (float* const* channels, int numChannels, int numSamples) noexcept
{
    const float t = target.load();

    for (int i = 0; i < numSamples; ++i)
    {
        // About 37 percent of the distance to the target remains after 100 samples (0.99^100). The
        // two factors sum to slightly less than 1, so a constant target is approached from just
        // below.
        current = current * 0.99f + t * 0.00999999f;

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= current;
    }
}

//==============================================================================
ConvolutionEffectBase::ConvolutionEffectBase()
    : backgroundThread (std::make_unique<MultithreadedConvolver::BackgroundThread>()),
      predelayLeft (std::make_unique<PredelayLine>()),
      predelayRight (std::make_unique<PredelayLine>()),
      convolverLeft (new MultithreadedConvolver()),
      convolverRight (new MultithreadedConvolver())
{
    // The dry path starts silent, unlike the GainSmoother default of 1. Both values are set,
    // otherwise the first block would glide down from full level.
    dryGain.target.store (0.0f);
    dryGain.current = 0.0f;
}

ConvolutionEffectBase::~ConvolutionEffectBase()
{
    // A reload still queued on the message thread must not run on a partly destroyed object.
    cancelPendingUpdate();

    const ReadWriteSpinLock::ScopedWriteLock sl (swapLock);
    // The convolvers may have tail jobs running on the background thread, so their references are
    // dropped after those finish and while the thread object still exists.
    waitForBackgroundJobs();
    convolverLeft = convolverRight = previousLeft = previousRight = nullptr;
}

std::pair<size_t, size_t> ConvolutionEffectBase::getBlockSizes (int block, size_t irLength) noexcept
{
    // With block 500 and 48000 samples the head is 512, the remaining 47488 round up to 65536, and
    // the cap makes the tail 8192. With 600 samples the remaining 88 round up to 128, less than
    // the head, so the tail is 512. A head above 8192 raises the cap, so the tail is never smaller
    // than the head.
    const size_t head = fftconvolver::nextPowerOfTwo ((size_t) juce::jmax (1, block));
    const size_t p = fftconvolver::nextPowerOfTwo (irLength > head ? irLength - head : 1);
    return { head, juce::jmin (head < p ? p : head, juce::jmax (head, maxTailSize)) };
}

void ConvolutionEffectBase::prepare (double newSampleRate, int newBlockSize)
{
    // The buffers grow but never shrink. Their length, not blockSize, is the piece size process
    // uses.
    if (wetBuffer.getNumSamples() < newBlockSize)
    {
        fadeBuffer.setSize (2, newBlockSize);
        wetBuffer.setSize (2, newBlockSize);
        fadeBuffer.clear();
        wetBuffer.clear();
    }

    blockSize = newBlockSize;

    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        // The step is the reciprocal of 20 ms in samples: 1/960 per sample at 48 kHz.
        crossfadeStep = newSampleRate > 0.0 ? (float) (1.0 / (newSampleRate * 0.02)) : 0.001f;
        predelayLeft->prepareToPlay (newSampleRate);
        predelayRight->prepareToPlay (newSampleRate);
        // The predelay is kept in milliseconds, so the lines need it again whenever the rate
        // changes.
        applyPredelay();
    }

    // Must be stored before the reload, because triggerReload returns early while it is false. The
    // synchronous reload means the impulse for the new rate and block size is in place when
    // prepare returns.
    prepared.store (newSampleRate > 0.0 && newBlockSize > 0);
    triggerReload (juce::sendNotificationSync);
}

void ConvolutionEffectBase::reset() noexcept
{
    wetGain.jumpToTarget();
    dryGain.jumpToTarget();
    wetBuffer.clear();
    fadeBuffer.clear();
    // A waiting gate request is taken over first and its fades are then cancelled, so the gate
    // lands in its requested state without a ramp.
    applyPendingGate();
    fadeInPending = false;
    gateRampActive = false;

    predelayLeft->clear();
    predelayRight->clear();

    // The audio thread must not wait here. If a writer holds the lock, the convolvers keep their
    // state and the rest of the reset still counts.
    const ReadWriteSpinLock::ScopedTryReadLock sl (swapLock);

    if (! sl.ok())
        return;

    for (auto* c : { convolverLeft.get(), convolverRight.get() })
        if (c != nullptr)
            c->clearStateWhenIdle();
}

//==============================================================================
void ConvolutionEffectBase::setGateEnabled (bool shouldBeOn) noexcept
{
    gateRequest.store (shouldBeOn ? 1 : 0);
}

void ConvolutionEffectBase::applyPendingGate() noexcept
{
    // Taking the request and marking it as consumed is one atomic step, so a request stored at the
    // same moment is not lost. Requests do not queue: off followed by on within one block leaves
    // just on, which equals the current state and starts no ramp.
    const int request = gateRequest.exchange (-1);

    if (request < 0 || (request == 1) == gateOn.load())
        return;

    const bool on = request == 1;
    gateOn.store (on);
    // A fade-in that has not yet been rendered stays pending even if the gate closes again before
    // the next convolution.
    fadeInPending = fadeInPending || on;
    gateRampActive = true;
    gateRampIn = on;
    gateRampCounter = 0;
}

void ConvolutionEffectBase::setPredelay (double ms)
{
    const float v = std::isfinite (ms) ? (float) juce::jlimit (0.0, 1000.0, ms) : 0.0f;

    if (v == predelayMs.load())
        return;

    predelayMs.store (v);
    applyPredelay();
}

void ConvolutionEffectBase::applyPredelay()
{
    const double seconds = predelayMs.load() / 1000.0;
    predelayLeft->setDelayTimeSeconds (seconds);
    predelayRight->setDelayTimeSeconds (seconds);
}

int ConvolutionEffectBase::getPredelaySamples() const
{
    // A negative pending delay means no change is waiting, so the current delay is the one
    // reported.
    return predelayLeft->getPendingDelay() >= 0 ? predelayLeft->getPendingDelay() : predelayLeft->getCurrentDelay();
}

void ConvolutionEffectBase::setDamping (double dB)
{
    const float v = std::isfinite (dB) ? (float) dB : -100.0f;

    if (v == lastDampingDb)
        return;

    lastDampingDb = v;
    // -6 dB gives about 0.5. At -100 dB and below, and for non-finite input, the gain is exactly
    // 0, so the envelope decays without a floor.
    dampingGain.store (v > -100.0f ? std::pow (10.0f, v * 0.05f) : 0.0f);
    triggerReload (juce::sendNotificationAsync);
}

void ConvolutionEffectBase::setHighCut (double hz)
{
    // Non-finite input falls back to 20000, the value at which shapeImpulse skips the low-pass.
    const double v = std::isfinite (hz) ? juce::jlimit (20.0, 20000.0, hz) : 20000.0;

    if (v == highCut.load())
        return;

    highCut.store (v);
    triggerReload (juce::sendNotificationAsync);
}

MultithreadedConvolver::BackgroundThread* ConvolutionEffectBase::getThreadToAttach() const noexcept
{
    return multithreadingOn.load() && ! nonRealtime.load() ? backgroundThread.get() : nullptr;
}

void ConvolutionEffectBase::setMultithreading (bool shouldBeOn)
{
    // The flag is stored before the lock is taken. A reload that exchanges its pair first is
    // corrected by the loop below, and one that exchanges later reads the new flag itself.
    multithreadingOn.store (shouldBeOn);
    const ReadWriteSpinLock::ScopedWriteLock sl (swapLock);

    for (auto* c : { convolverLeft.get(), convolverRight.get() })
        if (c != nullptr)
            c->attachThread (getThreadToAttach());
}

void ConvolutionEffectBase::setNonRealtime (bool isNonRealtime)
{
    nonRealtime.store (isNonRealtime);
    // Runs with an unchanged setting to attach or detach the thread again, since getThreadToAttach
    // also depends on nonRealtime.
    setMultithreading (multithreadingOn.load());
}

MultithreadedConvolver::Ptr ConvolutionEffectBase::createConvolver()
{
    MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
    c->attachThread (getThreadToAttach());
    return c;
}

//==============================================================================
void ConvolutionEffectBase::triggerReload (juce::NotificationType n)
{
    if (! prepared.load() || n == juce::dontSendNotification)
        return;

    // Without a message manager an asynchronous update would not be delivered, so the reload runs
    // on the calling thread. Cancelling first avoids a second, redundant reload.
    if (n == juce::sendNotificationSync || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        cancelPendingUpdate();
        reloadImpulse();
        return;
    }

    // Several triggers before the message thread gets round to it merge into one reload, so
    // sweeping a parameter does not rebuild for every value.
    triggerAsyncUpdate();
}

namespace
{
template <typename Condition>
void waitWhile (Condition&& busy)
{
    // Polls the condition. On a JUCE thread the wait can end early through a notify, which is
    // harmless because the condition is checked again. Other threads, such as the message thread,
    // sleep in 1 ms steps.
    while (busy())
    {
        if (auto* t = juce::Thread::getCurrentThread())
            t->wait (10);
        else
            juce::Thread::sleep (1);
    }
}
} // namespace

void ConvolutionEffectBase::waitForBackgroundThread() const
{
    // Touches no convolver pointer, so it needs no swap lock. Callers use it before locking to
    // keep the time under the write lock short.
    waitWhile ([this] { return backgroundThread->isBusy(); });
}

void ConvolutionEffectBase::waitForBackgroundJobs() const
{
    // The pointers are the audio thread's: read only under the swap lock's write side (or
    // when no audio thread can run, as in the destructor).
    waitWhile ([this] {
        for (auto* c : { convolverLeft.get(), convolverRight.get(), previousLeft.get(), previousRight.get() })
            if (c != nullptr && c->isBusy())
                return true;

        return backgroundThread->isBusy();
    });
}

juce::AudioBuffer<float> ConvolutionEffectBase::shapeImpulse (const MultiChannelAudioBuffer& file) const
{
    juce::AudioBuffer<float> copy;
    double fileRate = 0.0;

    {
        // The file's lock covers just the copy. The slow shaping works on private data, so the
        // file is not blocked meanwhile.
        const ReadWriteSpinLock::ScopedReadLock sl (const_cast<MultiChannelAudioBuffer&> (file).getDataLock());
        copy.makeCopyOf (file.getBuffer());
        fileRate = file.getSampleRate();
    }

    // A file without a usable rate plays at the processing rate.
    double ratio = fileRate > 0.0 && std::isfinite (fileRate) ? sampleRate / fileRate : 1.0;

    // Catches a processing rate of 0 as well as NaN, which a plain comparison with 0 would let
    // through.
    if (! (ratio > 0.0) || ! std::isfinite (ratio))
        ratio = 1.0;

    int numSamples = copy.getNumSamples();
    // Counted in samples of the file, because the cut comes before resampling: 2646000 at 44.1
    // kHz.
    const int maxSamples = (int) (maxImpulseSeconds * (fileRate > 0.0 ? fileRate : sampleRate));

    if (numSamples > maxSamples)
    {
        juce::Logger::writeToLog ("Convolution: the impulse response is longer than 60 seconds and was cut");
        numSamples = maxSamples;
    }

    auto ir = resampleToStereo (copy, numSamples, ratio);
    const int N = ir.getNumSamples();

    // Non-finite samples in the file must not reach the filters below.
    for (int c = 0; c < 2; ++c)
        FloatSanitizers::sanitizeArray (ir.getWritePointer (c), N);

    const float g = dampingGain.load();

    if (g != 1.0f)
    {
        for (int i = 0; i < N; ++i)
        {
            // Starts at 1 and ends near g + 0.018 (1 - g), as exp(-4) is about 0.018. With g = 0.5
            // the last samples are scaled by about 0.51.
            const float gain = (1.0f - g) * std::exp (-4.0f * (float) i / (float) N) + g;

            for (int c = 0; c < 2; ++c)
                ir.setSample (c, i, ir.getSample (c, i) * gain);
        }
    }

    if (const double cut = highCut.load(); cut < 20000.0)
    {
        // With a cut-off of 5000 Hz, a is 0.25. The factor on the 20 kHz base starts at 1 and is
        // about 0.264 halfway through, which is roughly 5.3 kHz.
        const double a = cut / 20000.0;
        MultiChannelFilter<SimpleOnePoleSubType> filters[2];

        for (auto& f : filters)
        {
            f.setNumChannels (2);
            f.setSmoothingTime (0.0);
            f.setSampleRate (sampleRate > 0.0 ? sampleRate : 44100.0);
            f.setType (SimpleOnePoleSubType::LP);
            f.setFrequency (20000.0);
            f.reset();
        }

        for (int s = 0; s < N; s += 64)
        {
            // The two one-pole filters run in series on the same 64 samples, which doubles the
            // slope. They keep their state between pieces.
            for (auto& f : filters)
            {
                FilterRenderRecord r (ir);
                r.startSample = s;
                r.numSamples = juce::jmin (64, N - s);
                r.freqModValue = a + (1.0 - a) * std::exp (-8.0 * (double) s / (double) N);
                f.render (r);
            }
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        auto* d = ir.getWritePointer (c);
        FloatSanitizers::sanitizeArray (d, N);

        for (int i = 0; i < N; ++i)
        {
            // Near 0.1 single-precision values lie about 7.5e-9 apart, so samples below half of
            // that become exactly 0 and leave no denormals in a long decay.
            volatile float shifted = d[i] + 0.1f; // keeps the rounding to single precision
            d[i] = shifted - 0.1f;
        }
    }

    return ir;
}

bool ConvolutionEffectBase::reloadImpulse()
{
    // Without multithreading nobody else frees the pairs the audio thread handed over.
    backgroundThread->releaseQueuedWhileStopped();

    auto* file = getImpulseAudioFile();
    const bool hasContent = file != nullptr && file->getBuffer().getNumChannels() > 0 && file->getBuffer().getNumSamples() > 0;

    if (! hasContent)
    {
        // The first wait shortens the locked phase. The audio thread may queue new jobs before the
        // lock is taken, so the second wait, under the lock, is the one that makes the resets
        // valid.
        waitForBackgroundThread();
        const ReadWriteSpinLock::ScopedWriteLock sl (swapLock);
        waitForBackgroundJobs();
        convolverLeft->reset();
        convolverRight->reset();
        impulseLength.store (0);
        return true;
    }

    const auto ir = shapeImpulse (*file);
    const size_t N = (size_t) ir.getNumSamples();
    const auto [head, tail] = getBlockSizes (blockSize, N);
    impulseLength.store (N);
    headSize.store (head);
    tailSize.store (tail);

    // The new pair is built and primed before it is attached to the background thread:
    // only the audio thread ever queues jobs for a convolver.
    MultithreadedConvolver::Ptr newConvolvers[2];
    juce::HeapBlock<float> silence (juce::jmin<size_t> (N, 2048), true);

    for (int c = 0; c < 2; ++c)
    {
        auto& conv = newConvolvers[c];
        conv = createConvolver();
        // Remembers the thread createConvolver chose, so that detaching for the build does not
        // lose it.
        auto* wanted = conv->getThread();
        conv->attachThread (nullptr);
        conv->init (head, tail, ir.getReadPointer (c), N);
        conv->clearState();
        conv->process (silence.get(), silence.get(), juce::jmin<size_t> (N, 2048));
        conv->attachThread (wanted);
    }

    waitForBackgroundThread();

    const ReadWriteSpinLock::ScopedWriteLock sl (swapLock);

    // A pair still fading out goes now (this is not the audio thread), once no tail job of
    // it runs.
    waitWhile ([this] { return (previousLeft != nullptr && previousLeft->isBusy()) || (previousRight != nullptr && previousRight->isBusy()); });
    // The replaced pair keeps sounding as the fading one, and position 0 restarts the fade.
    // Whatever pair was still fading loses these references here, off the audio thread.
    previousLeft = convolverLeft;
    previousRight = convolverRight;
    crossfadePosition = 0.0f;
    convolverLeft = newConvolvers[0];
    convolverRight = newConvolvers[1];

    // The convolvers' thread follows the current setting (it may have changed meanwhile).
    for (auto* c : { convolverLeft.get(), convolverRight.get() })
        c->attachThread (getThreadToAttach());

    return true;
}

//==============================================================================
void ConvolutionEffectBase::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    const ReadWriteSpinLock::ScopedTryReadLock sl (swapLock);

    if (! sl.ok() || wetBuffer.getNumSamples() < 1)
        return;

    // With buffers of 512, a block of 1200 samples runs as 512, 512 and 176.
    const int chunk = wetBuffer.getNumSamples();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        processChunk (channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr, n);
    }
}

void ConvolutionEffectBase::processChunk (float* left, float* right, int n) noexcept
{
    float* io[2] = { left, right };
    const int numChannels = right != nullptr ? 2 : 1;

    // A single NaN entering a convolver would stay in its history and spoil later blocks too.
    for (int c = 0; c < numChannels; ++c)
        FloatSanitizers::sanitizeArray (io[c], n);

    applyPendingGate();

    // With the gate fully closed no convolution runs, so the convolver history goes stale. That is
    // why opening the gate sets fadeInPending.
    if (! gateOn.load() && ! gateRampActive)
    {
        dryGain.apply (io, numChannels, n);
        return;
    }

    // Must come before the dry gain, which scales the same input buffers in place. Otherwise the
    // reverb would fall silent along with the dry signal.
    convolveInto (left, right, n);
    dryGain.apply (io, numChannels, n);

    if (gateRampActive)
        applyGateRamp (numChannels, n);

    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };

    if (predelayMs.load() != 0.0f)
    {
        predelayLeft->processBlock (wet[0], n);

        if (numChannels > 1)
            predelayRight->processBlock (wet[1], n);
    }

    wetGain.apply (wet, numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::addWithMultiply (io[c], wet[c], 0.5f, n);
}

void ConvolutionEffectBase::convolveInto (float* left, float* right, int n) noexcept
{
    float* input[2] = { left, right };
    MultithreadedConvolver* current[2] = { convolverLeft.get(), convolverRight.get() };
    MultithreadedConvolver* previous[2] = { previousLeft.get(), previousRight.get() };
    const int numChannels = right != nullptr ? 2 : 1;

    if (fadeInPending)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* w = wetBuffer.getWritePointer (c);
            // Drops the history from before the gate closed, so old reverb does not reappear. The
            // input then rises linearly over this piece (0, 0.25, 0.5, 0.75 for n = 4) to avoid a
            // hard onset.
            current[c]->clearStateWhenIdle();

            for (int i = 0; i < n; ++i)
                w[i] = input[c][i] * (float) i / (float) n;

            current[c]->process (w, w, (size_t) n);
        }

        fadeInPending = false;
        return;
    }

    if (previous[0] == nullptr && previousRight != nullptr)
        backgroundThread->releaseLater (previousRight); // left over from a full release queue

    if (previous[0] == nullptr || previous[1] == nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            current[c]->process (input[c], wetBuffer.getWritePointer (c), (size_t) n);

        return;
    }

    // The new pair is faded at its input, so its tail builds up gradually, while the old pair gets
    // the full input and is faded at its output. Halfway through, both factors are 0.25.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* w = wetBuffer.getWritePointer (c);
        auto* f = fadeBuffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const float g = juce::jlimit (0.0f, 1.0f, crossfadePosition + (float) i * crossfadeStep);
            w[i] = input[c][i] * g * g;
        }

        current[c]->process (w, w, (size_t) n);
        previous[c]->process (input[c], f, (size_t) n);
    }

    // The shared position advances here, once per frame, after both channels computed their input
    // ramps from the same starting value.
    for (int i = 0; i < n; ++i)
    {
        const float q = 1.0f - juce::jlimit (0.0f, 1.0f, crossfadePosition);

        for (int c = 0; c < numChannels; ++c)
            wetBuffer.getWritePointer (c)[i] += q * q * fadeBuffer.getReadPointer (c)[i];

        crossfadePosition += crossfadeStep;
    }

    // The old pair is released on the background thread; when its queue is full they
    // stay (silent) for another block.
    if (crossfadePosition >= 1.0f && backgroundThread->releaseLater (previousLeft))
        backgroundThread->releaseLater (previousRight);
}

void ConvolutionEffectBase::applyGateRamp (int numChannels, int n) noexcept
{
    // 2880 samples at 48 kHz. Halfway through, the factor is 0.25 when opening and 0.75 when
    // closing.
    const int length = juce::jmax (1, ((int) sampleRate * gateRampMs) / 1000);

    for (int i = 0; i < n; ++i)
    {
        const float f = juce::jlimit (0.0f, 1.0f, (float) gateRampCounter / (float) length);
        const float g = gateRampIn ? f * f : 1.0f - f * f;

        for (int c = 0; c < numChannels; ++c)
            wetBuffer.getWritePointer (c)[i] *= g;

        ++gateRampCounter;
    }

    // The counter may pass the length inside a piece; the clamp then holds the final gain. After a
    // closing ramp the next piece takes the dry-only path.
    if (gateRampCounter >= length)
        gateRampActive = false;
}

} // namespace quor
