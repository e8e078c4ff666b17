#include "components/multipage/MultipageExport.h"

#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/PropertyIds.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

namespace quor::multipage
{

namespace
{
using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

juce::MemoryBlock textWithZero (const juce::String& text)
{
    juce::MemoryBlock mb (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return mb;
}

bool writeBlock (juce::OutputStream& out, Compressor& c, const juce::MemoryBlock& source)
{
    const auto compressed = c.compressRaw (source);
    return out.writeInt64 ((juce::int64) compressed.getSize()) && out.write (compressed.getData(), compressed.getSize());
}

struct Reader
{
    explicit Reader (juce::InputStream& s) : in (s) {}

    juce::InputStream& in;
    Compressor compressor;

    juce::Result fail (const juce::String& what) const
    {
        return juce::Result::fail ("Dialog export stream: " + what + " at byte " + juce::String (in.getPosition()));
    }

    bool readInt (int& value)
    {
        char bytes[4];

        if (in.read (bytes, 4) != 4)
            return false;

        value = (int) juce::ByteOrder::littleEndianInt (bytes);
        return true;
    }

    juce::Result expect (int marker, const juce::String& name)
    {
        int value = 0;

        if (! readInt (value))
            return fail ("the stream ends before the " + name + " marker " + juce::String (marker));

        if (value != marker)
            return fail ("expected the " + name + " marker " + juce::String (marker) + ", found " + juce::String (value));

        return juce::Result::ok();
    }

    juce::Result readBlock (juce::MemoryBlock& expanded, size_t maxExpanded, const juce::String& name)
    {
        char sizeBytes[8];

        if (in.read (sizeBytes, 8) != 8)
            return fail ("the stream ends before the size of the " + name);

        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizeBytes);
        const auto remaining = in.getNumBytesRemaining();

        if (size <= 0 || size > maxExportBlockSize || (remaining >= 0 && size > remaining))
            return fail ("the " + name + " claims " + juce::String (size) + " bytes, which the stream cannot hold");

        juce::MemoryBlock block;

        if (in.readIntoMemoryBlock (block, (ssize_t) size) != (size_t) size)
            return fail ("Failed to read " + juce::String (size) + " bytes");

        try
        {
            expanded = compressor.expandRaw (block, maxExpanded);
        }
        catch (const juce::String& e)
        {
            return fail ("the " + name + " does not expand (" + e + ")");
        }

        return juce::Result::ok();
    }

    juce::Result readJsonBlock (juce::var& value, const juce::String& name, bool isDescription)
    {
        juce::MemoryBlock expanded;

        if (auto r = readBlock (expanded, maxExportJsonBytes, name); r.failed())
            return r;

        const auto* bytes = static_cast<const char*> (expanded.getData());
        const auto size = expanded.getSize();

        if (size == 0 || bytes[size - 1] != 0)
            return fail ("the " + name + " is not a text ending in a zero byte");

        juce::String text;

        if (utf8::toText (bytes, size - 1, text).failed())
            return fail ("the " + name + " is no UTF-8 text");

        if (isDescription)
        {
            if (auto r = DescriptionCheck::checkText (text, value); r.failed())
                return fail (r.getErrorMessage());

            return juce::Result::ok();
        }

        if (auto r = parser_text::parseJson (text, 8, value); r.failed())
            return fail ("the " + name + ": " + r.getErrorMessage());

        if (! value.isObject())
            return fail ("the " + name + " is no JSON object");

        return juce::Result::ok();
    }

    juce::Result readCompressedData (juce::MemoryBlock& compressed)
    {
        // The data stays compressed: the asset expands it when the State is reset.
        char sizeBytes[8];

        if (in.read (sizeBytes, 8) != 8)
            return fail ("the stream ends before the size of an asset's data");

        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizeBytes);
        const auto remaining = in.getNumBytesRemaining();

        if (size < 0 || size > maxExportBlockSize || (remaining >= 0 && size > remaining))
            return fail ("an asset's data claims " + juce::String (size) + " bytes, which the stream cannot hold");

        if (in.readIntoMemoryBlock (compressed, (ssize_t) size) != (size_t) size)
            return fail ("Failed to read " + juce::String (size) + " bytes");

        return juce::Result::ok();
    }

    juce::Result readDescription (juce::var& description)
    {
        if (auto r = readJsonBlock (description, "description", true); r.failed())
            return r;

        if (auto* o = description.getDynamicObject())
        {
            o->removeProperty (property_ids::GlobalState);
            o->removeProperty (property_ids::Assets);
        }

        return expect (export_markers::descriptionEnd, "description end");
    }

