#pragma once

// What the audio-waveform tests share: a file provider for absolute paths and a test tone
// made by sox.

#include "quor_test/ExternalProgram.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace quor::waveform_test
{

/** Reads absolute paths through JUCE's basic formats. */
struct FileProvider : public MultiChannelAudioBuffer::DataProvider
{
    FileProvider() { formatManager.registerBasicFormats(); }

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        return reference.isEmpty() ? nullptr : loadAbsoluteFile (juce::File (reference), reference);
    }

    juce::File parseFileReference (const juce::String& reference) override { return juce::File (reference); }
};

/** A one-second mono sine at 44.1 kHz made by sox; an invalid file when sox is missing. */
inline juce::File makeSoxFile (const juce::File& folder)
{
    const auto wav = folder.getChildFile ("tone.wav");

    if (test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.getFullPathName(), "synth", "1", "sine", "440" }) != 0)
        return {};

    return wav;
}

} // namespace quor::waveform_test
