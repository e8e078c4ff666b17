/*
 * Measures peak and RMS levels block by block and leaves the audio untouched. processBlock gathers
 * raw values in a fresh BlockLevels, and update merges them into the held levels, which scripts
 * read through getParameter. The decay factors therefore act once per block, so how fast the
 * levels fall depends on the block size.
 */
#include "dsp_library/script_dsp/PeakMeter.h"

#include <cmath>

namespace quor::ScriptingDsp
{

PeakMeter::PeakMeter()
    : ModuleWithNamedParameters ({ "EnablePeak", "EnableRMS", "StereoMode", "PeakDecayFactor", "RMSDecayFactor",
                                   "PeakLevelLeft", "PeakLevelRight", "RMSLevelLeft", "RMSLevelRight" })
{
}

void PeakMeter::BlockLevels::add (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = samples[i];

        if (! std::isfinite (s))
            continue;

        peak = juce::jmax (peak, std::abs (s));
        sumOfSquares += (double) s * (double) s;
        ++numValues;
    }
}

float PeakMeter::BlockLevels::getRms() const noexcept
{
    // A block of only non-finite samples has no values and reads as 0 instead of dividing by zero.
    return numValues > 0 ? (float) std::sqrt (sumOfSquares / (double) numValues) : 0.0f;
}

void PeakMeter::processBlock (float** data, int numChannels, int numSamples)
{
    // An empty block leaves the levels as they are, without decay.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (stereo && numChannels > 1)
    {
        for (int c = 0; c < 2; ++c)
        {
            BlockLevels block;
            block.add (data[c], numSamples);
            update (c, block);
        }

        return;
    }

    // Both channels are pooled into one measurement: a left channel of all 1 and a right of all 0
    // give a peak of 1 and an RMS of about 0.707, shown on both sides.
    BlockLevels block;

    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        block.add (data[c], numSamples);

    update (0, block);
    peakLevels[1] = peakLevels[0];
    rmsLevels[1] = rmsLevels[0];
}

void PeakMeter::update (int channel, const BlockLevels& block) noexcept
{
    // The peak rises at once and falls by the factor: with 0.9, a held 1.0 and a block peak of 0.5
    // the level becomes 0.9, then 0.81. Disabling clears it at the next block.
    peakLevels[channel] = peakEnabled ? juce::jmax (block.peak, peakLevels[channel] * peakDecay) : 0.0f;
    // A weighted average of old level and block: a factor of 0 follows each block directly, 1
    // freezes the level.
    rmsLevels[channel] = rmsEnabled ? rmsDecay * rmsLevels[channel] + (1.0f - rmsDecay) * block.getRms() : 0.0f;
}

float PeakMeter::getParameter (int index) const
{
    switch (index)
    {
        case EnablePeak:      return peakEnabled ? 1.0f : 0.0f;
        case EnableRMS:       return rmsEnabled ? 1.0f : 0.0f;
        case StereoMode:      return stereo ? 1.0f : 0.0f;
        case PeakDecayFactor: return peakDecay;
        case RMSDecayFactor:  return rmsDecay;
        case PeakLevelLeft:   return peakLevels[0];
        case PeakLevelRight:  return peakLevels[1];
        case RMSLevelLeft:    return rmsLevels[0];
        case RMSLevelRight:   return rmsLevels[1];
        default:              return 0.0f;
    }
}

void PeakMeter::setParameter (int index, float newValue)
{
    switch (index)
    {
        case EnablePeak:      peakEnabled = newValue > 0.5f; break;
        case EnableRMS:       rmsEnabled = newValue > 0.5f; break;
        case StereoMode:      stereo = newValue > 0.5f; break;
        case PeakDecayFactor: peakDecay = juce::jlimit (0.0f, 1.0f, newValue); break;
        case RMSDecayFactor:  rmsDecay = juce::jlimit (0.0f, 1.0f, newValue); break;
        default:              break; // the levels are measurements
    }
}

} // namespace quor::ScriptingDsp
