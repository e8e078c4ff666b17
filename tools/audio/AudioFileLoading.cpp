/*
 * Opens sound files through a chain of checks and reads them whole into memory. The stream's
 * chunks are walked first, then a JUCE format reader is made over it, then the header's claims are
 * weighed against the stream's length, and only then is a buffer allocated. The reader functions
 * report failure as null plus a reason in problem; loadAudioFileIntoBuffer at the end turns that
 * into a thrown string.
 */
#include "tools/audio/AudioFileLoading.h"

#include "tools/audio/AudioChunkCheck.h"
#include "tools/platform/RegularFile.h"

#include <cmath>

namespace quor
{

namespace audio_file_loading
{
namespace
{
bool isUncompressed (const juce::AudioFormatReader& reader)
{
    // Compares JUCE's format names; a reader with any other name gets the looser compressed bound.
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

/** The most samples (all channels) a file of that size can hold in the reader's format. */
juce::int64 getMostSamplesFor (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    // A negative length means the stream can't tell its size, so just the overall cap applies.
    if (fileBytes < 0)
        return maxTotalSamples;

    // 1,000 bytes at 16 bits hold at most 500 samples. The jmax keeps a depth below 8 bits from
    // dividing by zero.
    if (isUncompressed (reader))
        return fileBytes / juce::jmax (1, (int) reader.bitsPerSample / 8);

    // Compares by division so that the product can't overflow. The cap takes over above 16,384
    // bytes (2^28 / 16,384); a 100-byte file may claim 1,638,400 samples.
    return fileBytes > maxTotalSamples / maxCompressedSamplesPerByte ? maxTotalSamples : fileBytes * maxCompressedSamplesPerByte;
}
} // namespace

bool checkReader (const juce::AudioFormatReader& reader, juce::int64 fileBytes, juce::String& problem)
{
    const auto mostSamples = juce::jmin (maxTotalSamples, getMostSamplesFor (reader, fileBytes));

    // The channel count comes first because the length test divides by it. Dividing the bound,
    // rather than multiplying the claimed length by the channels, keeps a huge claim from
    // overflowing.
    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) maxChannels)
        problem = juce::String (reader.numChannels) + " channels";
    else if (reader.lengthInSamples < 0 || reader.lengthInSamples > mostSamples / (juce::int64) reader.numChannels)
        problem = juce::String (reader.lengthInSamples) + " samples per channel";
    else if (! std::isfinite (reader.sampleRate) || reader.sampleRate <= 0.0 || reader.sampleRate > 10000000.0)
        problem = "a sample rate of " + juce::String (reader.sampleRate);
    else if (reader.bitsPerSample > 64)
        problem = juce::String (reader.bitsPerSample) + " bits per sample";
    else
        return true;

    problem = "the header claims " + problem;
    return false;
}

std::unique_ptr<juce::AudioFormatReader> createWalkedReader (juce::AudioFormatManager& formats,
                                                             std::unique_ptr<juce::InputStream> stream,
                                                             juce::String& problem)
{
    if (stream == nullptr)
    {
        problem = "the file does not open";
        return nullptr;
    }

    // JUCE's WAV and AIFF readers loop for ever on a chunk list that runs past the end and
    // reserve what a metadata chunk claims: the chunks are walked before a reader sees them.
    AudioChunkCheck::Layout layout;

    // The check puts the stream back where it was, so the reader below starts at the same byte.
    if (const auto walk = AudioChunkCheck::check (*stream, layout); walk.failed())
    {
        problem = walk.getErrorMessage();
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        problem = "no audio format reads it";

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              std::unique_ptr<juce::InputStream> stream,
                                                              juce::String& problem)
{
    // Taken before the stream is moved away. A null stream counts as 0 here and is refused in
    // createWalkedReader.
    const auto fileBytes = stream != nullptr ? stream->getTotalLength() : 0;
    auto reader = createWalkedReader (formats, std::move (stream), problem);

    if (reader == nullptr || ! checkReader (*reader, fileBytes, problem))
        return nullptr;

    return reader;
}

juce::AudioBuffer<float> readWhole (juce::AudioFormatReader& reader)
{
    const auto numChannels = (int) reader.numChannels;
    // Fits an int because checkReader caps the length at 2^28, so the reader must have passed it;
    // createWalkedReader alone doesn't ensure that.
    const auto numSamples = (int) reader.lengthInSamples;
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A new AudioBuffer's memory is uninitialised, so whatever the read leaves unwritten is
    // silence.
    buffer.clear();

    if (numSamples > 0)
        reader.read (&buffer, 0, numSamples, 0, true, true);

    return buffer;
}
} // namespace audio_file_loading

juce::AudioBuffer<float> loadAudioFileIntoBuffer (const juce::File& file, double& speed)
{
    // A regular file only: a FIFO's open would wait for a writer, and a folder is no sound.
    auto refusal = RegularFile::Refusal::none;
    auto stream = RegularFile::open (file, refusal);

    if (refusal == RegularFile::Refusal::missing)
        throw juce::String ("File " + file.getFullPathName() + " does not exist");

    if (stream == nullptr)
        throw juce::String ("File " + file.getFileName() + " can not be opened: " + RegularFile::describe (refusal, 0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String problem;
    auto reader = audio_file_loading::createCheckedReader (formats, std::move (stream), problem);

    if (reader == nullptr)
        throw juce::String ("File " + file.getFileName() + " can not be opened: " + problem);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto buffer = audio_file_loading::readWhole (*reader);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

    // Times the read alone, not the opening: 10 seconds of audio read in 0.05 seconds gives 200. A
    // clock that shows no elapsed time gives 0 instead of a division by zero.
    speed = seconds > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate / seconds : 0.0;
    return buffer;
}

} // namespace quor
