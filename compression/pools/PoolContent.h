#pragma once

#include "compression/pools/PoolBase.h"
#include "compression/pools/SharedFileReference.h"

namespace quor
{

/** What differs between the five kinds of pool content: the size measure shown
    in the pool tables and statistics, the decoding of a stream into content and
    additional data, and the encoding into pool data. One overload per kind. */
namespace pool_content
{
struct DecodeContext
{
    const PoolBase::DataProvider::Compressor& compressor;
    juce::AudioFormatManager& formats;
    juce::int64 hashCode;
    bool embedded;                 // the stream is an item of pool data rather than a file
    juce::int64 maxDecodedBytes;   // audio: what is left of the pool's total
};

/** Sample-map files from a project folder go through BoundedXmlReader with these limits:
    a map has a "sample" element of some twenty attributes per sample, three levels deep. */
constexpr juce::int64 maxSampleMapFileBytes = 16 * 1024 * 1024;
constexpr int maxSampleMapElements = 250000;
constexpr int maxSampleMapDepth = 64;
constexpr int maxSampleMapAttributes = 512;

juce::int64 sizeMeasure (const juce::AudioBuffer<float>& buffer);
juce::int64 sizeMeasure (const juce::Image& image);
juce::int64 sizeMeasure (const juce::ValueTree& tree);
juce::int64 sizeMeasure (const SharedFileReference<juce::MidiFile>& midi);
juce::int64 sizeMeasure (const SharedFileReference<juce::String>& text);

/** Fills the content (in place, so a reload is seen by every holder) and the
    additional data of a file-based entry. A refusal says why; the content is then
    empty (or, for audio and sample maps, left as it was). */
juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer, juce::var& additionalData, const DecodeContext& context);
juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::Image& image, juce::var& additionalData, const DecodeContext& context);
juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree, juce::var& additionalData, const DecodeContext& context);
juce::Result decode (std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::MidiFile>& midi, juce::var& additionalData, const DecodeContext& context);
juce::Result decode (std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text, juce::var& additionalData, const DecodeContext& context);

void encode (const PoolBase::DataProvider::Compressor& compressor, juce::OutputStream& output, const juce::AudioBuffer<float>& buffer, const juce::File& source);
void encode (const PoolBase::DataProvider::Compressor& compressor, juce::OutputStream& output, const juce::Image& image, const juce::File& source);
void encode (const PoolBase::DataProvider::Compressor& compressor, juce::OutputStream& output, const juce::ValueTree& tree, const juce::File& source);
void encode (const PoolBase::DataProvider::Compressor& compressor, juce::OutputStream& output, const SharedFileReference<juce::MidiFile>& midi, const juce::File& source);
void encode (const PoolBase::DataProvider::Compressor& compressor, juce::OutputStream& output, const SharedFileReference<juce::String>& text, const juce::File& source);

/** The folder kind each content type belongs to. */
template <typename T> constexpr int folderTypeOf();
template <> constexpr int folderTypeOf<juce::AudioBuffer<float>>() { return FileHandlerBase::AudioFiles; }
template <> constexpr int folderTypeOf<juce::Image>() { return FileHandlerBase::Images; }
template <> constexpr int folderTypeOf<juce::ValueTree>() { return FileHandlerBase::SampleMaps; }
template <> constexpr int folderTypeOf<SharedFileReference<juce::MidiFile>>() { return FileHandlerBase::MidiFiles; }
template <> constexpr int folderTypeOf<SharedFileReference<juce::String>>() { return FileHandlerBase::AdditionalSourceCode; }
} // namespace pool_content

} // namespace quor
