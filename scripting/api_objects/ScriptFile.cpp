#include "scripting/api_objects/ScriptFile.h"

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolReference.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/XDisplayName.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/valuetree/ValueConversions.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/text/ParserTextCheck.h"

#include <juce_cryptography/juce_cryptography.h>

namespace quor::ScriptingObjects
{

namespace
{
juce::BlowFish makeCipher (const juce::String& key)
{
    // The first N UTF-8 bytes of the key, N being its number of characters (at most 72).
    const auto utf8 = key.toUTF8();
    const auto numBytes = (int) juce::jmin ((size_t) 72, (size_t) key.length());

    if (numBytes == 0)
    {
        const char zero = 0;
        return juce::BlowFish (&zero, 1);
    }

    return juce::BlowFish (utf8.getAddress(), numBytes);
}

/** JSON text that holds an object or an array at the top, else void; its objects are those
    a script makes. Text nested deeper than ScriptFile::maxJsonDepth or with overlong numbers
    is not parsed. */
juce::var parseObjectOrArray (const juce::String& text)
{
    juce::var parsed;

    if (parser_text::parseJson (text, ScriptFile::maxJsonDepth, parsed, &ScriptObject::jsonObjects()).failed())
        return {};

    return parsed.isObject() || parsed.isArray() ? parsed : juce::var();
}
} // namespace

ScriptFile::ScriptFile (ScriptObjectOwner* owner, const juce::File& file)
    : ConstScriptingObject (owner, 4),
      f (file)
{
    addConstant ("FullPath", 0);
    addConstant ("NoExtension", 1);
    addConstant ("Extension", 2);
    addConstant ("Filename", 3);

    using F = ScriptFile;
    using api_wrapper::add;

    add<&F::getParentDirectory> (*this, "getParentDirectory");
    add<&F::getChildFile> (*this, "getChildFile");
    add<&F::createDirectory> (*this, "createDirectory");
    add<&F::getSize> (*this, "getSize");
    add<&F::getHash> (*this, "getHash");
    add<&F::toString> (*this, "toString");
    add<&F::isFile> (*this, "isFile");
    add<&F::getBytesFreeOnVolume> (*this, "getBytesFreeOnVolume");
    add<&F::setExecutePermission> (*this, "setExecutePermission");
    add<&F::startAsProcess> (*this, "startAsProcess");
    add<&F::isDirectory> (*this, "isDirectory");
    add<&F::deleteFileOrDirectory> (*this, "deleteFileOrDirectory");
    add<&F::hasWriteAccess> (*this, "hasWriteAccess");
    add<&F::writeObject> (*this, "writeObject");
    add<&F::writeString> (*this, "writeString");
    add<&F::writeEncryptedObject> (*this, "writeEncryptedObject");
    add<&F::writeAudioFile> (*this, "writeAudioFile");
    add<&F::loadAsString> (*this, "loadAsString");
    add<&F::loadAsObject> (*this, "loadAsObject");
    add<&F::loadAsAudioFile> (*this, "loadAsAudioFile");
    add<&F::loadEncryptedObject> (*this, "loadEncryptedObject");
    add<&F::loadMidiMetadata> (*this, "loadMidiMetadata");
    add<&F::loadAudioMetadata> (*this, "loadAudioMetadata");
    add<&F::rename> (*this, "rename");
    add<&F::move> (*this, "move");
    add<&F::copy> (*this, "copy");
    add<&F::show> (*this, "show");
    add<&F::isChildOf> (*this, "isChildOf");
    add<&F::isSameFileAs> (*this, "isSameFileAs");
    add<&F::getNonExistentSibling> (*this, "getNonExistentSibling");
    add<&F::extractZipFile> (*this, "extractZipFile");
    add<&F::getNumZippedItems> (*this, "getNumZippedItems");
    add<&F::setReadOnly> (*this, "setReadOnly");
    add<&F::toReferenceString> (*this, "toReferenceString");
    add<&F::getRelativePathFrom> (*this, "getRelativePathFrom");
    add<&F::loadFromXmlFile> (*this, "loadFromXmlFile");
    add<&F::writeAsXmlFile> (*this, "writeAsXmlFile");
    add<&F::loadAsMidiFile> (*this, "loadAsMidiFile");
    add<&F::writeMidiFile> (*this, "writeMidiFile");
    add<&F::getRedirectedFolder> (*this, "getRedirectedFolder");
}

ScriptFile::~ScriptFile() = default;

ScriptFile* ScriptFile::fromVar (const juce::var& v)
{
    return dynamic_cast<ScriptFile*> (v.getObject());
}

juce::var ScriptFile::makeFile (const juce::File& other) const
{
    return juce::var (new ScriptFile (getOwner(), other));
}

bool ScriptFile::readText (const char* call, juce::String& text) const
{
    // A regular file of at most maxReadBytes in strict UTF-8: a link to a device or a FIFO
    // is refused before it is read.
    const auto r = outside_data::readText (f, maxReadBytes, text);
    reportRefusedRead (call, r);
    return r.wasOk();
}

void ScriptFile::reportRefusedRead (const char* call, const juce::Result& read) const
{
    // A missing file reads as nothing without a word, as scripts ask for files not written
    // yet; a file that is there and refused (a folder, a FIFO, a link that leads round in a
    // loop or to nothing, a file too large, bytes that are no text) names itself and why.
    if (read.wasOk() || read.getErrorMessage() == RegularFile::describe (RegularFile::Refusal::missing, 0))
        return;

    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, juce::String (call) + ": " + f.getFullPathName() + " can't be read: " + read.getErrorMessage());
}

