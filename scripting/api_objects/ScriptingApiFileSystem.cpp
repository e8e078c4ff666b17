/*
 * Turns script calls into file-system work and hands files back as ScriptFile objects made for the
 * owner. Location numbers run through getLocationOfController, which answers the expansions folder
 * from the owner's controller and leaves the rest to the static getLocation. Inside the class, an
 * empty File means that nothing was found; at the script boundary it becomes an empty var or a 0.
 * The two browse calls meet in launchChooser, which only posts the dialog, so they return before
 * the user has answered and the choice arrives through the callback. The RSA pair must keep the
 * same byte order in both directions.
 */
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "tools/platform/FolderWalk.h"
#include "tools/text/Utf8.h"

#include "compression/pools/PoolReference.h"
#include "core/main_controller/ControllerPoolHost.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/platform/WindowScreen.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::ScriptingApi
{

using ScriptingObjects::ScriptFile;

FileSystem::FileSystem (ProcessorWithScriptingContent* owner)
    : ApiClass (11),
      ScriptingObject (owner)
{
    // The values are those of the Location enum. fromReferenceString also searches these constants
    // by value to name a rejected location in its error text, so a constant left out here would
    // show up there with an empty name.
    addConstant ("Samples", Samples);
    addConstant ("Expansions", Expansions);
    addConstant ("AudioFiles", AudioFiles);
    addConstant ("UserPresets", UserPresets);
    addConstant ("AppData", AppData);
    addConstant ("UserHome", UserHome);
    addConstant ("Documents", Documents);
    addConstant ("Desktop", Desktop);
    addConstant ("Downloads", Downloads);
    addConstant ("Applications", Applications);
    addConstant ("Temp", Temp);

    using F = FileSystem;
    using api_wrapper::add;
    add<&F::getFolder> (*this, "getFolder");
    add<&F::findFiles> (*this, "findFiles");
    add<&F::getSystemId> (*this, "getSystemId");
    add<&F::descriptionOfSizeInBytes> (*this, "descriptionOfSizeInBytes");
    add<&F::browse> (*this, "browse");
    add<&F::browseForDirectory> (*this, "browseForDirectory");
    add<&F::fromAbsolutePath> (*this, "fromAbsolutePath");
    add<&F::fromReferenceString> (*this, "fromReferenceString");
    add<&F::getBytesFreeOnVolume> (*this, "getBytesFreeOnVolume");
    add<&F::encryptWithRSA> (*this, "encryptWithRSA");
    add<&F::decryptWithRSA> (*this, "decryptWithRSA");
    add<&F::findFileSystemRoots> (*this, "findFileSystemRoots");
    add<&F::loadExampleAssets> (*this, "loadExampleAssets");
}

FileSystem::~FileSystem() = default;

// Static, so it has no owner to ask: Expansions falls through to the empty File here, just as
// Samples does. Callers that hold an object go through getLocationOfController instead.
juce::File FileSystem::getLocation (int locationType)
{
    auto special = [] (juce::File::SpecialLocationType t) { return juce::File::getSpecialLocation (t); };

    switch (locationType)
    {
        case AudioFiles:   return FrontendHandler::getAudioFilesFolder();
        case UserPresets:  return FrontendHandler::getUserPresetsFolder();
        case AppData:      return FrontendHandler::getProductDataFolder();
        case UserHome:     return special (juce::File::userHomeDirectory);
        case Documents:    return special (juce::File::userDocumentsDirectory);
        case Desktop:      return special (juce::File::userDesktopDirectory);
        // Built as a child path of the home folder, since JUCE has no special location for
        // downloads. The path is returned whether or not the folder is there.
        case Downloads:    return special (juce::File::userHomeDirectory).getChildFile ("Downloads");
        case Applications: return special (juce::File::globalApplicationsDirectory);
        case Temp:         return special (juce::File::tempDirectory);
        default:           return {};
    }
}

juce::File FileSystem::getLocationOfController (int locationType) const
{
    if (locationType == Expansions)
    {
        auto* mc = api_owner::getMainController (getOwnerProcessor());
        auto* expansions = mc != nullptr ? mc->getExpansionServices() : nullptr;
        // Without a controller or its expansion services the answer is an empty File, which
        // getFolder then rejects as not being a directory.
        return expansions != nullptr ? expansions->getExpansionFolder() : juce::File();
    }

    return getLocation (locationType);
}

// Accepts either a File object or a location constant, and is used for the dialogs' start folder
// and for the volume query. The file of a File object is taken as it is, without a check that it
// exists.
juce::File FileSystem::resolveLocationArgument (const juce::var& location) const
{
    if (auto* sf = ScriptFile::fromVar (location))
        return sf->getFile();

    // Only integer vars count as constants: 5 gives the user's home folder, while 5.0 held as a
    // double, a string or an undefined value ends in the empty File below.
    if (location.isInt() || location.isInt64())
        return getLocationOfController ((int) location);

    return {};
}

juce::var FileSystem::getFolder (juce::var locationType)
{
    const auto folder = getLocationOfController (api_wrapper::toIntSaturating (locationType));

    // Covers the empty File of an unknown location and also a real path with no folder behind it,
    // so a script gets an object only for a directory that exists at this moment.
    if (! folder.isDirectory())
        return {};

    return juce::var (new ScriptFile (getOwner(), folder));
}

// Returns an array in every case: an argument that is no File object, or whose file is no
// directory, gives an empty array and no error.
juce::var FileSystem::findFiles (juce::var directory, juce::String wildcard, bool recursive)
{
    juce::Array<juce::var> result;
    auto* sf = ScriptFile::fromVar (directory);

    if (sf == nullptr || ! sf->getFile().isDirectory())
        return result;

    // The shared walk: no link walked into or followed out of the folder, no name that is not UTF-8.
    FolderWalk::Options options;
    // An empty wildcard means every name. Folders are matched as well as files, so the result can
    // hold both.
    options.pattern = wildcard.isEmpty() ? juce::String ("*") : wildcard;
    options.find = FolderWalk::Find::filesAndFolders;
    options.recursive = recursive;
    options.skipHidden = true;

    // The walk reads more entries than the cap and keeps every match it reads (it lists no more
    // than it reads), so that a folder of more matches than the cap is read whole: the cut below
    // keeps the first by path and is said once, here, with the cap's number.
    options.maxEntries = maxReadEntries;
    options.maxResults = maxReadEntries;
    const auto found = FolderWalk::list (sf->getFile(), options);
    int count = 0;

    // What the walk passed over is a warning in the module's console; the files it found are
    // the answer all the same.
    if (auto* owner = getOwnerProcessor())
        for (const auto& line : found.passedOver())
            owner->writeSoftError ("FileSystem.findFiles: " + line);

    for (const auto& f : found.files)
    {
        // Counted before adding: match 100001 raises the error and leaves the loop, so the array
        // keeps the first 100000. A folder with exactly 100000 matches passes without a message.
        if (++count > maxFoundFiles)
        {
            raiseScriptError ("findFiles: more than " + juce::String (maxFoundFiles) + " results, the rest is left out");
            break;
        }

        result.add (juce::var (new ScriptFile (getOwner(), f)));
    }

    return result;
}

juce::String FileSystem::getSystemId() const
{
    return juce::SystemStats::getUniqueDeviceID();
}

juce::String FileSystem::descriptionOfSizeInBytes (juce::int64 bytes) const
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

// Shared by browse and browseForDirectory. The arguments are resolved on the calling thread, and
// the dialog itself is created later on the message thread, because JUCE's GUI classes belong
// there. What the lambdas need is captured by value, since this call has long returned when they
// run.
void FileSystem::launchChooser (const juce::var& startFolder, const juce::String& title, const juce::String& wildcard,
                                int flags, const juce::var& callback)
{
    // A dialog whose answer no function would hear is not shown at all.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (callback.getObject()) == nullptr)
        return;

    auto holder = std::make_shared<WeakCallbackHolder> (getOwner(), this, callback, 1);
    holder->setHighPriority (true);
    // The dialog can stay open well after the calling script code has finished, so the function
    // must be kept alive until the user answers.
    holder->holdStrongReference();

    const auto start = resolveLocationArgument (startFolder);
    // Held weakly because the owner may be deleted while the dialog is open. The inner lambda
    // looks at it again before it makes a ScriptFile.
    juce::WeakReference<ScriptObjectOwner> owner (getOwner());

    juce::MessageManager::callAsync ([holder, start, title, wildcard, flags, owner]
    {
        if (! WindowScreen::isAvailableFor (title))
            return;

        // Shared so that the result lambda can hold on to the chooser: launchAsync returns at
        // once, and a chooser local to this block would be destroyed there, taking its dialog with
        // it.
        auto chooser = std::make_shared<juce::FileChooser> (title, start, wildcard);

        chooser->launchAsync (flags, [holder, chooser, owner] (const juce::FileChooser& fc)
        {
            // An empty result list means that the user cancelled. The callback is then not called,
            // so a script can't wait for it as a sign that the dialog has closed.
            if (fc.getResults().isEmpty() || owner.get() == nullptr)
                return;

            holder->call (juce::var (new ScriptFile (owner.get(), fc.getResult())));
        });
    });
}

// Saving asks before an existing file is overwritten. Neither mode sets the flag for multiple
// selection, so one file is what the callback gets.
void FileSystem::browse (juce::var startFolder, bool forSaving, juce::String wildcard, juce::var callback)
{
    using FC = juce::FileBrowserComponent;
    const int flags = forSaving ? FC::saveMode | FC::canSelectFiles | FC::warnAboutOverwriting
                                : FC::openMode | FC::canSelectFiles;
    launchChooser (startFolder, forSaving ? "Save file" : "Open file", wildcard, flags, callback);
}

void FileSystem::browseForDirectory (juce::var startFolder, juce::var callback)
{
    using FC = juce::FileBrowserComponent;
    launchChooser (startFolder, "Browse for directory", {}, FC::openMode | FC::canSelectDirectories, callback);
}

juce::var FileSystem::fromAbsolutePath (juce::String path)
{
    // Checked first because juce::File expects a full path and asserts on a relative one. Whether
    // the file exists is not tested.
    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::var (new ScriptFile (getOwner(), juce::File (path)));
}

juce::var FileSystem::fromReferenceString (juce::String referenceString, juce::var locationType)
{
    // Only three locations name a pool's folder kind. Anything else is a soft error, and the
    // reference is still read, with no kind (its wildcard folders then resolve to nothing).
    int folderType = FileHandlerBase::numSubDirectories;

    if (locationType.isInt() || locationType.isInt64() || locationType.isBool())
    {
        const auto location = api_wrapper::toIntSaturating (locationType);

        // The enum values of FileSystem and of FileHandlerBase are separate sets, so they are
        // mapped by name and not cast. Passing UserHome (5), for instance, reports "UserHome" in
        // the error and goes on with numSubDirectories as the kind.
        switch (location)
        {
            case AudioFiles:  folderType = FileHandlerBase::AudioFiles; break;
            case Samples:     folderType = FileHandlerBase::Samples; break;
            case UserPresets: folderType = FileHandlerBase::UserPresets; break;
            default:
            {
                // The constant's name (empty for a number that is no constant).
                juce::String name;

                for (int i = 0; i < getNumConstants(); ++i)
                    if ((int) getConstantValue (i) == location)
                        name = getConstantName (i).toString();

                reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                         "fromReferenceString: \"" + name + "\" is not a valid locationType");
                break;
            }
        }
    }
    else
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "fromReferenceString: You need to pass in a constant from FileSystem "
                                                                  "(eg. FileSystem.AudioFiles) as locationType)");
    }

    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return {};

    // A controller without resource pools (no front end) still resolves against its folders.
    std::unique_ptr<ControllerPoolHost> ownHost;
    const PoolHost* host = mc->getResourcePoolHost();

    // ownHost is declared outside this block because host points into it and is still used when
    // the reference is built below.
    if (host == nullptr)
        host = (ownHost = std::make_unique<ControllerPoolHost> (*mc)).get();

    const PoolReference reference (host, referenceString, folderType);

    // For an absolute path the reference string itself is the path, so no folder lookup is needed.
    if (reference.isAbsoluteFile())
        return juce::var (new ScriptFile (getOwner(), juce::File (referenceString)));

    if (reference.getMode() == PoolReference::Invalid || reference.isEmbeddedReference() || reference.getFile() == juce::File())
        return {};

    return juce::var (new ScriptFile (getOwner(), reference.getFile()));
}

