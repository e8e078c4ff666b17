#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Walks the chunk list of a WAV (RIFF, RF64) or AIFF (FORM) file the way JUCE's readers walk
    it, before any of them sees the bytes: those readers take every chunk header at its word
    (a chunk list running past the end loops for ever, a metadata chunk is reserved at the size
    it claims, the "axml" and "iXML" chunks go to JUCE's XML parser, which hangs on processing
    instructions, and the AIFF reader's "cate" tag walk reads past its chunk). Every reader of
    sound files from outside passes this check first: the pools' audio decoder, the sampler's
    metadata and streaming readers, and audio_file_loading::createCheckedReader (behind the
    audio files that scripts, complex data, the host's render and orvo-run load).

    A sound file passes when:
    - every chunk lies inside the bytes present, except the sample data ("data", "SSND"),
      which a truncated file cuts short: it ends the walk and the layout tells;
    - every chunk id is four printable ASCII characters;
    - there are at most maxChunks chunks;
    - an AIFF marker ("MARK") or comment ("COMT") count fits its chunk, a sound chunk's
      ("SSND") offset lies inside the file, and a category chunk ("cate") is at most
      maxCategoryChunkBytes long with every tag JUCE's reader looks at inside it;
    - an "axml" or "iXML" chunk passes BoundedXmlReader;
    - a WAV format ("fmt ") chunk is 16 bytes at least and, for integer or floating-point
      samples, claims a sample size JUCE's reader reads (8, 16, 24 or 32 bits; 32 for
      floating point): it reads any other as other samples; an AIFF common ("COMM") chunk
      likewise (18 bytes at least, samples of 8, 16, 24 or 32 bits).
    Other containers pass unchanged (their readers bound themselves); the layout then says
    Container::none.

    Thread contract: none needed; each call is independent.
*/
struct AudioChunkCheck
{
    enum class Container { none, wav, aiff };

    /** What the walk found, in bytes from the stream's position at the call. */
    struct Layout
    {
        Container container = Container::none;
        juce::int64 totalBytes = 0;
        juce::int64 audioStart = 0;        ///< where the sample frames begin (0: no sample data found)
        juce::int64 audioBytesClaimed = 0; ///< the sample data chunk's size as its header claims it
        juce::int64 audioBytesPresent = 0; ///< how much of it the file holds
        juce::String audioChunkId;         ///< "data" or "SSND" once found

        bool isAudioCutShort() const noexcept { return audioBytesPresent < audioBytesClaimed; }
    };

    static constexpr int maxChunks = 4096;
    static constexpr juce::int64 maxXmlChunkBytes = 1024 * 1024;

    /** JUCE keeps each category tag with the whole rest of its chunk: larger chunks would cost
        the square of their size. Real ones hold a few tags of 50 bytes. */
    static constexpr juce::int64 maxCategoryChunkBytes = 4096;

    /** Walks the chunks from the stream's position (restored afterwards). A refusal names
        the chunk and the reason, e.g. "its "LIST" chunk claims 8000 bytes, but only 40 follow". */
    static juce::Result check (juce::InputStream& input, Layout& layout);

    /** "its "data" chunk claims N bytes, but only M follow": the words of a chunk that does
        not fit, for callers that refuse cut-short sample data. */
    static juce::String describeTooLong (const juce::String& chunkId, juce::int64 claimed, juce::int64 present);
};

} // namespace quor
