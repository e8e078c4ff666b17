#pragma once

#include <juce_core/juce_core.h>

namespace zstd
{

/** Compresses everything written to it into a zstd frame (no dictionary, no
    checksum) and hands the compressed bytes to a destination stream that it owns.

    Each write ends with a zstd flush, so after every write the destination holds
    a prefix of the frame that decodes to everything written so far; flush() ends
    the frame (a later write starts the next one). The destructor ends an open
    frame too, so data written without a final flush is not lost.

    Errors: a zstd failure in write or flush is thrown as a juce::String holding
    zstd's error name. The stream cannot seek: setPosition always returns false.

    Thread contract: one thread at a time; no lock.
*/
class ZstdOutputStream : public juce::OutputStream
{
public:
    /** Takes ownership of the destination. */
    explicit ZstdOutputStream (juce::OutputStream* destinationToOwn, int compressionLevel = 19);
    ~ZstdOutputStream() override;

    /** Ends the current frame and flushes the destination. */
    void flush() override;

    bool setPosition (juce::int64) override { return false; }

    /** The destination's position: it counts compressed bytes. */
    juce::int64 getPosition() override;

    /** Compresses the bytes and hands what zstd produced to the destination in one
        write; returns that write's result. */
    bool write (const void* data, size_t numBytes) override;

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (ZstdOutputStream)
};

} // namespace zstd
