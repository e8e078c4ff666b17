#include "scripting/api_objects/ScriptingApiEngine.h"

#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/FrontendHandler.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/containers/PropertySetBuilder.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/ValueConversions.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

#include <cmath>
#include <typeinfo>

namespace quor::ScriptingApi
{

namespace
{
// Script JSON files and compressed JSON are a script's own data, never engine state:
// anything larger is refused rather than read into memory.
constexpr juce::int64 maxJsonFileBytes = 64 * 1024 * 1024;
constexpr size_t maxCompressedJsonBytes = 64 * 1024 * 1024;
constexpr size_t maxExpandedJsonBytes = 64 * 1024 * 1024;
constexpr size_t maxValueTreeBytes = 16 * 1024 * 1024;

// JUCE's JSON parser recurses once per nesting level.
constexpr int maxJsonDepth = 256;

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

/** The value of JSON text, its objects those a script makes; void for invalid or too deeply
    nested text or overlong numbers. */
juce::var parseBoundedJson (const juce::String& text)
{
    juce::var parsed;
    return parser_text::parseJson (text, maxJsonDepth, parsed, &ScriptObject::jsonObjects()).wasOk() ? parsed : juce::var();
}

/** A copy of the value whose numbers carry at most the given decimal places. JUCE 7's JSON
    writer ignores its decimal-places argument and writes every double in full, so the
    rounding is done on the value. Plain objects and arrays are copied; other objects (buffers,
    script objects) write themselves. The caller has checked that the value can be walked. */
juce::var roundedForJson (const juce::var& v, int places)
{
    if (v.isDouble())
    {
        const double d = parser_text::toDouble (v);
        const double scale = std::pow (10.0, places);

        // Past this the scaled number has no fraction left to round.
        if (! std::isfinite (d) || std::abs (d) * scale >= 9.0e15)
            return v;

        return std::round (d * scale) / scale;
    }

    if (auto* a = v.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (a->size());

        for (auto& e : *a)
            copy.add (roundedForJson (e, places));

        return copy;
    }

    if (auto* o = v.getDynamicObject(); quor::ScriptObject::isPlainObject (o))
    {
        juce::var copy (new juce::DynamicObject());

        {
            ObjectPropertyWriter properties (*copy.getDynamicObject());

            for (auto& nv : o->getProperties())
                properties.set (nv.name, roundedForJson (nv.value, places));
        }

        return copy;
    }

    return v;
}

juce::String createXmlDocument (const juce::ValueTree& tree)
{
    auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format; // declaration with "UTF-8", wrapped at 60
    format.newLineChars = "\n";
    return xml->toString (format);
}

/** The product's "User Presets" folder, where relative JSON names resolve: the plain folder, a
    redirect is not followed here. */
juce::File userPresetsFolder()
{
    return FrontendHandler::getProductDataFolder().getChildFile (FrontendHandler::userPresetsFolderName);
}
} // namespace

juce::File Engine::resolveJsonFile (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (fileName))
        return juce::File (fileName);

    // The name stays below the folder by its text, and once every link on the way is followed:
    // a save writes through a link, and a load reads through one.
    const auto root = userPresetsFolder();
    const auto file = root.getChildFile (fileName.replaceCharacter ('\\', '/'));
    return file.isAChildOf (root) && ResolvedPath::isBelow (file, root) ? file : juce::File();
}

void Engine::dumpAsJSON (juce::var object, juce::String fileName)
{
    if (! (object.isObject() || object.isArray()))
        return;

    const auto file = resolveJsonFile (fileName);

    if (file == juce::File())
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "dumpAsJSON: no file for the name " + fileName.substring (0, 200));
        return;
    }

    if (! ScriptValueGraph::checkWalkable (object, "dumpAsJSON"))
        return;

    const auto text = juce::JSON::toString (roundedForJson (object, 8), false, 8).removeCharacters ("\r");

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a text cut
    // by a full disk in place of the file and count it as written. No folder is made for it.
    if (const auto r = SiblingFileWriter::replaceText (file, text, nullptr); r.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "dumpAsJSON: " + SiblingFileWriter::describeFailure (file, r.getErrorMessage()));
}

juce::var Engine::loadFromJSON (juce::String fileName)
{
    const auto file = resolveJsonFile (fileName);

    if (! file.exists())
        return {};

    juce::var parsed;

    if (const auto r = outside_data::readJson (file, maxJsonFileBytes, maxJsonDepth, parsed, &ScriptObject::jsonObjects()); r.failed())
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadFromJSON: " + file.getFileName() + " was not read: " + r.getErrorMessage());
        return {};
    }

    return parsed;
}

juce::String Engine::compressJSON (juce::var object)
{
    if (! ScriptValueGraph::checkWalkable (object, "compressJSON"))
        return {};

    // One line, 15 places, UTF-8 with its terminating zero, one zstd frame at level 19.
    const auto text = juce::JSON::toString (roundedForJson (object, 15), true, 15);
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    Compressor compressor;

    if (compressor.compressInplace (bytes).failed())
        return {};

    return bytes.toBase64Encoding();
}

juce::var Engine::uncompressJSON (juce::String b64)
{
    juce::MemoryBlock bytes;

    if (BoundedBase64::decode (b64, bytes, maxCompressedJsonBytes).failed())
        return {};

    Compressor compressor;

    if (compressor.expandInplace (bytes, maxExpandedJsonBytes).failed())
        return {};

    // The text ends at its first zero byte; it must be valid UTF-8.
    auto* data = static_cast<const char*> (bytes.getData());
    const auto length = (size_t) (std::find (data, data + bytes.getSize(), '\0') - data);

    juce::String text;

    if (length == 0 || utf8::toText (data, length, text).failed())
        return {};

    return parseBoundedJson (text);
}

juce::String Engine::decodeBase64ValueTree (juce::String b64Data)
{
    // First a zlib-compressed binary tree, then a plain one. (The text's own bytes are never
    // a zstd frame: its magic number is no text, so that attempt is not made.)
    auto tree = valueTreeFromBase64 (b64Data);

    if (! tree.isValid())
    {
        juce::MemoryBlock bytes;

        if (BoundedBase64::decode (b64Data, bytes, maxValueTreeBytes).wasOk())
            BoundedValueTreeReader::read (bytes, tree);
    }

    return tree.isValid() ? createXmlDocument (tree) : juce::String();
}

} // namespace quor::ScriptingApi