bool ScriptFile::isProtectedFolder (const juce::File& file)
{
    if (file == juce::File() || file.getFullPathName().isEmpty())
        return true;

    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);

    const juce::File kept[] = {
        FrontendHandler::getUserPresetsFolder(),
        FrontendHandler::getProductDataFolder().getChildFile (FrontendHandler::userPresetsFolderName),
        FrontendHandler::getProductDataFolder(),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory),
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
    };

    for (auto& k : kept)
        if (k != juce::File() && (file == k || k.isAChildOf (file)))
            return true;

    return roots.contains (file);
}

juce::var ScriptFile::getParentDirectory() { return makeFile (f.getParentDirectory()); }
juce::var ScriptFile::getChildFile (juce::String name) { return makeFile (f.getChildFile (name)); }

juce::var ScriptFile::createDirectory (juce::String name)
{
    const auto child = f.getChildFile (name);

    if (! child.isDirectory())
        child.createDirectory();

    return makeFile (child);
}

juce::int64 ScriptFile::getSize() { return f.getSize(); }

juce::String ScriptFile::getHash()
{
    // A regular file only, read to the size it had when opened: a FIFO's open would wait for
    // a writer, and /dev/zero never ends.
    auto refusal = RegularFile::Refusal::none;
    auto in = RegularFile::open (f, refusal);

    if (in == nullptr)
    {
        reportRefusedRead ("File.getHash", juce::Result::fail (RegularFile::describe (refusal, 0)));
        return juce::String::repeatedString ("0", 64);
    }

    return juce::SHA256 (*in).toHexString();
}

juce::String ScriptFile::toString (int formatType)
{
    const auto path = f.getFullPathName();

    switch (formatType)
    {
        case 0: return path;
        case 1: return f.getFileNameWithoutExtension();
        case 2: return f.getFileExtension();
        case 3: return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
        default: break;
    }

    raiseScriptError ("Illegal formatType argument " + juce::String (formatType));
    return {};
}

bool ScriptFile::isFile() { return f.existsAsFile(); }
juce::int64 ScriptFile::getBytesFreeOnVolume() { return f.getBytesFreeOnVolume(); }

bool ScriptFile::startAsProcess (juce::String parameters)
{
    // Without a desktop the system's opener would wait for a display that never comes.
    if (! hasDesktop())
        return false;

    return f.exists() && f.startAsProcess (parameters);
}

bool ScriptFile::isDirectory() { return f.isDirectory(); }

bool ScriptFile::deleteFileOrDirectory()
{
    if (! f.exists())
        return false;

    if (isProtectedFolder (f))
    {
        raiseScriptError ("deleteFileOrDirectory: " + f.getFullPathName() + " is a protected folder");
        return false;
    }

    return f.isDirectory() ? f.deleteRecursively (false) : f.deleteFile();
}

bool ScriptFile::hasWriteAccess()
{
    return ! f.existsAsFile() || f.hasWriteAccess();
}

bool ScriptFile::writeObject (juce::var value)
{
    return writeString (juce::JSON::toString (value, false, 15));
}

