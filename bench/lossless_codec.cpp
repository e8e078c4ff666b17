// Decoding speed of the engine's lossless format against JUCE's FLAC reader on the same
// audio: 30 s of the bench signal as 16-bit stereo, each encoded into memory once, then
// read whole through the formats' readers into the same float buffer. The median of
// lossless time / FLAC time over paired rounds is printed, with both file sizes. Then the
// encoding speed: ten minutes of 16-bit stereo (the 30 s written twenty times) into a file,
// against FLAC at level 5.

#include "bench/BenchSignal.h"
#include "bench/PairedRatio.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"

#include <cstdio>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int seconds = 30;
constexpr int rounds = 15;

juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, 2, 16, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return bytes;
}

/** Writes the audio repeats times into a temporary file through the format's writer. */
struct FileEncode
{
    FileEncode (juce::AudioFormat& f, const juce::AudioBuffer<float>& a, int q) : format (f), audio (a), quality (q) {}

    void operator()()
    {
        file.getFile().deleteFile();
        auto* stream = file.getFile().createOutputStream().release();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, 2, 16, {}, quality));

        if (writer == nullptr)
        {
            delete stream;
            return;
        }

        for (int i = 0; i < repeats; ++i)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    static constexpr int repeats = 20;
    juce::AudioFormat& format;
    const juce::AudioBuffer<float>& audio;
    const int quality;
    juce::TemporaryFile file;
};

/** Reads the bytes whole through the format's reader (made outside the timed part). */
struct WholeRead
{
    WholeRead (juce::AudioFormat& format, const juce::MemoryBlock& bytes, int numSamples)
        : reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true)),
          buffer (2, numSamples)
    {
    }

    void operator()()
    {
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> buffer;
};
} // namespace

int main()
{
    const auto audio = quor::bench::makeBenchSignal ((int) sampleRate * seconds);
    juce::FlacAudioFormat flac;
    vorc::QuorLosslessAudioFormat lossless;

    const auto flacBytes = encode (flac, audio);
    const auto vorcBytes = encode (lossless, audio);

    WholeRead flacRead (flac, flacBytes, audio.getNumSamples());
    WholeRead vorcRead (lossless, vorcBytes, audio.getNumSamples());

    if (flacRead.reader == nullptr || vorcRead.reader == nullptr)
    {
        std::printf ("a reader could not be made\n");
        return 1;
    }

    const auto ratio = quor::bench::medianPairedRatio (rounds, flacRead, vorcRead);
    std::printf ("decode 30 s stereo 16-bit, lossless / JUCE FLAC reader: %.3f (target <= 1.5)\n", ratio);
    std::printf ("size lossless / FLAC (JUCE's default level): %.3f (%zu / %zu bytes)\n",
                 (double) vorcBytes.getSize() / (double) flacBytes.getSize(), vorcBytes.getSize(), flacBytes.getSize());

    // JUCE's FLAC writer takes the compression level as its quality option index.
    FileEncode flacEncode (flac, audio, 5), vorcEncode (lossless, audio, 0);
    const auto encodeRatio = quor::bench::medianPairedRatio (3, flacEncode, vorcEncode);
    std::printf ("encode 10 min stereo 16-bit to a file, lossless / FLAC level 5: %.3f (%lld / %lld bytes)\n", encodeRatio,
                 (long long) vorcEncode.file.getFile().getSize(), (long long) flacEncode.file.getFile().getSize());
    return 0;
}
