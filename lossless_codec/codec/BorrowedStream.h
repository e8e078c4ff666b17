#pragma once

#include <juce_core/juce_core.h>

namespace vorc
{

/** Hands every write on to a stream it does not own: a format writer deletes its stream, and
    the stream behind this one stays with its owner, who can still read its status once the
    writer has written its last bytes and is gone.

    Thread contract: as the stream it hands on to (one writing thread). */
class BorrowedStream : public juce::OutputStream
{
public:
    explicit BorrowedStream (juce::OutputStream& s) : stream (s) {}

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 newPosition) override { return stream.setPosition (newPosition); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

private:
    juce::OutputStream& stream;
};

} // namespace vorc
