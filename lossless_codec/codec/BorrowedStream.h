#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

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

/** Ends a format writer that writes into out through a BorrowedStream and gives the reason
    the file is not whole, for describeFailure (empty when it is): what the stream met
    (SiblingFileWriter::finishStream). A writer that can flush (WAV) puts its header in and
    goes back to the end first, so that the file's size is checked against every byte
    written, a disk that fills at the last ones included; its end then rewrites the header in
    place. A write the caller saw fail is the caller's to report. */
juce::String finishBorrowedWrite (std::unique_ptr<juce::AudioFormatWriter> writer, juce::FileOutputStream& out);

} // namespace vorc
