/*
 * Switches per sample between two states, chosen by repeatsLeft: at 0 the input passes and is
 * recorded while waitLeft counts down, above 0 the recorded segment replaces it. startGlitch
 * enters the second state, and the end of the last repeat schedules the next wait.
 */
#include "dsp_library/script_dsp/GlitchCreator.h"

namespace quor::ScriptingDsp
{

GlitchCreator::GlitchCreator() : ModuleWithNamedParameters ({ "EnableGlitches", "SlowParameter" })
{
}

void GlitchCreator::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& h : history)
        h.assign ((size_t) historyLength, 0.0f);

    writePosition = 0;
    repeatsLeft = 0;
    // Needs the new sampleRate, which turns the random seconds into samples.
    scheduleNextGlitch();
}

int GlitchCreator::randomSamples (double minSeconds, double maxSeconds) noexcept
{
    const auto factor = slow ? 4.0 : 1.0;
    const auto seconds = factor * (minSeconds + (maxSeconds - minSeconds) * random.nextDouble());
    // The upper limit keeps a segment inside the history. The lower one keeps its length above 0,
    // which the replay's equality test would never meet.
    return juce::jlimit (1, historyLength - 1, (int) (seconds * sampleRate));
}

void GlitchCreator::scheduleNextGlitch() noexcept
{
    waitLeft = randomSamples (0.1, 0.5);
}

void GlitchCreator::startGlitch() noexcept
{
    segmentLength = randomSamples (0.01, 0.04);
    // writePosition is the next slot to write, so the segment ends at the newest sample. The mask
    // wraps a negative start, as historyLength is a power of two: position 100 and length 441 give
    // -341, which becomes 32427.
    segmentStart = (writePosition - segmentLength) & (historyLength - 1);
    segmentPosition = 0;
    repeatsLeft = 2 + random.nextInt (4);
}

void GlitchCreator::processBlock (float** data, int numChannels, int numSamples)
{
    // The history is still empty before the first prepare and must not be indexed.
    if (sampleRate <= 0.0)
        return;

    const auto channels = juce::jmin (2, numChannels);
    constexpr int mask = historyLength - 1;
    sanitiseChannels (data, channels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        if (repeatsLeft > 0)
        {
            const auto read = (segmentStart + segmentPosition) & mask;

            for (int c = 0; c < channels; ++c)
                data[c][i] = history[c][(size_t) read];

            if (++segmentPosition == segmentLength)
            {
                segmentPosition = 0;

                if (--repeatsLeft == 0)
                    scheduleNextGlitch();
            }

            continue;
        }

        for (int c = 0; c < channels; ++c)
            history[c][(size_t) writePosition] = data[c][i];

        writePosition = (writePosition + 1) & mask;

        // The countdown stands still while glitches are disabled.
        if (enabled && --waitLeft <= 0)
            startGlitch();
    }
}

float GlitchCreator::getParameter (int index) const
{
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return slow ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void GlitchCreator::setParameter (int index, float newValue)
{
    switch (index)
    {
        case 0:
            enabled = newValue > 0.5f;

            if (! enabled)
                repeatsLeft = 0;

            break;
        case 1: slow = newValue > 0.5f; break;
        default: break;
    }
}

} // namespace quor::ScriptingDsp
