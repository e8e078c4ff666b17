#include "compression/pools/PoolContent.h"

namespace quor::pool_content
{

namespace pool_content_detail
{
juce::DynamicObject& objectOf (juce::var& additionalData)
{
    if (auto* existing = additionalData.getDynamicObject())
        return *existing;

    auto* object = new juce::DynamicObject();
    additionalData = juce::var (object);
    return *object;
}
} // namespace pool_content_detail

juce::int64 sizeMeasure (const juce::AudioBuffer<float>& buffer)
{
    return (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * 4;
}

juce::int64 sizeMeasure (const juce::Image& image)
{
    return image.isValid() ? (juce::int64) image.getWidth() * image.getHeight() * 4 : 0;
}

juce::int64 sizeMeasure (const juce::ValueTree& tree)
{
    return tree.getNumChildren();
}

juce::int64 sizeMeasure (const SharedFileReference<juce::MidiFile>& midi)
{
    const auto& file = midi.getContent();

    if (file.getNumTracks() == 0)
        return 0;

    double lastTime = 0.0;

    for (int i = 0; i < file.getNumTracks(); ++i)
        lastTime = juce::jmax (lastTime, file.getTrack (i)->getEndTime());

    const auto format = (int) file.getTimeFormat();
    const auto ticksPerQuarter = format > 0 ? format : 96;
    return ((juce::int64) lastTime * 4) / ticksPerQuarter;
}

juce::int64 sizeMeasure (const SharedFileReference<juce::String>& text)
{
    return text.getContent().length();
}

void decode (std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer, juce::var& additionalData, const DecodeContext& context)
{
    context.compressor.read (std::move (input), buffer, context.formats, additionalData);
}

void decode (std::unique_ptr<juce::InputStream> input, juce::Image& image, juce::var& additionalData, const DecodeContext& context)
{
    context.compressor.read (std::move (input), image, context.hashCode, additionalData);
}

void decode (std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree, juce::var& additionalData, const DecodeContext& context)
{
    if (context.embedded)
    {
        context.compressor.read (std::move (input), tree);
        return;
    }

    if (auto xml = juce::parseXML (input->readEntireStreamAsString()))
        tree = juce::ValueTree::fromXml (*xml);

    auto& object = pool_content_detail::objectOf (additionalData);
    object.setProperty ("ID", tree["ID"]);
    object.setProperty ("Round Robin Groups", tree["RRGroupAmount"]);
    object.setProperty ("Sample Mode", (int) tree["SaveMode"] == 2 ? "Monolith" : "Single files");
    object.setProperty ("Mic Positions", tree["MicPositions"]);
    object.setProperty ("Samples", tree.getNumChildren());
}

void decode (std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::MidiFile>& midi, juce::var& additionalData, const DecodeContext& context)
{
    context.compressor.read (std::move (input), midi.getContent());

    if (! context.embedded)
        pool_content_detail::objectOf (additionalData).setProperty ("ID", midi.getId());
}

void decode (std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text, juce::var& additionalData, const DecodeContext& context)
{
    context.compressor.read (std::move (input), text.getContent());

    if (! context.embedded)
        additionalData = juce::var (new juce::DynamicObject());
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
