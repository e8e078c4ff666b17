/*
 * Delays each channel through its own line, with the delay and fade times kept here so that newly
 * built lines can take them over. One spin lock guards the list of lines: preparation, reset and
 * parameter changes wait for it, while processing only tries it and lets the block through
 * undelayed when it is taken.
 */
#include "nodeflow/nodes/core/FixDelay.h"

namespace nodeflow::core
{

void fix_delay::prepare (PlaybackSpecs specs)
{
    const auto numChannels = juce::jmax (0, specs.numChannels);

    if ((int) lines.size() != numChannels)
    {
        // Built before the lock is taken, so allocation never makes process skip a block; only the
        // swap needs the lock.
        std::vector<std::unique_ptr<Line>> newLines;

        for (int c = 0; c < numChannels; ++c)
        {
            newLines.push_back (std::make_unique<Line>());
            newLines.back()->setFadeTimeSamples (fadeTime);
        }

        {
            const juce::SpinLock::ScopedLockType sl (linesLock);
            lines.swap (newLines);
        }
        // The old lines go here, on the preparing thread.
    }

    const juce::SpinLock::ScopedLockType sl (linesLock);

    // The delay is put in place without a cross-fade and the ring silenced: a fade here
    // would blend in the undelayed input for the first FadeTime samples.
    for (auto& l : lines)
    {
        // With an unusable rate the line is not prepared again, but still gets its delay and is
        // cleared.
        if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
            l->prepareToPlay (specs.sampleRate);

        l->setFadeTimeSamples (0);
        applyDelay (*l);
        l->setFadeTimeSamples (fadeTime);
        l->clear();
    }
}

void fix_delay::reset()
{
    const juce::SpinLock::ScopedLockType sl (linesLock);

    for (auto& l : lines)
        l->clear();
}

void fix_delay::process (ProcessBlockData& d) noexcept
{
    const juce::SpinLock::ScopedTryLockType sl (linesLock);

    if (! sl.isLocked())
        return;

    const auto n = juce::jmin ((size_t) juce::jmax (0, d.numChannels), lines.size());

    for (size_t c = 0; c < n; ++c)
        lines[c]->processBlock (d.data[c], d.numSamples);
}

void fix_delay::createParameters (ParameterDataList& list)
{
    addNodeParameter<&fix_delay::setDelayTime> (list, *this, "DelayTime", 0.0, 1000.0, 100.0, 0.1).setSkewForCentre (100.0);
    addNodeParameter<&fix_delay::setFadeTime> (list, *this, "FadeTime", 0.0, 1024.0, 512.0, 1.0);
}

// Both callers hold linesLock, which is not taken again here.
void fix_delay::applyDelay (Line& l) const
{
    l.setDelayTimeSeconds (delayTime);
}

void fix_delay::setDelayTime (double ms)
{
    if (! isUsableParameterValue (ms))
        return;

    // Stored in seconds, so 100 ms becomes 0.1; prepare applies the stored value to its lines
    // again.
    delayTime = juce::jmax (0.0, ms) * 0.001;

    const juce::SpinLock::ScopedLockType sl (linesLock);

    for (auto& l : lines)
        applyDelay (*l);
}

void fix_delay::setFadeTime (double samples)
{
    if (! isUsableParameterValue (samples))
        return;

    // The cast drops the fraction, so 512.9 gives 512, before the limit to the line's maximum.
    fadeTime = juce::jlimit (0, Line::maxDelay, (int) samples);

    const juce::SpinLock::ScopedLockType sl (linesLock);

    for (auto& l : lines)
        l->setFadeTimeSamples (fadeTime);
}

} // namespace nodeflow::core
