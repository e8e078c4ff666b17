/*
 * Gives each content type its own overloads for measuring, decoding and encoding, so that pool
 * code can call them without knowing the type. Decoding mostly hands the stream to the context's
 * compressor; a sample map from a file is parsed as XML here instead. The embedded flag also
 * decides whether the additional data is built from the content or left to the caller, except for
 * audio and images, where the compressor receives it. Encoding forwards to the compressor,
 * unwrapping shared content first.
 */
#include "compression/pools/PoolContent.h"

#include "tools/valuetree/BoundedXmlReader.h"

namespace quor::pool_content
{

namespace pool_content_detail
{
// Reuses the object already held, so properties set earlier survive a reload. A var holding
// anything else is replaced by a new object, which the var then owns; the returned reference lives
// only as long as that object does.
juce::DynamicObject& objectOf (juce::var& additionalData)
{
    if (auto* existing = additionalData.getDynamicObject())
        return *existing;

    auto* object = new juce::DynamicObject();
    additionalData = juce::var (object);
    return *object;
}
/** Reads a sample-map file with the bounded XML reader (JUCE's parser hangs on a
    processing instruction such as "<?x?>"); the tree changes only on success. */
juce::Result readSampleMapFile (juce::InputStream& input, juce::ValueTree& tree)
{
    // Counts from the current position, so bytes already consumed are left out. A stream that
    // reports an unknown length as -1 gives a negative count, which is refused below.
    const auto numBytes = input.getTotalLength() - input.getPosition();

    if (numBytes > maxSampleMapFileBytes || numBytes < 0)
        return juce::Result::fail ("the file of " + juce::String (numBytes) + " bytes is larger than the limit of "
                                   + juce::String (maxSampleMapFileBytes) + " bytes");

    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes, (ssize_t) numBytes);

    // Parsed into a separate tree, so a refused file cannot leave the caller's tree half filled.
    juce::ValueTree read;
    const auto result = BoundedXmlReader::readTree (bytes.getData(), bytes.getSize(),
                                                    { maxSampleMapFileBytes, 2 * maxSampleMapElements, maxSampleMapDepth },
                                                    { maxSampleMapElements, maxSampleMapAttributes, (size_t) maxSampleMapFileBytes },
                                                    read);
    if (result.wasOk())
        tree = read;

    return result;
}
} // namespace pool_content_detail

juce::int64 sizeMeasure (const juce::AudioBuffer<float>& buffer)
{
    // Bytes of 32-bit samples: 2 channels of 44100 samples give 352800. The cast comes first so
    // that the product is computed in 64 bits.
    return (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * 4;
}

juce::int64 sizeMeasure (const juce::Image& image)
{
    // Counts four bytes per pixel whatever the image's real format, so 100 x 50 gives 20000.
    return image.isValid() ? (juce::int64) image.getWidth() * image.getHeight() * 4 : 0;
}

juce::int64 sizeMeasure (const juce::ValueTree& tree)
{
    // A number of direct children, not bytes.
    return tree.getNumChildren();
}

juce::int64 sizeMeasure (const SharedFileReference<juce::MidiFile>& midi)
{
    const auto& file = midi.getContent();

    if (file.getNumTracks() == 0)
        return 0;

    double lastTime = 0.0;

    // Tracks may end at different times; the longest one sets the length.
    for (int i = 0; i < file.getNumTracks(); ++i)
        lastTime = juce::jmax (lastTime, file.getTrack (i)->getEndTime());

    const auto format = (int) file.getTimeFormat();
    // A positive time format is ticks per quarter note. Zero or a negative (SMPTE) one falls back
    // to 96, which also avoids dividing by zero.
    const auto ticksPerQuarter = format > 0 ? format : 96;
    // The length in sixteenth notes, rounded down. Multiplying first keeps the fraction of a
    // quarter: 1440 ticks at 960 per quarter give 5760 / 960 = 6, where dividing first would give
    // 4.
    return ((juce::int64) lastTime * 4) / ticksPerQuarter;
}

juce::int64 sizeMeasure (const SharedFileReference<juce::String>& text)
{
    // Characters, not bytes of encoded text.
    return text.getContent().length();
}

juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer, juce::var& additionalData, const DecodeContext& context)
{
    return context.compressor.read (std::move (input), buffer, context.formats, additionalData, context.maxDecodedBytes);
}

juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::Image& image, juce::var& additionalData, const DecodeContext& context)
{
    return context.compressor.read (std::move (input), image, context.hashCode, additionalData);
}

juce::Result decode (std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree, juce::var& additionalData, const DecodeContext& context)
{
    // Pool data holds the map in the compressor's own format, and the additional data is not
    // touched on this path.
    if (context.embedded)
        return context.compressor.read (std::move (input), tree);

    // A file that does not parse leaves the tree as it was.
    auto result = pool_content_detail::readSampleMapFile (*input, tree);

    // Runs after a refusal too, so the summary then describes the tree as it was before the call:
    // on a first load into an empty tree, zero samples.
    auto& object = pool_content_detail::objectOf (additionalData);
    object.setProperty ("ID", tree["ID"]);
    object.setProperty ("Round Robin Groups", tree["RRGroupAmount"]);
    // Only a SaveMode of 2 reads as a monolith; a missing property converts to 0 and so counts as
    // single files.
    object.setProperty ("Sample Mode", (int) tree["SaveMode"] == 2 ? "Monolith" : "Single files");
    object.setProperty ("Mic Positions", tree["MicPositions"]);
    object.setProperty ("Samples", tree.getNumChildren());
    return result;
}

juce::Result decode (std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::MidiFile>& midi, juce::var& additionalData, const DecodeContext& context)
{
    // Reads into the shared object itself, so every holder of this reference sees the new content.
    auto result = context.compressor.read (std::move (input), midi.getContent());

    if (! context.embedded)
        pool_content_detail::objectOf (additionalData).setProperty ("ID", midi.getId());

    return result;
}

juce::Result decode (std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text, juce::var& additionalData, const DecodeContext& context)
{
    auto result = context.compressor.read (std::move (input), text.getContent());

    // Starts a fresh, empty object even when the read failed, dropping earlier properties, unlike
    // the MIDI overload, which keeps them.
    if (! context.embedded)
        additionalData = juce::var (new juce::DynamicObject());

    return result;
}

void encode (const PoolBase::DataProvider::Compressor& c, juce::OutputStream& out, const juce::AudioBuffer<float>& buffer, const juce::File& source)
{
    c.write (out, buffer, source);
}

void encode (const PoolBase::DataProvider::Compressor& c, juce::OutputStream& out, const juce::Image& image, const juce::File& source)
{
    c.write (out, image, source);
}

void encode (const PoolBase::DataProvider::Compressor& c, juce::OutputStream& out, const juce::ValueTree& tree, const juce::File& source)
{
    c.write (out, tree, source);
}

void encode (const PoolBase::DataProvider::Compressor& c, juce::OutputStream& out, const SharedFileReference<juce::MidiFile>& midi, const juce::File& source)
{
    c.write (out, midi.getContent(), source);
}

void encode (const PoolBase::DataProvider::Compressor& c, juce::OutputStream& out, const SharedFileReference<juce::String>& text, const juce::File& source)
{
    c.write (out, text.getContent(), source);
}

} // namespace quor::pool_content
