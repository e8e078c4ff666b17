#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quor
{

/** Audio files read whole into float buffers, with the bounds that outside files need: a
    reader whose header lies about its channel count, length, rate or bit depth is refused
    before anything is allocated for it, so a 44-byte file that claims two billion samples
    costs nothing, and a WAV or AIFF file's chunks are walked (AudioChunkCheck) before JUCE's
    reader sees them. Truncated files read their missing samples as zeros (JUCE's readers do).

    Threads: plain functions; each call uses its own reader.
*/
namespace audio_file_loading
{
static constexpr int maxChannels = 64;

/** At most this many samples over all channels (1 GiB of floats). */
static constexpr juce::int64 maxTotalSamples = (juce::int64) 1 << 28;

/** Samples per byte of file that a compressed format can hold at most (FLAC's constant
    frames of silence come to about 9,400); uncompressed formats hold at most one sample per
    byte of sample width. A header claiming more lies about its length. */
static constexpr juce::int64 maxCompressedSamplesPerByte = 16384;

/** Whether the reader's header is one the engine can read whole from a file of that many
    bytes; the reason otherwise. */
bool checkReader (const juce::AudioFormatReader& reader, juce::int64 fileBytes, juce::String& problem);

/** A reader over the stream from the first of the manager's formats that accepts it, once
    the stream's chunks pass AudioChunkCheck (JUCE's WAV and AIFF readers hang on a chunk list
    that runs past the end and reserve what a metadata chunk claims); null (and the reason)
    otherwise. Owns the stream either way. For readers that read a file in parts (streaming
    samples, monolith sources); a file read whole takes createCheckedReader. */
std::unique_ptr<juce::AudioFormatReader> createWalkedReader (juce::AudioFormatManager& formats,
                                                             std::unique_ptr<juce::InputStream> stream,
                                                             juce::String& problem);

/** createWalkedReader, with a header that passes checkReader too; null (and the reason)
    otherwise. Owns the stream either way. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              std::unique_ptr<juce::InputStream> stream,
                                                              juce::String& problem);

/** Every channel and sample of the reader into a new buffer. */
juce::AudioBuffer<float> readWhole (juce::AudioFormatReader& reader);
} // namespace audio_file_loading

/** The whole file as floats through JUCE's basic formats. Throws "File " + full path +
    " does not exist" for a path where nothing is, and "File " + file name + " can not be
    opened: " + the reason for anything else it refuses: what is no regular file (a folder, a
    FIFO), a file that no format reads, or one whose header fails the bounds. speed receives
    seconds of audio per second of reading. */
juce::AudioBuffer<float> loadAudioFileIntoBuffer (const juce::File& file, double& speed);

} // namespace quor
