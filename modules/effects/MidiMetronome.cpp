/*
 * Mixes a short decaying sine into the buffer on each quarter note, taken from a followed player
 * clock or, without one, from the host transport. For each block applyEffect picks the beat
 * source, clickBeats finds the beats that fall inside the block, and renderClick adds the sound up
 * to each new beat and finally up to the block's end. The position returned by one step is where
 * the next starts, so no sample gets the click twice. clickPosition carries a sounding click over
 * block boundaries, and lastBeat stops a beat near a boundary from clicking again.
 */
#include "modules/effects/MidiMetronome.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/MidiSequencePlayer.h"

#include <cmath>

namespace quor
{

MidiMetronome::MidiMetronome (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id)
{
    for (auto* name : { "Enabled", "Volume" })
        parameterNames.add (name);

    attachModulationChains();
    updateParameterSlots();
}

float MidiMetronome::getAttribute (int index) const
{
    switch (index)
    {
        case Enabled: return enabled.load() ? 1.0f : 0.0f;
        case Volume:  return volumeDb.get();
        default:      return 0.0f;
    }
}

float MidiMetronome::getDefaultValue (int index) const
{
    return index == Enabled ? 1.0f : (index == Volume ? -6.0f : 0.0f);
}

void MidiMetronome::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    switch (index)
    {
        case Enabled: enabled.store (value > 0.5f); break;
        case Volume:  volumeDb.set (juce::jlimit (-100.0f, 0.0f, value)); break;
        default:      break;
    }
}

void MidiMetronome::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // At least one sample, because renderClick divides by clickLength. At 48000 Hz the 0.01 s make
    // 480 samples; a rate of 0 keeps the previous length.
    if (sampleRate > 0.0)
        clickLength = juce::jmax (1, juce::roundToInt (clickSeconds * sampleRate));

    clickPosition = -1;
    lastBeat = noBeat;
}

void MidiMetronome::renderClick (juce::AudioBuffer<float>& buffer, int start, int end, float gain) noexcept
{
    const double sr = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double w = juce::MathConstants<double>::twoPi * clickFrequency / sr;

    for (int i = start; i < end && clickPosition >= 0; ++i)
    {
        // t runs from 0 to just below 1, so the squared envelope falls from 1 towards 0: at sample
        // 220 of 441, t is about 0.5 and the envelope about 0.25.
        const double t = (double) clickPosition / (double) clickLength;
        const float s = gain * (float) ((1.0 - t) * (1.0 - t) * std::sin (w * clickPosition));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer (c)[i] += s;

        if (++clickPosition >= clickLength)
            clickPosition = -1;
    }
}

int MidiMetronome::clickBeats (juce::AudioBuffer<float>& buffer, int startSample, int from, int to, double quarter,
                              double quartersPerSample, float gain, int pos) noexcept
{
    if (quartersPerSample <= 0.0 || ! std::isfinite (quarter) || to <= from)
        return pos;

    // A position a hair before a beat (a host's rounding) counts as on it.
    for (auto beat = (int64_t) std::ceil (quarter - 1.0e-9);; ++beat)
    {
        // Rounds up to the first sample at or after the beat. At 120 BPM and 48000 Hz one sample
        // is 1/24000 quarter, so from position 3.9 beat 4 lies 2400 samples ahead. The small
        // subtraction keeps a result such as 2400.0000001 from becoming 2401.
        const int offset = from + juce::jmax (0, (int) std::ceil (((double) beat - quarter) / quartersPerSample - 1.0e-6));

        if (offset >= to)
            break;

        // Rounding can bring the previous block's beat up again at the start of this one; it is
        // skipped, but later beats in the range are still examined.
        if (beat == lastBeat)
            continue;

        // The old click is rendered only up to the new beat and then restarted from 0, so clicks
        // closer together than clickLength cut each other off instead of overlapping.
        renderClick (buffer, pos, startSample + offset, gain);
        pos = startSample + offset;
        clickPosition = 0;
        lastBeat = beat;
    }

    return pos;
}

int MidiMetronome::followPlayer (PlayerClock& clock, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                 float gain) noexcept
{
    PlayerClock::Block block;
    int pos = startSample;

    // pos is still startSample here, so the caller's last renderClick covers the whole block and a
    // click already sounding runs out.
    if (! enabled.load() || ! clock.read (block) || block.samplesPerTick <= 0.0)
    {
        lastBeat = noBeat;
        return pos;
    }

    const double quartersPerSample = 1.0 / (block.samplesPerTick * (double) QuorMidiSequence::ticksPerQuarter);

    for (int i = 0; i < block.numSegments; ++i)
    {
        const auto& segment = block.segments[(size_t) i];
        const int from = juce::jlimit (0, numSamples, segment.offset);
        // A segment ends where the next begins, and the last one at the block's end. With `from`
        // as the lower limit, `to` cannot fall before it; an empty range makes clickBeats return
        // at once.
        const int to = i + 1 < block.numSegments ? juce::jlimit (from, numSamples, block.segments[(size_t) i + 1].offset)
                                                 : numSamples;

        // Only the piece that goes on from the last block continues its beats; a start, a
        // seek or a wrap inside the block clicks on a beat it lands on even if it clicked it.
        if (! segment.continues)
            lastBeat = noBeat;

        if (segment.playing)
            pos = clickBeats (buffer, startSample, from, to, segment.tick / (double) QuorMidiSequence::ticksPerQuarter,
                              quartersPerSample, gain, pos);
    }

    if (block.numSegments == 0)
        lastBeat = noBeat;

    return pos;
}

void MidiMetronome::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    const float gain = effect_math::decibelsToGain (volumeDb.get());
    int pos = startSample;
    auto* mc = getMainController();
    const double sr = getSampleRate();

    // An attached clock takes precedence even while its player is stopped; the transport is used
    // only without a clock or once it is detached.
    if (auto* clock = followedClock.get(); clock != nullptr && ! clock->isDetached())
    {
        pos = followPlayer (*clock, buffer, startSample, numSamples, gain);
    }
    else if (enabled.load() && mc != nullptr && mc->isHostPlaying() && sr > 0.0 && mc->getBpm() > 0.0)
    {
        pos = clickBeats (buffer, startSample, 0, numSamples, mc->getLastPpqPosition(), mc->getBpm() / (60.0 * sr), gain, pos);
    }
    else
    {
        lastBeat = noBeat;
    }

    renderClick (buffer, pos, startSample + numSamples, gain);
}

void MidiMetronome::connectToPlayer (MidiSequencePlayer* player)
{
    PlayerClock::Ptr next = player != nullptr ? player->getPlayerClock() : nullptr;

    {
        auto* mc = getMainController();
        const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock, mc != nullptr);
        std::swap (followedClock, next);
        // Beat numbers of the old and new source are unrelated, so a match between them must not
        // suppress a click. The reset shares the lock with the swap, so no block sees one without
        // the other.
        lastBeat = noBeat;
    }

    connectedPlayer = player;
    // `next` now holds the clock followed before; it is released here, off the audio thread.
}

MidiSequencePlayer* MidiMetronome::getConnectedPlayer() const
{
    // The weak reference turns null once the player is deleted, and the cast then yields null as
    // well.
    return dynamic_cast<MidiSequencePlayer*> (connectedPlayer.get());
}

} // namespace quor
