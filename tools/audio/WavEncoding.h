#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quor::wav_encoding
{

/** The audio as the bytes of a whole WAV file (header complete), made in memory so that a
    caller can hand them to a checked writer (SiblingFileWriter) in one go: a full disk then
    leaves no half file. False, with nothing promised in bytes, when JUCE's WAV writer refuses
    the settings (a bit depth it has no form for) or the audio.

    Thread contract: stateless, any thread but the audio thread (it allocates). */
bool encode (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample, juce::MemoryBlock& bytes);

} // namespace quor::wav_encoding
