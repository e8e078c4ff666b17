/*
 * Mixes one preview sound into the audio output and passes each sound between the control side and
 * the audio thread without a lock. start publishes a Playback through incoming, process moves it
 * to active and puts the previous one into retired, and the control side deletes it from there. A
 * stop request is a flag that process reads once a block; the end comes back as the ended flag and
 * a notifier trigger, and takeEnd reports it once. latest only points at an object that one of
 * those slots owns, so nothing is deleted through it.
 */
#include "PreviewVoice.h"

#include <cmath>

namespace quor
{

PreviewVoice::PreviewVoice (std::function<void()> handleEnd)
    : notifier (std::move (handleEnd))
{
}

PreviewVoice::~PreviewVoice()
{
    // The audio has stopped by now: every object is one of these three, each once.
    auto* a = active;
    auto* i = incoming.exchange (nullptr);
    auto* r = retired.exchange (nullptr);

    delete a;

    if (i != a)
        delete i;

    if (r != a && r != i)
        delete r;
}

void PreviewVoice::start (juce::AudioSampleBuffer&& b, double rateRatio, EndCallback onEnd)
{
    // Emptying the slot first lets the audio thread retire the playing sound and take this one in
    // its next block.
    collectRetired();

    auto p = std::make_unique<Playback>();
    p->buffer = std::move (b);
    // A ratio of zero would never reach the end, a negative one would index before the buffer, and
    // NaN or infinity gives no usable index, so all of these play at 1.0.
    p->rateRatio = std::isfinite (rateRatio) && rateRatio > 0.0 ? rateRatio : 1.0;
    p->onEnd = std::move (onEnd);
    latest = p.get();

    // A preview published before and never taken by the audio thread is ours to delete.
    delete incoming.exchange (p.release());
}

bool PreviewVoice::requestFadeOut()
{
    if (latest == nullptr || latest->endDelivered)
        return false;

    if (latest->ended.load() || latest->fadeOut.load())
        return false;

    latest->fadeOut.store (true);
    return true;
}

bool PreviewVoice::markEndDelivered()
{
    if (latest == nullptr || latest->endDelivered)
        return false;

    // The Playback itself stays, so its buffer and callback can still be read after the end was
    // told.
    latest->endDelivered = true;
    return true;
}

double PreviewVoice::getPosition() const noexcept
{
    if (latest == nullptr || latest->endDelivered)
        return -1.0;

    return latest->position.load();
}

const juce::AudioSampleBuffer& PreviewVoice::getLatestBuffer() const noexcept
{
    return latest != nullptr ? latest->buffer : emptyBuffer;
}

void PreviewVoice::collectRetired()
{
    delete retired.exchange (nullptr);
}

bool PreviewVoice::takeEnd()
{
    collectRetired();

    // The notifier also fires for a retirement, when latest may be a newer sound that is still
    // playing; its ended flag is false then.
    if (latest == nullptr || ! latest->ended.load())
        return false;

    return markEndDelivered();
}

void PreviewVoice::process (juce::AudioBuffer<float>& output) noexcept
{
    if (incoming.load() != nullptr)
    {
        // One retirement slot: while the control side has not emptied it, the new preview
        // waits a block (the notifier makes the control side empty it).
        if (retired.load() == nullptr)
        {
            if (auto* next = incoming.exchange (nullptr))
            {
                if (active != nullptr)
                {
                    // The slot was seen empty and only this thread fills it, so no pointer waiting
                    // for deletion is overwritten.
                    retired.store (active);
                    notifier.triggerAsyncUpdate();
                }

                active = next;
            }
        }
        else
        {
            notifier.triggerAsyncUpdate();
        }
    }

    auto* p = active;

    // An ended sound stays active but silent until a newer one replaces it, which keeps latest
    // valid.
    if (p == nullptr || p->ended.load())
        return;

    const int length = p->buffer.getNumSamples();
    const int numSource = p->buffer.getNumChannels();
    const int numSamples = output.getNumSamples();
    const double ratio = p->rateRatio;
    const bool fading = p->fadeOut.load();
    const float fadeStep = 1.0f / (float) fadeOutSamples;

    double endPosition = p->readPosition;
    float endGain = p->fadeGain;
    bool finished = length <= 0 || numSource <= 0;

    if (! finished)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            if (numSource > 1 && c >= numSource)
                break;

            const int sourceChannel = numSource == 1 ? 0 : c;
            const float* source = p->buffer.hasBeenCleared() ? nullptr : p->buffer.getReadPointer (sourceChannel);
            float* destination = output.getWritePointer (c);

            // Each channel starts from the same stored position and gain and takes the same steps,
            // so the last channel's results stand for all of them.
            double pos = p->readPosition;
            float gain = p->fadeGain;
            bool reachedEnd = false;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = (int) pos;

                if (index >= length)
                {
                    reachedEnd = true;
                    break;
                }

                if (source != nullptr)
                {
                    // Linear interpolation: position 2.25 gives index 2 and fraction 0.25, a
                    // quarter of the way from sample 2 to sample 3. The last sample has no right
                    // neighbour and is held.
                    const auto fraction = (float) (pos - index);
                    const auto a = source[index];
                    const auto b = index + 1 < length ? source[index + 1] : a;
                    destination[i] += gain * (a + fraction * (b - a));
                }

                pos += ratio;

                if (fading)
                {
                    // The gain falls by 1/512 per output sample, so a fade takes 512 of them
                    // whatever the ratio, over several blocks if needed.
                    gain -= fadeStep;

                    if (gain <= 0.0f)
                    {
                        reachedEnd = true;
                        break;
                    }
                }
            }

            endPosition = pos;
            endGain = gain;
            // A source that runs out exactly at the block's end finishes here: 512 samples at
            // ratio 1.0 in a block of 512 do not wait for another block.
            finished = reachedEnd || (int) pos >= length;
        }

        // A preview with no channel to play into still advances.
        if (output.getNumChannels() == 0)
        {
            endPosition = p->readPosition + ratio * numSamples;
            finished = (int) endPosition >= length;
        }
    }

    p->readPosition = endPosition;
    p->fadeGain = endGain;

    if (finished)
    {
        // Written before the flag, so whoever sees ended as true also reads -1.
        p->position.store (-1.0);
        p->ended.store (true);
        notifier.triggerAsyncUpdate();
    }
    else
    {
        p->position.store (endPosition);
    }
}

} // namespace quor
