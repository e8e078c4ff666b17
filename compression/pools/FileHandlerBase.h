#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The folders of a project or of an expansion pack, by sub-folder kind.

    Only what the resource pools need lives here so far: the folder names and
    file wildcards of the kinds, the folder of a kind, and the file list that the
    pools' bulk loads read. The project handler of the main controller and each
    expansion derive from it and answer getSubDirectory.

    Thread contract: the folder table belongs to its owner's thread; the static
    helpers are pure functions.
*/
class FileHandlerBase
{
public:
    enum SubDirectories
    {
        AudioFiles = 0,
        Images,
        SampleMaps,
        MidiFiles,
        UserPresets,
        Samples,
        Scripts,
        Binaries,
        Presets,
        XmlPresetBackups,
        AdditionalSourceCode,
        Documentation,
        DspNetworks,
        numSubDirectories
    };

    virtual ~FileHandlerBase() = default;

    /** "AudioFiles/", "Images/", ... "DspNetworks" (no slash); empty for other kinds. */
    static juce::String getFolderName (int kind);

    /** The file pattern of a kind's files ("*.*" for kinds without one). */
    static juce::String getWildcardForFiles (int kind);

    /** The folder of a kind; an empty File when the handler has none. */
    virtual juce::File getSubDirectory (int kind) const = 0;

    /** Every file below the kind's folder, recursively, that matches the kind's
        wildcard, without files whose name starts with ".", as full paths. */
    juce::Array<juce::File> getFileList (int kind) const;

    //==============================================================================
    // Folders and their redirect files

    /** The name of the file that moves a folder elsewhere: its whole text is the target path. */
    static constexpr const char* linkFileName = "LinkWindows";

    /** The wildcard a redirect may hold instead of a path: the product's sample folder. */
    static constexpr const char* globalSampleFolderWildcard = "{GLOBAL_SAMPLE_FOLDER}";

    /** Redirect files longer than this are not read. */
    static constexpr int maxLinkFileBytes = 4096;

    /** Asks the user about folders. Answers are only asked for on the message thread;
        every other thread takes the default answer without a window. */
    struct UserQuestions
    {
        virtual ~UserQuestions() = default;

        /** Icon types: 1 warning, 2 question. */
        virtual bool askYesNo (const juce::String& title, const juce::String& message, int iconType) = 0;

        /** An existing folder, or an empty File when the user cancelled. */
        virtual juce::File chooseFolder (const juce::String& title) = 0;
    };

    /** The root of the project or pack; empty when the handler has none. */
    virtual juce::File getRootFolder() const { return {}; }

    /** The kinds 0 ... 12 in ascending order. */
    virtual juce::Array<int> getSubDirectoryIds() const;

    /** The folder's child "LinkWindows". */
    static juce::File getLinkFile (const juce::File& folder);

    /** Whether anything is at a redirect file's path (a folder, a FIFO, a link that leads
        nowhere or to itself too): each of those is read, and refused with its reason. */
    static bool isLinkFilePresent (const juce::File& linkFile);

    /** What a redirect file holds, checked: a regular file (links followed) of at most
        maxLinkFileBytes of UTF-8 without control characters (one trailing line end is
        tolerated), read through the door for outside data (a device or a FIFO is refused
        before it is opened for reading). Empty when the file is missing, unreadable or does
        not pass; the reason then goes to problem (when given). */
    static juce::String readLinkFileText (const juce::File& linkFile, juce::String* problem = nullptr);

    /** The same check on bytes already read: the path they hold, or empty with the reason in
        problem (which is empty when the bytes pass). */
    static juce::String checkLinkFileBytes (const void* data, size_t size, juce::String& problem);

    /** The folder a redirect text names when it is usable on this machine: an absolute local
        path (no leading "~") without ".." parts, normalised, that is one of the user's folders
        (isUsersFolder, also once its links are followed). Empty otherwise, with the reason in
        problem (when given). */
    static juce::File getRedirectTarget (const juce::String& linkText, juce::String* problem = nullptr);

    /** Whether a redirect may lead to the folder: not a root, not the home folder itself and
        not inside the system's own folders (/etc, /usr, /proc, /dev, /var, /run but its
        removable drives under /run/media, and so on). */
    static bool isUsersFolder (const juce::File& folder);

    /** The folder that folder's redirect file names when that is an existing folder, else
        folder itself; a redirect file that is refused puts its reason into problem. */
    static juce::File getFolderOrRedirect (const juce::File& folder, juce::String* problem = nullptr);

    /** Writes target's path into folder's redirect file through a temporary sibling. An
        identical link is left alone; a target that is not a folder (for instance a drive that
        is momentarily gone) writes nothing and keeps the link that is there. Replacing a
        different link asks the user on the message thread. Returns whether it wrote. */
    static bool writeFolderRedirectFile (const juce::File& folder, const juce::File& target, UserQuestions* questions = nullptr);

    /** writeFolderRedirectFile, judged by the link that is there afterwards: ok when the folder's
        redirect names the target (an identical link counts as done), else "The sample link in
        <folder> was not changed" (a link that could not be written, a target that is no
        folder, a link the user kept). */
    static juce::Result writeSampleLink (const juce::File& folder, const juce::File& target, UserQuestions* questions = nullptr);

    /** Points the root folder's "Samples/" folder at the target through its redirect file
        (writeFolderRedirectFile, with this handler's questions). Refused with a result: a
        handler without a root folder, a target path that is not absolute, a target that is
        not an existing folder, a link that could not be written or that the user kept. An
        identical link is left as it is and counts as done. */
    juce::Result createLinkFileForSamples (const juce::String& targetPath);

    /** The folder of a kind, following its redirect file (see the .cpp for the order). A
        missing redirect target is offered for relocation on the message thread only; the
        chosen folder becomes the redirect of that same kind. */
    juce::File resolveSubDirectory (int kind);

    /** Fills the folder table from resolveSubDirectory for every kind of getSubDirectoryIds. */
    void checkSubDirectories();

    /** The folder of the table entry for the kind (empty when none) and whether it was redirected. */
    juce::File getSubDirectoryFromTable (int kind) const;
    bool isSubDirectoryRedirected (int kind) const;

    /** True for drive paths ("C:\..."), slash-rooted paths and local absolute paths; false
        for texts that begin with "{". */
    static bool isAbsolutePathCrossPlatform (const juce::String& path);

    /** The text a stored sample path is looked up by: the file name of a local path, the
        last folder and file of another machine's path, a wildcard reference without its
        wildcard, anything else unchanged. */
    static juce::String getFileReferenceFromPath (const juce::String& path);

    void setUserQuestions (UserQuestions* q) noexcept { questions = q; }

protected:
    /** The folder that "{GLOBAL_SAMPLE_FOLDER}" stands for (the product's sample location). */
    virtual juce::File getGlobalSampleFolder() { return {}; }

    /** Where ignored redirect files and the entries a file list passed over are reported;
        by default the process log. */
    virtual void reportFolderProblem (const juce::String& message) const;

private:
    struct TableEntry
    {
        int kind;
        bool redirected;
        juce::File folder;
    };

    juce::Array<TableEntry> table;
    UserQuestions* questions = nullptr;
};

} // namespace quor
