#pragma once

#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace quor::test
{

/** A one-second mono 220 Hz tone at 44100 Hz written by sox into a temporary folder, which
    goes with the object; `made` is false when sox is missing or failed (the test skips). */
struct ToneFile
{
    explicit ToneFile (const juce::String& folderPrefix)
        : folder (createUniqueTemporaryFolder (folderPrefix)), wav (folder.getChildFile ("tone.wav")),
          made (runProgram ({ "sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.getFullPathName(), "synth", "1", "sine", "220" }) == 0)
    {
    }

    ~ToneFile() { folder.deleteRecursively(); }

    const juce::File folder, wav;
    const bool made;
};

/** Loads audio-file references that are absolute paths. */
struct AbsoluteFileProvider : public MultiChannelAudioBuffer::DataProvider
{
    AbsoluteFileProvider() { formatManager.registerBasicFormats(); }
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& r) override { return r.isEmpty() ? nullptr : loadAbsoluteFile (juce::File (r), r); }
    juce::File parseFileReference (const juce::String& r) override { return juce::File (r); }
};

} // namespace quor::test
