#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "FileSystem": location constants, file look-ups and searches, the system's file dialogs
    and RSA texts. The files it hands out are "File" objects (ScriptingObjects::ScriptFile).

    Locations: "AudioFiles", "AppData" (created when missing) and "UserPresets" (not created)
    are the product's folders below the application-data folder; the user's folders are
    JUCE's special locations. "Expansions" is the expansion handler's folder (created when
    missing, following its redirect). "Samples" resolves to no folder in this build (the
    product has none). fromReferenceString reads a pool reference ("{PROJECT_FOLDER}",
    "{EXP::name}", an absolute path) for the audio-file, sample or user-preset kind; other
    locations are a soft error and the reference is read without a kind.

    Threads: the thread of the calling script; the dialogs run on the message thread and
    post their callback to the script thread pool.
*/
class FileSystem : public ApiClass,
                   public ScriptingObject
{
public:
    enum Location { AudioFiles = 0, Expansions, Samples, UserPresets, AppData, UserHome, Documents, Desktop, Downloads,
                    Applications, Temp, numLocations };

    explicit FileSystem (ProcessorWithScriptingContent* owner);
    ~FileSystem() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("FileSystem"); return id; }

    /** The folder of a location constant (whether or not it exists); an empty File for
        other values. Creates "AudioFiles" and "AppData" when missing. */
    static juce::File getLocation (int locationType);

    juce::var getFolder (juce::var locationType);
    juce::var findFiles (juce::var directory, juce::String wildcard, bool recursive);
    juce::String getSystemId() const;
    juce::String descriptionOfSizeInBytes (juce::int64 bytes) const;
    void browse (juce::var startFolder, bool forSaving, juce::String wildcard, juce::var callback);
    void browseForDirectory (juce::var startFolder, juce::var callback);
    juce::var fromAbsolutePath (juce::String path);

    /** The file a pool reference names (see the class comment); undefined for an invalid
        reference, embedded data or an expansion that is not installed. */
    juce::var fromReferenceString (juce::String referenceString, juce::var locationType);
    juce::int64 getBytesFreeOnVolume (juce::var location);
    juce::String encryptWithRSA (juce::String text, juce::String privateKey);
    juce::String decryptWithRSA (juce::String encryptedText, juce::String publicKey);
    juce::var findFileSystemRoots();
    void loadExampleAssets() {}

    /** At most this many results of one findFiles call (a runaway recursive search). */
    static constexpr int maxFoundFiles = 100000;

    /** At most this many entries (listed or not) are read by one findFiles call: four times
        maxFoundFiles, so that the cap of results is what ends a search through a folder of many
        matches, not the end of the reading, which would leave out whichever the folder handed
        out last. */
    static constexpr int maxReadEntries = 4 * maxFoundFiles;

private:
    /** getLocation, with "Expansions" answered by the owner's expansion handler. */
    juce::File getLocationOfController (int locationType) const;
    juce::File resolveLocationArgument (const juce::var& location) const;
    void launchChooser (const juce::var& startFolder, const juce::String& title, const juce::String& wildcard, int flags,
                        const juce::var& callback);
};

} // namespace quor::ScriptingApi
