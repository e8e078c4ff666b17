#include "components/multipage/MultipageAsset.h"
#include "tools/platform/ContainedPath.h"
#include "tools/text/BoundedBase64.h"

#include "components/multipage/PropertyIds.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/image/ImageDecoder.h"
#include "tools/platform/FontData.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/simple_css/Parser.h"

namespace quor::multipage
{

namespace
{
juce::String getExtension (const juce::String& path)
{
    // A "\" is an ordinary character of a Linux file name: only "/" separates folders.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (dot) : juce::String();
}
} // namespace

Asset::Asset (const juce::String& path, Type t)
    : type (t), id (getIdForPath (path)), filename (path)
{
    loadFromFile();
}

juce::String Asset::getIdForPath (const juce::String& path)
{
    return "asset_" + juce::String ((juce::uint64) path.hashCode64());
}

Asset::Type Asset::getTypeFromFile (const juce::String& path)
{
    const auto extension = getExtension (path);

    if (extension.isEmpty())
        return Type::File;

    if (juce::ImageFileFormat::findImageFormatForFileExtension (juce::File ("/asset" + extension)) != nullptr)
        return Type::Image;

    if (extension == ".ttf" || extension == ".otf")
        return Type::Font;

    if (extension == ".txt" || extension == ".md" || extension == ".js" || extension == ".html")
        return Type::Text;

    if (extension == ".css")
        return Type::CSS;

    if (extension == ".zip")
        return Type::Archive;

    return Type::File;
}

juce::String Asset::getIdFromReference (const juce::String& reference)
{
    if (! reference.startsWith ("${") || ! reference.endsWithChar ('}') || reference.length() < 3)
        return {};

    return reference.substring (2, reference.length() - 1);
}

Asset::Ptr Asset::createFromData (juce::MemoryBlock compressedBytes, Type t, const juce::String& filename,
                                  const juce::String& id)
{
    Ptr a (new Asset());

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    const auto r = compressor.expandInplace (compressedBytes, maxExpandedBytes);

    if (r.failed())
        a->loadError = "Asset " + id + ": the embedded data does not expand (" + r.getErrorMessage() + ")";

    a->type = t;
    a->data = std::move (compressedBytes);
    a->filename = filename;
    a->id = id;
    a->operatingSystem = a->data.getSize() == 1 ? placeholderSystem : allSystems;
    return a;
}

Asset::Ptr Asset::fromJSON (const juce::var& object, const juce::File& projectDirectory)
{
    namespace ids = property_ids;
    const auto typeValue = juce::jlimit (0, (int) Type::numTypes - 1, (int) object[ids::Type]);
    const auto id = object[ids::ID].toString();
    const auto dataValue = object[ids::Data];

    juce::MemoryBlock bytes;

    if (auto* block = dataValue.getBinaryData())
    {
        bytes = *block;
    }
    else if (dataValue.isString() && dataValue.toString().isNotEmpty())
    {
        // The dialog's JSON comes from outside: JUCE's decoder would reserve whatever the count
        // before the dot claims. The text's own length bounds what it can hold. An empty text
        // stays an asset without data.
        const auto text = dataValue.toString();

        if (const auto r = BoundedBase64::decode (text, bytes, text.getNumBytesAsUTF8()); r.failed())
        {
            Ptr refused (new Asset());
            refused->id = id;
            refused->loadError = "Asset " + id + ": the embedded data is malformed (" + r.getErrorMessage() + ")";
            return refused;
        }
    }

    const bool hasData = dataValue.isBinaryData() || dataValue.isString();
    const auto* dynamicObject = object.getDynamicObject();

    if (! hasData && dynamicObject != nullptr && dynamicObject->hasProperty (ids::Filename)
        && projectDirectory.isDirectory())
    {
        const auto name = object[ids::Filename].toString();
        const bool relative = (bool) object[ids::RelativePath];
        const bool absolute = ! relative && name.startsWithChar ('/');

        // A relative name stays inside the project folder (the shared path check: no "..", no
        // leading "~", no drive, no link inside the folder that leads out).
        juce::String problem;
        const auto file = absolute ? juce::File (name) : ContainedPath::getReadTarget (projectDirectory, name, problem);

        if (file == juce::File())
        {
            Ptr refused (new Asset());
            refused->id = id;
            refused->loadError = "The asset " + id + " was not loaded: " + problem;
            return refused;
        }

        Ptr a (new Asset (file.getFullPathName(), getTypeFromFile (file.getFullPathName())));
        a->id = id;
        a->useRelativePath = relative;
        a->operatingSystem = (int) object[ids::OperatingSystem];
        return a;
    }

    if (! hasData)
    {
        Ptr a (new Asset());
        a->id = id;
        a->filename = object[ids::Filename].toString();
        return a;
    }

    return createFromData (std::move (bytes), (Type) typeValue, object[ids::Filename].toString(), id);
}

juce::var Asset::toJSON (const juce::File& projectDirectory) const
{
    namespace ids = property_ids;
    auto* o = new juce::DynamicObject();
    o->setProperty (ids::Type, (int) type);
    o->setProperty (ids::ID, id);
    o->setProperty (ids::RelativePath, useRelativePath);
    o->setProperty (ids::OperatingSystem, operatingSystem);

    auto name = filename;

    if (useRelativePath && juce::File::isAbsolutePath (filename))
        name = juce::File (filename).getRelativePathFrom (projectDirectory);

    o->setProperty (ids::Filename, useRelativePath ? name.replaceCharacter ('\\', '/') : name);
    return juce::var (o);
}

void Asset::loadFromFile()
{
    if (! juce::File::isAbsolutePath (filename))
        return;

    // A regular file of at most maxExpandedBytes: a link to a device or a FIFO is refused
    // before a byte is read.
    juce::MemoryBlock bytes;

    if (auto r = outside_data::readBytes (juce::File (filename), (juce::int64) maxExpandedBytes, bytes); r.failed())
    {
        // What the elements that use the asset show; a later read that works clears it.
        loadError = "Can't load the asset file " + filename + ": " + r.getErrorMessage();
        return;
    }

    data = std::move (bytes);
    loadError.clear();
}

bool Asset::writeToFile (const juce::File& target, const std::function<void (double)>& setProgress) const
{
    if (! isAvailableOnThisSystem())
        throw juce::Result::fail ("Trying to access an asset that isn't included in the current OS");

    // The bytes go to a file beside the target (or beside the file a link there names: the link
    // stays), which replaces it only when all of them were written: a failed or stopped write
    // never leaves the user without the old file.
    juce::String failure;

    const auto r = SiblingFileWriter::write (target, [this, &setProgress, &failure] (juce::OutputStream& out)
    {
        const auto size = data.getSize();

        for (size_t offset = 0; offset < size; offset += (size_t) writeChunkSize)
        {
            const auto chunk = juce::jmin ((size_t) writeChunkSize, size - offset);
            const bool written = out.write (static_cast<const char*> (data.getData()) + offset, chunk);

            if (! written || juce::Thread::currentThreadShouldExit())
            {
                failure = "File write operation failed at " + juce::String ((int) (offset / 1024)) + "kb. Disk full?";
                return false;
            }

            if (setProgress)
                setProgress ((double) offset / (double) size);
        }

        return true;
    });

    if (r.failed())
        throw juce::Result::fail (failure.isNotEmpty() ? failure : "Error at writing file: " + r.getErrorMessage());

    return true;
}

juce::String Asset::toText() const
{
    if (type != Type::Text && type != Type::CSS)
        return {};

    // Asset bytes come from outside: text only when they are strict UTF-8.
    juce::String text;
    outside_data::toText (data.getData(), data.getSize(), text);
    return text;
}

juce::Image Asset::toImage() const
{
    if (type != Type::Image || data.isEmpty())
        return {};

    juce::Image image;
    ImageDecoder::decode (data.getData(), data.getSize(), image);
    return image;
}

juce::Font Asset::toFont() const
{
    if (type != Type::Font || data.isEmpty())
        return juce::Font (13.0f);

    // Bytes that are no font give the default font (JUCE alone would crash on them).
    if (auto typeface = FontData::createTypeface (data.getData(), data.getSize()))
        return juce::Font (typeface);

    return juce::Font (13.0f);
}

simple_css::StyleSheet::Collection Asset::toStyleSheet (const juce::String& extra, juce::StringArray* problems) const
{
    juce::String sheet;

    if (auto r = outside_data::toText (data.getData(), data.getSize(), sheet); r.failed() && problems != nullptr)
        problems->add ("the style sheet is not text: " + r.getErrorMessage());

    const auto code = sheet + extra;
    simple_css::Parser parser (code);
    const auto r = parser.parse();

    if (problems != nullptr)
    {
        if (r.failed())
            problems->add ("Style sheet " + id + ": " + r.getErrorMessage());

        for (const auto& w : parser.getWarnings())
            problems->add ("Style sheet " + id + ": " + w);
    }

    return parser.createCollection();
}

} // namespace quor::multipage
