// Decoding speed of the engine's lossless format against JUCE's FLAC reader on the same
// audio: 30 s of the bench signal as 16-bit stereo, each encoded into memory once, then
// read whole through the formats' readers into the same float buffer. The median of
// lossless time / FLAC time over paired rounds is printed, with both file sizes.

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
    return 0;
}