juce::int64 FileSystem::getBytesFreeOnVolume (juce::var location)
{
    const auto f = resolveLocationArgument (location);
    // An unresolved location, such as the Samples constant, answers 0 and so looks the same to a
    // script as a full volume.
    return f == juce::File() ? 0 : f.getBytesFreeOnVolume();
}

juce::String FileSystem::encryptWithRSA (juce::String text, juce::String privateKey)
{
    // The text becomes one large number, its UTF-8 bytes read with the lowest first. "AB" is 0x41,
    // 0x42 and so gives 0x4241 before the key is applied. The terminating zero is not counted in.
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::BigInteger value;
    value.loadFromMemoryBlock (bytes);

    juce::RSAKey key (privateKey);
    key.applyToValue (value);
    return value.toString (16);
}

// Reverses encryptWithRSA with the other half of the same key pair: hex to number, key, then bytes
// back to text. An empty string is the answer for an invalid key, a zero value or bytes that are
// not UTF-8.
juce::String FileSystem::decryptWithRSA (juce::String encryptedText, juce::String publicKey)
{
    juce::BigInteger value;
    value.parseString (encryptedText, 16);

    juce::RSAKey key (publicKey);

    if (! key.isValid())
        return {};

    key.applyToValue (value);

    if (value.isZero())
        return {};

    const auto bytes = value.toMemoryBlock();
    const auto* data = static_cast<const char*> (bytes.getData());
    // Rounds the used bits up to whole bytes. For 0x4241 the highest set bit is 14, so (14 + 8) /
    // 8 gives 2 bytes, the two letters of "AB". A zero value, whose highest bit is -1, has already
    // returned above.
    const auto numBytes = (size_t) ((value.getHighestBit() + 8) / 8);

    // The strict check: a wrong key gives any bytes, and JUCE's own check passes overlong
    // forms and surrogates.
    juce::String text;

    if (utf8::toText (data, numBytes, text).failed())
        return {};

    return text;
}

juce::var FileSystem::findFileSystemRoots()
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);

    juce::Array<juce::var> result;

    for (auto& r : roots)
        result.add (juce::var (new ScriptFile (getOwner(), r)));

    return result;
}

} // namespace quor::ScriptingApi
