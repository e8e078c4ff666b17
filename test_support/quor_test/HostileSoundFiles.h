#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace quor::test
{

/** Small WAV files whose chunks JUCE's readers take at their word, for tables over every
    reader of sound files from outside: each is a few KB, yet JUCE's WAV reader loops for ever
    on one, reserves 4 GB for another, hangs in its XML parser on a third, and a reader that
    reads a file whole reserves what the last one's header claims. */
struct HostileSoundFile
{
    const char* name;
    juce::MemoryBlock bytes;
    /** Part of the reason the chunk walk (AudioChunkCheck) refuses it with; null where the
        walk passes it (cut-short sample data), which only a whole-file reader refuses. */
    const char* walkReason;
    /** Part of the reason a whole-file reader (audio_file_loading::createCheckedReader)
        refuses it with. */
    const char* wholeReason;
};

std::vector<HostileSoundFile> hostileSoundFiles();

/** The rows' well-formed base: a stereo 16-bit WAV at 44.1 kHz of 1000 frames, left sample i
    being 16 i, right 16 (i + 1) (as 16-bit values). */
juce::MemoryBlock plainSoundFile();

/** The rows' frame count. */
constexpr int plainSoundFileFrames = 1000;

} // namespace quor::test
