#include "compression/pools/PoolBase.h"
#include "tools/midi/BoundedMidiFileCheck.h"
#include "compression/pools/PoolAudioDecoder.h"
#include "tools/image/ImageDecoder.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/RegularFile.h"

#include <unordered_map>

namespace quor
{

namespace pool_data_detail
{
const juce::Identifier poolData ("PoolData");
const juce::Identifier item ("Item");
const juce::Identifier id ("ID");
const juce::Identifier hashCode ("HashCode");
const juce::Identifier chunkStart ("ChunkStart");
const juce::Identifier chunkEnd ("ChunkEnd");

/** Copies the source when it is a regular file (links followed) of at most the bytes a reader
    takes into memory: a FIFO in its place waited for a writer, and a device such as /dev/zero
    or a larger file was copied until memory ran out. A larger file is logged: its entry is
    encoded instead. The file is copied whole before a byte of it goes out, so a copy that
    ends short leaves nothing before the encoding that takes its place. */
bool copyFileTo (juce::OutputStream& output, const juce::File& source)
{
    juce::MemoryOutputStream whole;
    const auto refusal = quor::RegularFile::copyInto (source, whole);

    if (refusal == quor::RegularFile::Refusal::tooLarge)
        juce::Logger::writeToLog ("The pool encodes the entry instead of copying " + source.getFullPathName() + ": "
                                  + quor::RegularFile::describe (refusal, quor::RegularFile::maxBytesInMemory));

    return refusal == quor::RegularFile::Refusal::none && output.write (whole.getData(), whole.getDataSize());
}
} // namespace pool_data_detail

//==============================================================================
void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::String& text, const juce::File&) const
{
    output.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::MidiFile& midiFile, const juce::File&) const
{
    midiFile.writeTo (output);
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::AudioBuffer<float>& buffer, const juce::File& source) const
{
    if (pool_data_detail::copyFileTo (output, source))
        return;

    juce::MemoryBlock flac;
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (flac, false),
                                                                                44100.0, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    output.write (flac.getData(), flac.getSize());
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::Image& image, const juce::File& source) const
{
    if (pool_data_detail::copyFileTo (output, source) || ! image.isValid())
        return;

    juce::PNGImageFormat().writeImageToStream (image, output);
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::ValueTree& tree, const juce::File&) const
{
    juce::MemoryBlock frame;
    zstd::ZCompressor<SampleMapDictionaryProvider>().compress (tree, frame);
    output.write (frame.getData(), frame.getSize());
}

juce::Result PoolBase::DataProvider::Compressor::read (std::unique_ptr<juce::InputStream> input, juce::String& text) const
{
    const auto numBytes = input->getTotalLength() - input->getPosition();

    if (numBytes < 0 || numBytes > maxTextBytes)
        return juce::Result::fail ("the text of " + juce::String (numBytes) + " bytes is larger than the limit of "
                                   + juce::String (maxTextBytes) + " bytes");

    juce::MemoryBlock bytes;
    input->readIntoMemoryBlock (bytes);
    text = outside_data::toKeptText (bytes.getData(), bytes.getSize());
    return juce::Result::ok();
}

juce::Result PoolBase::DataProvider::Compressor::read (std::unique_ptr<juce::InputStream> input, juce::MidiFile& midiFile) const
{
    midiFile.clear();
    juce::MemoryBlock bytes;
    input->readIntoMemoryBlock (bytes, (juce::pointer_sized_int) BoundedMidiFileCheck::maxFileBytes + 1);

    auto check = BoundedMidiFileCheck::check (bytes.getData(), bytes.getSize());

    if (check.wasOk())
    {
        juce::MemoryInputStream in (bytes, false);

        if (! midiFile.readFrom (in))
            check = juce::Result::fail ("JUCE's reader refused it");
    }

    if (check.failed())
        midiFile.clear();

    return check;
}

