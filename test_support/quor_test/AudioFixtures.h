#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace quor::test
{

/** Test signals, made on the fly so no audio file is stored in the repository. */
namespace fixtures
{
/** A sine of the given frequency and peak amplitude on every channel. */
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude = 1.0f);

/** A single sample of the given amplitude at position, silence elsewhere. */
juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position, float amplitude = 1.0f);

/** Uniform white noise in [-amplitude, amplitude], repeatable for a seed. */
juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude = 1.0f, juce::int64 seed = 1);

/** Writes a buffer as a 32-bit float WAV file (or another format by extension:
    .wav, .aiff, .flac). Returns false on failure. */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample = 32);

/** Reads a whole audio file; an empty buffer when it cannot be read. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRateOut = nullptr);
} // namespace fixtures

/** Simple measurements used to check DSP against numbers an outside tool would give. */
namespace measure
{
float peak (const juce::AudioBuffer<float>& buffer, int channel);
float rms (const juce::AudioBuffer<float>& buffer, int channel, int startSample = 0, int numSamples = -1);
/** Index of the sample with the largest magnitude on the channel. */
int peakPosition (const juce::AudioBuffer<float>& buffer, int channel);
/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);
inline double toDecibels (double gain) { return juce::Decibels::gainToDecibels (gain, -300.0); }
} // namespace measure

} // namespace quor::test