bool ScriptFile::writeString (juce::String text)
{
    // Through a sibling whose write is checked: JUCE's replaceWithText does not look at what its
    // write did, so a disk that filled up half way put the cut text in place and answered true.
    // A missing folder stays a failure, as it was: a write does not make folders. The script
    // sees false, and the console says which file and why.
    const auto r = SiblingFileWriter::replaceText (f, text, "\n");

    if (r.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "File.writeString: " + SiblingFileWriter::describeFailure (f, r.getErrorMessage()));

    return r.wasOk();
}

bool ScriptFile::writeEncryptedObject (juce::var value, juce::String key)
{
    const auto text = juce::JSON::toString (value, true, 15);
    juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    makeCipher (key).encrypt (data);
    return writeString (data.toBase64Encoding());
}

juce::String ScriptFile::loadAsString()
{
    juce::String text;
    readText ("File.loadAsString", text);
    return text;
}

juce::var ScriptFile::loadAsObject()
{
    juce::String text;
    return readText ("File.loadAsObject", text) ? parseObjectOrArray (text) : juce::var();
}

juce::var ScriptFile::loadEncryptedObject (juce::String key)
{
    juce::String text;

    if (! readText ("File.loadEncryptedObject", text))
        return {};

    juce::MemoryBlock data;

    // JUCE's own reader reserves whatever byte count the text claims ("-1." is 2^64 - 1).
    if (BoundedBase64::decode (text, data, (size_t) maxReadBytes).failed() || data.isEmpty())
        return {};

    if (data.getSize() % 8 == 0)
    {
        // The padding is checked here, not by the cipher: a wrong key keeps the full length.
        const auto cipher = makeCipher (key);
        auto* words = static_cast<juce::uint32*> (data.getData());

        for (size_t i = 0; i + 1 < data.getSize() / 4; i += 2)
            cipher.decrypt (words[i], words[i + 1]);

        const auto last = (size_t) static_cast<const juce::uint8*> (data.getData())[data.getSize() - 1];

        if (last >= 1 && last <= 8 && last <= data.getSize())
            data.setSize (data.getSize() - last);
    }

    // A wrong key gives bytes that are no text: they are refused, not read as text.
    juce::String plain;

    if (outside_data::toText (data.getData(), strnlen (static_cast<const char*> (data.getData()), data.getSize()), plain).failed())
        return {};

    return parseObjectOrArray (plain);
}

bool ScriptFile::rename (juce::String newName)
{
    auto path = f.getFullPathName();
    const auto dot = path.lastIndexOfChar ('.');
    const auto extension = dot > path.lastIndexOfChar ('\\') && dot > path.lastIndexOfChar ('/') ? path.substring (dot) : juce::String();
    const auto target = f.getParentDirectory().getChildFile (newName).withFileExtension (extension);
    return f.moveFileTo (target);
}

bool ScriptFile::move (juce::var target)
{
    // A file goes through the checked move: across volumes JUCE's moveFileTo would take a copy
    // that a full disk cut short for whole, after removing the target, and remove the source.
    if (auto* other = fromVar (target))
        return f.existsAsFile() ? SiblingFileWriter::moveFile (f, other->f).wasOk() : f.moveFileTo (other->f);

    raiseScriptError ("target is not a file");
    return false;
}

bool ScriptFile::copy (juce::var target)
{
    // Through a sibling whose write is checked: JUCE's copyFileTo removes the target first and
    // does not look at what its writes did, so a disk that filled up half way left a cut copy
    // in place of the old file and answered true. No folder is made for it, as before. The
    // script sees false, and the console says which file and why.
    if (auto* other = fromVar (target))
    {
        const auto r = SiblingFileWriter::copy (f, other->f);

        if (r.failed())
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "File.copy: " + SiblingFileWriter::describeFailure (other->f, r.getErrorMessage()));

        return r.wasOk();
    }

    raiseScriptError ("target is not a file");
    return false;
}

void ScriptFile::show()
{
    if (! hasDesktop())
        return;

    const auto file = f;
    juce::MessageManager::callAsync ([file] { file.revealToUser(); });
}

bool ScriptFile::hasDesktop()
{
   #if JUCE_LINUX || JUCE_BSD
    return XDisplayName::isNamed() || juce::SystemStats::getEnvironmentVariable ("WAYLAND_DISPLAY", {}).isNotEmpty();
   #else
    return true;
   #endif
}

