#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** Plain test signals for the command-line tools and the tests: one definition, so a
    "sine" or "noise" means the same samples wherever it is asked for. */
namespace SignalGenerator
{
/** The most samples (per channel) a generated signal holds: an hour at 192 kHz. */
constexpr int maxSamples = 3600 * 192000;

/** The number of samples of a signal of the given length at the rate, at least 1. Fails with
    "<seconds> seconds at <rate> Hz are <n> samples, more than a generated signal holds
    (<maxSamples>: an hour at 192 kHz)" for a longer one, and leaves numSamples as it was. */
juce::Result countSamples (double seconds, double sampleRate, int& numSamples);

/** A sine of the given frequency and peak amplitude, the same on every channel. */
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude = 1.0f);

/** One sample of the given amplitude at position on every channel, silence elsewhere. */
juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position = 0, float amplitude = 1.0f);

/** Uniform white noise in [-amplitude, amplitude], each channel drawn in turn from
    one generator, so the result is repeatable for a seed. */
juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude = 1.0f, juce::int64 seed = 1);
} // namespace SignalGenerator

} // namespace quor
