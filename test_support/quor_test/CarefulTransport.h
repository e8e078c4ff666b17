#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <optional>

namespace quor::test
{

/** A host's transport at a constant tempo that counts whole samples from the project's start
    (quarter note 0, on a bar's start), as the play head of the blocks it sends. Its cycle lies on
    whole samples; a block that passes the cycle's end makes the next block start as far past the
    cycle's start as the block went past the end (a block that starts at or after the end plays
    on). A stopped transport stays where it is; the host's clock runs on. */
struct CarefulTransport : juce::AudioPlayHead
{
    double sampleRate = 48000.0, bpm = 120.0;
    int numerator = 4, denominator = 4;
    juce::int64 sample = 0; // where the next block starts
    juce::int64 cycleStart = 0, cycleEnd = 0;
    bool playing = true, looping = true, withLoopPoints = true;
    std::optional<juce::AudioPlayHead::LoopPoints> pointsSent; // sent in place of the cycle's, which then plays on
    juce::int64 samplesPlayed = 0; // since the first block, loops and all, for the host's clock
    static constexpr juce::uint64 hostTimeAtFirstBlock = 5'000'000'000;

    double quarters (juce::int64 s) const { return (double) s / (sampleRate * 60.0 / bpm); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto ppq = quarters (sample);
        const auto barLength = 4.0 * numerator / denominator;
        info.setTimeInSamples (sample);
        info.setTimeInSeconds ((double) sample / sampleRate);
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / barLength) * barLength);
        info.setIsPlaying (playing);
        info.setIsLooping (looping);

        if (pointsSent.has_value())
            info.setLoopPoints (*pointsSent);
        else if (withLoopPoints)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { quarters (cycleStart), quarters (cycleEnd) });

        info.setHostTimeNs (hostTimeAtFirstBlock + (juce::uint64) ((double) samplesPlayed / sampleRate * 1.0e9));
        return info;
    }

    void advance (int numSamples)
    {
        samplesPlayed += numSamples;

        if (! playing)
            return;

        const auto wraps = looping && withLoopPoints && ! pointsSent.has_value() && cycleEnd > cycleStart && sample < cycleEnd;
        sample += numSamples;

        if (wraps && sample >= cycleEnd)
            sample = cycleStart + (sample - cycleEnd) % (cycleEnd - cycleStart);
    }
};

} // namespace quor::test