    juce::Result readAssets (juce::var& description)
    {
        using namespace export_markers;

        if (auto r = expect (assetsStart, "assets"); r.failed())
            return r;

        juce::Array<juce::var> assetList;

        for (;;)
        {
            int marker = 0;

            if (! readInt (marker))
                return fail ("the stream ends before the end marker " + juce::String (end));

            if (marker == end)
                break;

            if (marker != assetStart)
                return fail ("expected an asset marker " + juce::String (assetStart) + " or the end marker " + juce::String (end)
                             + ", found " + juce::String (marker));

            if (assetList.size() >= DescriptionCheck::maxAssets)
                return fail ("more than " + juce::String (DescriptionCheck::maxAssets) + " assets");

            juce::var assetJson;
            juce::MemoryBlock data;

            if (auto r = readJsonBlock (assetJson, "asset " + juce::String (assetList.size() + 1), false); r.failed())
                return r;

            if (auto r = expect (assetJsonEnd, "asset end"); r.failed())
                return r;

            if (auto r = expect (dataStart, "asset data"); r.failed())
                return r;

            if (auto r = readCompressedData (data); r.failed())
                return r;

            if (auto r = expect (dataEnd, "asset data end"); r.failed())
                return r;

            assetJson.getDynamicObject()->setProperty (property_ids::Data, juce::var (std::move (data)));
            assetList.add (assetJson);
        }

        description.getDynamicObject()->setProperty (property_ids::Assets, assetList);
        return juce::Result::ok();
    }
};
} // namespace

juce::Result exportMonolith (State& state, juce::OutputStream& out)
{
    const auto dialogs = state.getDialogs();

    if (dialogs.isEmpty())
        return juce::Result::fail ("The dialog cannot be exported: no dialog shows this state");

    return exportMonolith (dialogs.getFirst()->exportAsJSON(), state, out);
}

juce::Result exportMonolith (const juce::var& description, const State& state, juce::OutputStream& out)
{
    using namespace export_markers;

    auto copy = description.clone();

    if (auto* o = copy.getDynamicObject())
    {
        o->removeProperty (property_ids::GlobalState);
        o->removeProperty (property_ids::Assets);
    }

    Compressor compressor;

    try
    {
        bool ok = out.writeInt (header);

        for (auto v : version)
            ok = ok && out.writeInt (v);

        ok = ok && out.writeInt (versionEnd) && out.writeInt (descriptionStart)
             && writeBlock (out, compressor, textWithZero (juce::JSON::toString (copy, false, 15)))
             && out.writeInt (descriptionEnd) && out.writeInt (assetsStart);

        if (! ok)
            return juce::Result::fail ("Error writing the dialog description");

        for (auto* a : state.assets)
        {
            if (! a->isAvailableOnThisSystem())
                continue;

            auto json = a->toJSON (state.getProjectDirectory());
            const juce::File file (juce::File::isAbsolutePath (a->filename) ? a->filename : juce::String());

            if (a->filename.isNotEmpty() && file.existsAsFile())
                json.getDynamicObject()->setProperty (property_ids::Filename, file.getFileName());

            const bool written = out.writeInt (assetStart)
                                 && writeBlock (out, compressor, textWithZero (juce::JSON::toString (json, false, 15)))
                                 && out.writeInt (assetJsonEnd) && out.writeInt (dataStart)
                                 && writeBlock (out, compressor, a->data) && out.writeInt (dataEnd);

            if (! written)
                return juce::Result::fail ("Error writing asset " + a->id);
        }
    }
    catch (const juce::String& e)
    {
        return juce::Result::fail ("The dialog cannot be exported: " + e);
    }

    out.writeInt (end);
    out.flush();
    return juce::Result::ok();
}

juce::Result readMonolith (juce::InputStream& in, juce::var& description)
{
    using namespace export_markers;
    Reader reader (in);

    int first = 0;

    if (! reader.readInt (first))
        return reader.fail ("the stream is empty");

    if (first == descriptionStart)
        return reader.readDescription (description);

    if (first != header)
        return reader.fail ("no export header (" + juce::String (header) + ")");

    for (auto v : version)
        if (auto r = reader.expect (v, "version"); r.failed())
            return r;

    if (auto r = reader.expect (versionEnd, "version end"); r.failed())
        return r;

    if (auto r = reader.expect (descriptionStart, "description"); r.failed())
        return r;

    juce::var result;

    if (auto r = reader.readDescription (result); r.failed())
        return r;

    if (auto r = reader.readAssets (result); r.failed())
        return r;

    description = result;
    return juce::Result::ok();
}

juce::var readMonolithJSON (juce::InputStream& in)
{
    const auto start = in.getPosition();
    int first = 0;
    char bytes[4];

    if (in.read (bytes, 4) == 4)
        first = (int) juce::ByteOrder::littleEndianInt (bytes);

    in.setPosition (start);

    if (first != export_markers::header && first != export_markers::descriptionStart)
        return {};

    juce::var description;

    if (auto r = readMonolith (in, description); r.failed())
        throw r.getErrorMessage();

    return description;
}

} // namespace quor::multipage
