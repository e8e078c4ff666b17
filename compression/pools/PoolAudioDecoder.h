#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quor
{

/** Decodes the audio files of a pool (files on disk and pool-data chunks, both from
    outside) without trusting their headers.

    JUCE's readers take a header's word for the length and reserve it, and its WAV and
    AIFF readers walk chunk claims that need not lie inside the file. So before a reader
    is made:

    - the format is chosen by the stream's signature ("RIFF"/"RF64" WAV, "FORM" AIFF,
      "fLaC" FLAC, "OggS" Ogg Vorbis; other registered formats are tried for anything
      else), never by letting every reader try its luck;
    - WAV and AIFF: the chunks must pass AudioChunkCheck, with all the sample data there;
    - FLAC: the stream must store its length (otherwise JUCE decodes the whole stream
      just to count it).

    Then the length the reader reports must be one its codec can produce from the bytes
    present: uncompressed PCM exactly (length x frame size <= the bytes after the start
    of the audio), FLAC at most 65535 samples per channel for each smallest possible
    frame (a header and a constant subframe per channel), Ogg Vorbis at most 4096 samples
    per channel for every two bytes (one byte of packet and one of lacing). Last, the
    decoded floats must fit the caller's budget: what its pool may still hold of its total.

    Thread contract: none needed; each call is independent.
*/
struct PoolAudioDecoder
{
    /** The most decoded audio (32-bit float samples, all channels) one pool holds over all
        its entries, and so the most one file may decode to: 256 MiB, about 12 minutes of
        stereo at 44.1 kHz. Pools hold short audio decoded whole (impulse responses, loops);
        long samples stream from disk instead. */
    static constexpr juce::int64 maxDecodedBytesPerPool = (juce::int64) 256 * 1024 * 1024;

    static constexpr unsigned int maxChannels = 64;

    /** Makes a reader for the stream after the checks above and decodes all of it into
        buffer, which is only changed on success. reader receives the reader (for its
        metadata) on success. A stream in no registered format is no failure: reader
        stays null and buffer unchanged. A refusal says why (and which limit). */
    static juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::AudioFormatManager& formats,
                                juce::int64 maxDecodedBytes, juce::AudioBuffer<float>& buffer,
                                std::unique_ptr<juce::AudioFormatReader>& reader);
};

} // namespace quor