bool ScriptFile::isChildOf (juce::var otherFile, bool checkSubdirectories)
{
    auto* other = fromVar (otherFile);

    if (other == nullptr)
        return false;

    return checkSubdirectories ? f.isAChildOf (other->f) : f.getParentDirectory() == other->f;
}

bool ScriptFile::isSameFileAs (juce::var otherFile)
{
    auto* other = fromVar (otherFile);
    return other != nullptr && other->f == f;
}

juce::var ScriptFile::getNonExistentSibling()
{
    return makeFile (f.getNonexistentSibling (false));
}

void ScriptFile::setReadOnly (bool shouldBeReadOnly, bool applyRecursively)
{
    f.setReadOnly (shouldBeReadOnly, applyRecursively);
}

juce::String ScriptFile::getRelativePathFrom (juce::var otherFile)
{
    auto* other = fromVar (otherFile);

    if (other == nullptr)
    {
        raiseScriptError ("otherFile is not a file");
        return {};
    }

    if (! other->f.isDirectory())
        raiseScriptError ("otherFile is not a directory");

    return f.getRelativePathFrom (other->f).replaceCharacter ('\\', '/');
}

juce::var ScriptFile::loadFromXmlFile()
{
    // Refuses what JUCE's parser cannot survive (deep nesting, entities, instructions) and what
    // its tree conversion cannot (a binary attribute whose count claims more than it holds).
    // Any XML a user has may hold text: it is left out, as JUCE's conversion leaves it out.
    juce::ValueTree tree;
    const BoundedXmlReader::Limits limits { maxReadBytes, 1 << 20, maxJsonDepth };
    auto treeLimits = outside_data::treeLimitsFor (limits);
    treeLimits.textElements = BoundedXmlReader::TextElements::leftOut;

    if (const auto r = outside_data::readXmlTree (f, limits, treeLimits, tree); r.failed())
    {
        reportRefusedRead ("File.loadFromXmlFile", r);
        return {};
    }

    juce::var result (new juce::DynamicObject());
    valueTreeToVar (result, tree);
    return result;
}

bool ScriptFile::writeAsXmlFile (juce::var value, juce::String tagName)
{
    // Only an object or a non-empty array makes a tree; nothing else is written.
    const bool hasTree = value.getDynamicObject() != nullptr || (value.isArray() && value.size() > 0);

    if (! hasTree || tagName.isEmpty() || ! juce::XmlElement::isValidXmlName (tagName))
        return false;

    const auto tree = varToValueTree (value, juce::Identifier (tagName));
    auto xml = tree.isValid() ? tree.createXml() : nullptr;

    if (xml == nullptr)
        return false;

    juce::XmlElement::TextFormat document;
    document.lineWrapLength = 60;
    document.newLineChars = "\n";
    return writeString (xml->toString (document));
}

juce::var ScriptFile::getRedirectedFolder()
{
    if (f.existsAsFile())
        raiseScriptError ("getRedirectedFolder() must be used with a directory");

    if (! f.isDirectory())
        return juce::var (this);

    // The project folders' own redirect reader: bounded, UTF-8 checked, no ".." parts.
    auto target = f;
    const auto linkText = FileHandlerBase::readLinkFileText (FileHandlerBase::getLinkFile (f));

    if (linkText.isNotEmpty())
    {
        const auto linked = FileHandlerBase::getRedirectTarget (linkText);

        if (linked != juce::File() && linked.isDirectory())
            target = linked;
    }

    if (! target.getFullPathName().equalsIgnoreCase (f.getFullPathName()))
        return makeFile (target);

    return juce::var (this);
}

juce::String ScriptFile::toReferenceString (juce::String folderType)
{
    if (! folderType.endsWithChar ('/'))
        folderType << '/';

    for (int kind = FileHandlerBase::AudioFiles; kind <= FileHandlerBase::Documentation; ++kind)
    {
        if (folderType == FileHandlerBase::getFolderName (kind))
        {
            auto* mc = api_owner::getMainController (getOwnerProcessor());
            const auto* host = mc != nullptr ? mc->getResourcePoolHost() : nullptr;
            return PoolReference (host, f.getFullPathName(), kind).getReferenceString();
        }
    }

    raiseScriptError ("Illegal folder type");
    return {};
}

} // namespace quor::ScriptingObjects