juce::Result PoolBase::DataProvider::Compressor::read (std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer,
                                                        juce::AudioFormatManager& formats, juce::var& additionalData,
                                                        juce::int64 maxDecodedBytes) const
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto decoded = PoolAudioDecoder::decode (std::move (input), formats, maxDecodedBytes, buffer, reader);

    if (reader == nullptr)
        return decoded;

    auto* object = additionalData.getDynamicObject();

    if (object == nullptr)
    {
        object = new juce::DynamicObject();
        additionalData = juce::var (object);
    }

    const auto& meta = reader->metadataValues;
    juce::int64 loopStart = 0, loopEnd = 0;
    bool loopEnabled = false;

    if (meta.getValue ("MetaDataSource", "") == "WAV" && meta.containsKey ("Loop0Start"))
    {
        loopStart = meta.getValue ("Loop0Start", "0").getLargeIntValue();
        loopEnd = meta.getValue ("Loop0End", "0").getLargeIntValue();
        loopEnabled = loopEnd > loopStart;
    }
    else if (meta.getValue ("MetaDataSource", "") == "AIFF" && meta.getValue ("Loop0Type", "0").getIntValue() != 0)
    {
        // AIFF loops name their ends by cue-point identifiers. A file may hold 65535 cues,
        // so the metadata is looked up through a map, not by a search per cue.
        std::unordered_map<juce::String, juce::String> values;

        for (int i = 0; i < meta.size(); ++i)
            values.emplace (meta.getAllKeys()[i], meta.getAllValues()[i]);

        auto valueOf = [&values] (const juce::String& key) -> juce::String {
            const auto found = values.find (key);
            return found != values.end() ? found->second : juce::String();
        };

        auto cueOffset = [&] (const juce::String& identifier) -> juce::int64 {
            const auto numCues = valueOf ("NumCuePoints").getIntValue();
            for (int i = 0; i < numCues; ++i)
                if (valueOf ("CueLabel" + juce::String (i) + "Identifier") == identifier
                    || valueOf ("Cue" + juce::String (i) + "Identifier") == identifier)
                    return valueOf ("Cue" + juce::String (i) + "Offset").getLargeIntValue();
            return 0;
        };

        loopStart = cueOffset (meta.getValue ("Loop0StartIdentifier", ""));
        loopEnd = cueOffset (meta.getValue ("Loop0EndIdentifier", ""));
        loopEnabled = loopEnd > loopStart;
    }

    object->setProperty ("SampleRate", reader->sampleRate);
    object->setProperty ("LoopEnabled", loopEnabled);
    object->setProperty ("LoopStart", loopStart);
    object->setProperty ("LoopEnd", loopEnd);
    return juce::Result::ok();
}

juce::Result PoolBase::DataProvider::Compressor::read (std::unique_ptr<juce::InputStream> input, juce::Image& image,
                                                        juce::int64 hashCode, juce::var& additionalData) const
{
    image = {};
    const auto numBytes = input->getTotalLength() - input->getPosition();

    if (numBytes > ImageDecoder::maxFileBytes || numBytes < 0)
        return juce::Result::fail ("the image file of " + juce::String (numBytes) + " bytes is larger than the limit of "
                                   + juce::String (ImageDecoder::maxFileBytes) + " bytes");

    juce::MemoryBlock bytes;
    input->readIntoMemoryBlock (bytes, (ssize_t) numBytes);

    if (! ImageDecoder::hasImageSignature (bytes.getData(), bytes.getSize()))
        return juce::Result::ok(); // in no known format: a null image, as for JUCE's loaders

    const auto decoded = ImageDecoder::decode (bytes.getData(), bytes.getSize(), image);

    if (decoded.failed())
    {
        image = {};
        return decoded;
    }

    juce::ImageCache::addImageToCache (image, hashCode);

    auto* object = additionalData.getDynamicObject();

    if (object == nullptr)
    {
        object = new juce::DynamicObject();
        additionalData = juce::var (object);
    }

    const auto w = image.getWidth(), h = image.getHeight();
    object->setProperty ("Size", juce::String (w) + " px x " + juce::String (h) + " px");

    if (w % 2 == 0 && h % 2 == 0)
        object->setProperty ("Non-retina size: ", juce::String (w / 2) + " px x " + juce::String (h / 2) + " px");

    return juce::Result::ok();
}

juce::Result PoolBase::DataProvider::Compressor::read (std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree) const
{
    juce::MemoryBlock frame;
    input->readIntoMemoryBlock (frame);
    return zstd::ZCompressor<SampleMapDictionaryProvider>().expand (frame, tree, DataProvider::maxSampleMapBytes);
}

//==============================================================================
PoolBase::DataProvider::DataProvider (PoolBase& owner)
    : pool (owner), compressor (std::make_unique<Compressor>())
{
}

