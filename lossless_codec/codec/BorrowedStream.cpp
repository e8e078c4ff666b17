#include "lossless_codec/codec/BorrowedStream.h"

#include "tools/platform/SiblingFileWriter.h"

namespace vorc
{

juce::String finishBorrowedWrite (std::unique_ptr<juce::AudioFormatWriter> writer, juce::FileOutputStream& out)
{
    auto why = writer != nullptr && writer->flush() ? quor::SiblingFileWriter::finishStream (out) : juce::String();
    writer.reset();
    return why.isNotEmpty() ? why : quor::SiblingFileWriter::finishStream (out);
}

} // namespace vorc
