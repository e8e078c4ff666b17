/*
 * Encodes a buffer as WAV by letting JUCE's writer fill a memory stream over the caller's block.
 */
#include "WavEncoding.h"

namespace quor::wav_encoding
{

bool encode (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample, juce::MemoryBlock& bytes)
{
    bytes.reset();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                         bitsPerSample, {}, 0));
    // A refused writer has not taken the stream, so the unique_ptr still frees it here.
    if (writer == nullptr)
        return false;

    stream.release(); // owned by the writer now
    const auto written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // This also deletes the stream, which trims bytes to the length written, so it must precede
    // the return.
    writer.reset(); // completes the header
    return written;
}

} // namespace quor::wav_encoding