juce::Result PoolBase::DataProvider::restorePool (juce::InputStream* streamToOwn)
{
    using namespace pool_data_detail;
    std::unique_ptr<juce::InputStream> input (streamToOwn);

    const juce::ScopedLock sl (dataLock);
    rootTree = {};
    data.reset();
    dataStart = 0;
    dataSize = 0;
    hashCodes.clearQuick();

    if (input == nullptr)
        return juce::Result::fail ("No pool data stream");

    const auto headerLength = input->readInt64();
    const auto available = input->getTotalLength() - input->getPosition();

    if (headerLength <= 0 || (available >= 0 && headerLength > available) || headerLength > std::numeric_limits<int>::max())
        return juce::Result::fail ("The pool data header is damaged");

    juce::MemoryBlock header;

    if (input->readIntoMemoryBlock (header, (ssize_t) headerLength) != (size_t) headerLength)
        return juce::Result::fail ("The pool data header is damaged");

    juce::ValueTree tree;
    const auto result = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (header, tree, maxHeaderBytes);

    if (result.failed())
        return juce::Result::fail ("The pool data header can't be read: " + result.getErrorMessage());

    if (! tree.hasType (poolData))
        return juce::Result::fail ("The pool data header is no PoolData tree");

    // The chunks stay in the stream and are read as their entries are asked for: a pool file
    // of hundreds of MB is not taken into memory. A stream that cannot say its length is read
    // here, as far as one memory block takes.
    if (input->getTotalLength() < 0)
    {
        juce::MemoryBlock rest;
        input->readIntoMemoryBlock (rest, (ssize_t) RegularFile::maxBytesInMemory);
        input = std::make_unique<juce::MemoryInputStream> (std::move (rest));
    }

    dataStart = input->getPosition();
    dataSize = juce::jmax ((juce::int64) 0, input->getTotalLength() - dataStart);
    data = std::move (input);
    rootTree = tree;

    for (auto child : rootTree)
        if (child.hasType (item))
            hashCodes.add (child[id].toString().hashCode64());

    return juce::Result::ok();
}

juce::Result PoolBase::DataProvider::writePool (juce::OutputStream& output)
{
    using namespace pool_data_detail;

    juce::ValueTree tree (poolData);
    juce::MemoryOutputStream chunkData;

    for (int i = 0; i < pool.getNumEntries(); ++i)
    {
        const auto ref = pool.getReferenceOfEntry (i);

        if (ref.getReferenceString().isEmpty())
            continue;

        const auto start = (juce::int64) chunkData.getPosition();
        pool.writeEntryToStream (chunkData, ref);

        juce::ValueTree entry (item);
        entry.setProperty (id, ref.getReferenceString(), nullptr);
        entry.setProperty (hashCode, ref.getHashCode(), nullptr);
        entry.setProperty (chunkStart, start, nullptr);
        entry.setProperty (chunkEnd, (juce::int64) chunkData.getPosition(), nullptr);

        if (auto* metadata = pool.getAdditionalDataFor (ref).getDynamicObject())
            for (auto& p : metadata->getProperties())
                if (! entry.hasProperty (p.name))
                    entry.setProperty (p.name, p.value, nullptr);

        tree.appendChild (entry, nullptr);
    }

    juce::MemoryBlock header;
    const auto result = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (tree, header);

    if (result.failed())
        return result;

    if (! output.writeInt64 ((juce::int64) header.getSize()) || ! output.write (header.getData(), header.getSize())
        || ! output.write (chunkData.getData(), chunkData.getDataSize()))
        return juce::Result::fail ("Writing the pool data failed");

    return juce::Result::ok();
}

juce::ValueTree PoolBase::DataProvider::findItem (const juce::String& referenceText) const
{
    return rootTree.getChildWithProperty (pool_data_detail::id, referenceText);
}

std::unique_ptr<juce::InputStream> PoolBase::DataProvider::createInputStream (const juce::String& referenceText) const
{
    using namespace pool_data_detail;
    const auto entry = findItem (referenceText);

    if (! entry.isValid())
        return nullptr;

    const auto start = (juce::int64) entry[chunkStart];
    const auto end = (juce::int64) entry[chunkEnd];

    const juce::ScopedLock sl (dataLock);

    // A chunk that does not lie wholly inside the data is damaged: serving a cut
    // part would decode into a broken entry.
    if (data == nullptr || start < 0 || end < start || end > dataSize || end - start > RegularFile::maxBytesInMemory)
        return nullptr;

    // Read when asked for; a file cut short since the restore gives fewer bytes, and its
    // entry is damaged as well.
    juce::MemoryBlock chunk;

    if (! data->setPosition (dataStart + start) || data->readIntoMemoryBlock (chunk, (ssize_t) (end - start)) != (size_t) (end - start))
        return nullptr;

    return std::make_unique<juce::MemoryInputStream> (std::move (chunk));
}

juce::var PoolBase::DataProvider::createAdditionalData (const PoolReference& reference) const
{
    using namespace pool_data_detail;
    const auto entry = findItem (reference.getReferenceString());

    if (! entry.isValid())
        return {};

    auto* object = new juce::DynamicObject();

    for (int i = 0; i < entry.getNumProperties(); ++i)
    {
        const auto name = entry.getPropertyName (i);

        if (name != id && name != hashCode)
            object->setProperty (name, entry[name]);
    }

    return juce::var (object);
}

juce::Array<PoolReference> PoolBase::DataProvider::getListOfAllEmbeddedReferences() const
{
    juce::Array<PoolReference> references;

    for (auto child : rootTree)
        if (child.hasType (pool_data_detail::item))
            references.add (PoolReference::embedded (child[pool_data_detail::id].toString(), pool.getFolderType(), &pool));

    return references;
}

} // namespace quor
