// The framework's one audio-file reader: basic formats and the engine's lossless format.
#include "core/main_controller/PresetHandler.h"
#include "core/processors/PooledAudioFileDataProvider.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// Writes the samples as a 16-bit ".vorc" file at 44.1 kHz.
bool writeLosslessFile (const juce::File& f, const juce::AudioBuffer<float>& samples)
{
    vorc::QuorLosslessAudioFormat format;
    auto stream = f.createOutputStream();
    // The writer gets a raw pointer while the unique_ptr still owns the stream, so a failed
    // creation leaves the stream to be freed here.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 44100.0, (unsigned int) samples.getNumChannels(), 16, {}, 0));

    if (writer == nullptr)
        return false;

    // From here the writer owns the stream; without the release both would delete it.
    stream.release();
    // The writer is destroyed on return, which closes the stream before a caller opens the file
    // for reading.
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

// Writes the same sine in both formats and reads it back through the one entry point, then tries
// files that must give no reader.
TEST (PresetHandlerAudioReader, ReadsBasicFormatsAndLosslessFilesAndNothingElse)
{
    const auto folder = test::createUniqueTemporaryFolder ("audio_reader");
    const auto sine = test::fixtures::sine (2, 5000, 44100.0, 441.0, 0.5f);

    const auto wav = folder.getChildFile ("a.wav");
    ASSERT_TRUE (test::fixtures::writeAudioFile (wav, sine, 44100.0, 16));

    const auto lossless = folder.getChildFile ("a.vorc");
    ASSERT_TRUE (writeLosslessFile (lossless, sine));

    for (const auto& f : { wav, lossless })
    {
        auto reader = PresetHandler::createAudioReader (f);
        ASSERT_NE (reader, nullptr) << f.getFileName();
        EXPECT_EQ (reader->lengthInSamples, 5000);
        EXPECT_EQ ((int) reader->numChannels, 2);

        juce::AudioBuffer<float> back (2, 5000);
        reader->read (&back, 0, 5000, 0, true, true);
        // One step of 16-bit audio is 1/32768, about 0.00003, so the tolerance allows for rounding
        // only. The sine repeats every 100 samples (44100 / 441), which puts sample 1234 at 34
        // samples into a cycle; testing channel 1 shows that the second channel is filled too.
        EXPECT_NEAR (back.getSample (1, 1234), sine.getSample (1, 1234), 1.0f / 32768.0f) << f.getFileName();
    }

    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    EXPECT_EQ (PresetHandler::createAudioReader (text), nullptr);
    EXPECT_EQ (PresetHandler::createAudioReader (folder.getChildFile ("missing.wav")), nullptr);

    // Chunks that would hang JUCE's reader (or have it reserve 4 GB) give no reader; sample
    // data that is only cut short reads its missing samples as silence.
    for (const auto& row : test::hostileSoundFiles())
    {
        const auto hostile = folder.getChildFile ("hostile.wav");
        ASSERT_TRUE (hostile.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        // Compares two booleans, so a row fails both when a file with a walkReason gets a reader
        // and when one without it gets none.
        EXPECT_EQ (PresetHandler::createAudioReader (hostile) == nullptr, row.walkReason != nullptr) << row.name;
    }

    folder.deleteRecursively();
}
// Asks the display about paths first, then about drags, and last drops a file to see that it
// reaches the buffer.
TEST (PresetHandlerAudioReader, AudioFileEditorsTakeOneLosslessFileDropped)
{
    // Linked with the engine's providers, the editors know the lossless format.
    MultiChannelAudioBuffer::DataProvider::Ptr provider (new PooledAudioFileDataProvider (nullptr));

    const auto folder = test::createUniqueTemporaryFolder ("audio_drop");
    const auto sine = test::fixtures::sine (1, 4410, 44100.0, 441.0, 0.5f);
    const auto lossless = folder.getChildFile ("take.vorc");
    ASSERT_TRUE (writeLosslessFile (lossless, sine));
    const auto upper = folder.getChildFile ("TAKE.VORC");
    ASSERT_TRUE (lossless.copyFileTo (upper));
    const auto wav = folder.getChildFile ("b.wav");
    ASSERT_TRUE (test::fixtures::writeAudioFile (wav, sine, 44100.0, 16));

    EXPECT_TRUE (MultiChannelAudioBufferDisplay::canLoadFile (lossless.getFullPathName()));
    // The extension has to match whatever its case.
    EXPECT_TRUE (MultiChannelAudioBufferDisplay::canLoadFile (upper.getFullPathName()));

    MultiChannelAudioBufferDisplay d;
    EXPECT_TRUE (d.isInterestedInFileDrag ({ lossless.getFullPathName() }));
    // Both files are audio, so it is their number that rules this drag out.
    EXPECT_FALSE (d.isInterestedInFileDrag ({ lossless.getFullPathName(), wav.getFullPathName() }));

    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    buffer->setProvider (new AudioFileDataProvider());
    d.setAudioFile (buffer.get());
    // The drop goes through the provider set on the buffer above, so that has to be in place
    // first.
    d.filesDropped ({ wav.getFullPathName() }, 0, 0);
    // 4410 is the length of the sine written to the file, so the whole file was loaded.
    EXPECT_EQ (buffer->getTotalRange().getLength(), 4410);
    // The buffer is declared after the display and so goes out of scope first; the display lets go
    // of it here.
    d.setAudioFile (nullptr);
    folder.deleteRecursively();
}

} // namespace
} // namespace quor
