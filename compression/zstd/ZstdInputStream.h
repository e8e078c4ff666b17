#pragma once

#include "compression/zstd/ZCommon.h"

namespace zstd
{

/** Reads plain bytes by decompressing zstd frames (no dictionary) read from a
    source stream that it owns. Several frames one after another read as one
    stream of bytes.

    read() hands out only bytes that zstd produced, keeping what the caller did
    not take for the next call, and returns 0 at the end of the data. A zstd
    failure (damaged input) and a source that ends inside a frame are thrown as
    a juce::String holding zstd's error name.

    The plain length is unknown in advance, so getTotalLength returns -1 and
    getPosition counts the plain bytes handed out; the stream cannot seek.

    The owner names the most plain bytes the stream may produce: a read that would
    go past them throws Errors::streamBeyondLimit instead (run-length blocks expand
    32768:1, so a small source could otherwise feed a reader gigabytes).

    Thread contract: one thread at a time; no lock.
*/
class ZstdInputStream : public juce::InputStream
{
public:
    /** Takes ownership of the source; hands out at most maxPlainBytes. */
    explicit ZstdInputStream (juce::InputStream* sourceToOwn, juce::int64 maxPlainBytes = (juce::int64) defaultExpansionLimit);
    ~ZstdInputStream() override;

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

private:
    bool decodeMore();

    struct State;
    std::unique_ptr<State> state;
    juce::int64 position = 0;
    const juce::int64 maxPlainBytes;

    JUCE_DECLARE_NON_COPYABLE (ZstdInputStream)
};

} // namespace zstd
