/*
 * Finds the folder for each kind of project file and follows the redirect file that may move it
 * elsewhere. A redirect's bytes are checked first, by readLinkFileText, and its path afterwards,
 * by getRedirectTarget; a text that fails either check leaves the folder where it is.
 * checkSubDirectories resolves the kinds one by one and keeps the results in a table. The two
 * table getters only read that table, so they answer with an empty File or false until it has been
 * filled.
 */
#include "compression/pools/FileHandlerBase.h"
#include "tools/text/Utf8.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

#include <juce_events/juce_events.h>

#include <cstring>

namespace quor
{

namespace
{
const char* const audioWildcard = "*.wav;*.aif;*.aiff;*.vorc;*.flac;*.WAV;*.AIF;*.AIFF;*.VORC;*.FLAC";

bool mayAskUser()
{
    // A thread that holds the message manager's lock may ask too. Both calls are false when no
    // message manager exists, so a program without one takes the default answers.
    return juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::existsAndIsLockedByCurrentThread();
}
} // namespace

juce::String FileHandlerBase::getFolderName (int kind)
{
    // The kind is the index, so the names keep the order of SubDirectories: 2 gives "SampleMaps/".
    // The bound below is the enum's count and not the array's size, so a new kind needs its name
    // here as well.
    static const char* const names[] = { "AudioFiles/", "Images/", "SampleMaps/", "MidiFiles/", "UserPresets/",
                                         "Samples/", "Scripts/", "Binaries/", "Presets/", "XmlPresetBackups/",
                                         "AdditionalSourceCode/", "Documentation/", "DspNetworks" };

    return juce::isPositiveAndBelow (kind, (int) numSubDirectories) ? juce::String (names[kind]) : juce::String();
}

juce::String FileHandlerBase::getWildcardForFiles (int kind)
{
    switch (kind)
    {
        case AudioFiles:       return audioWildcard;
        case Images:           return "*.jpg;*.png;*.PNG;*.JPG";
        case SampleMaps:       return "*.xml";
        case MidiFiles:        return "*.mid;*.MID";
        case UserPresets:      return "*.preset";
        case Samples:          return audioWildcard;
        case Scripts:          return "*.js";
        case Presets:          return "*.qim";
        case XmlPresetBackups: return "*.xml";
        case DspNetworks:      return "*.xml";
        default:               return "*.*";
    }
}

juce::Array<juce::File> FileHandlerBase::getFileList (int kind) const
{
    const auto folder = getSubDirectory (kind);

    if (! folder.isDirectory())
        return {};

    // Hidden files are no pool entries; links are not walked into, nor followed out of the folder.
    FolderWalk::Options options;
    options.pattern = getWildcardForFiles (kind);
    options.skipHidden = true;
    const auto walk = FolderWalk::list (folder, options);

    // A file of the project that is missing from its pool is said, with the reason.
    for (const auto& line : walk.passedOver())
        reportFolderProblem (line);

    return walk.files;
}

//==============================================================================
juce::Array<int> FileHandlerBase::getSubDirectoryIds() const
{
    juce::Array<int> ids;

    for (int k = 0; k < numSubDirectories; ++k)
        ids.add (k);

    return ids;
}

juce::File FileHandlerBase::getLinkFile (const juce::File& folder)
{
    return folder.getChildFile (linkFileName);
}

bool FileHandlerBase::isLinkFilePresent (const juce::File& linkFile)
{
    // exists() follows links and is false for one that leads nowhere; the second test catches that
    // case.
    return linkFile.exists() || linkFile.isSymbolicLink();
}

juce::String FileHandlerBase::readLinkFileText (const juce::File& linkFile, juce::String* problem)
{
    auto fail = [problem, &linkFile] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = "Ignored redirect file " + linkFile.getFullPathName() + ": " + why;

        return juce::String();
    };

    // Through the door: a link to /dev/zero passes a size check and never ends, a FIFO blocks
    // its open; only a regular file within the cap is read.
    juce::MemoryBlock bytes;

    if (const auto r = outside_data::readBytes (linkFile, maxLinkFileBytes, bytes); r.failed())
        return fail (r.getErrorMessage());

    juce::String why;
    auto text = checkLinkFileBytes (bytes.getData(), bytes.getSize(), why);

    if (why.isNotEmpty())
        return fail (why);

    return text;
}

juce::String FileHandlerBase::checkLinkFileBytes (const void* data, size_t size, juce::String& problem)
{
    problem = {};
    juce::String text;

    if (size > (size_t) maxLinkFileBytes)
        problem = "longer than " + juce::String (maxLinkFileBytes) + " bytes";
    else if (size == 0)
        problem = "empty";
    // The UTF-8 check and the conversion both stop at a zero byte: refuse it before them.
    else if (std::memchr (data, 0, size) != nullptr)
        problem = "control characters in the path";
    else if (quor::utf8::toText (data, size, text).failed())
        problem = "not UTF-8 text";

    if (problem.isNotEmpty())
        return {};

    // One line end written by a text editor is tolerated; any other control character is not.
    if (text.endsWith ("\r\n"))
        text = text.dropLastCharacters (2);
    else if (text.endsWithChar ('\n'))
        text = text.dropLastCharacters (1);

    // At most one line end is gone by now: "/a\r\n" has become "/a", while "/a\n\n" still holds a
    // line feed and is refused.
    for (auto c : text)
    {
        if (c < 0x20 || c == 0x7f)
        {
            problem = "control characters in the path";
            return {};
        }
    }

    if (text.isEmpty())
        problem = "empty";

    return text;
}

juce::File FileHandlerBase::getRedirectTarget (const juce::String& linkText, juce::String* problem)
{
    auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;

        return juce::File();
    };

    // A leading "~" (a home folder) is no absolute path here, and ".." is not climbed: the target
    // is exactly the folder written.
    const auto text = linkText.replaceCharacter ('\\', '/');

    // A drive path such as "C:\Samples" is "C:/Samples" by now and is refused here, although
    // isAbsolutePathCrossPlatform accepts it; resolveSubDirectory then reports the link.
    if (! text.startsWithChar ('/'))
        return refuse ("the target " + linkText.substring (0, 200) + " is not an absolute path");

    for (const auto& part : juce::StringArray::fromTokens (text, "/", ""))
        if (part == "..")
            return refuse ("the target " + linkText.substring (0, 200) + " climbs out of its folder");

    const auto target = ContainedPath::normaliseAbsolute (text);

    // The folder is tested as written and again with its links followed: "/home/me/s" passes the
    // first test but fails the second when it is a link to /etc. Whether the target exists is left
    // to the callers.
    if (target == juce::File() || ! isUsersFolder (target) || ! isUsersFolder (ResolvedPath::resolve (target)))
        return refuse ("the target " + linkText.substring (0, 200) + " is outside the user's folders");

    return target;
}

bool FileHandlerBase::isUsersFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    // An empty File fails the first test because its path is empty; the root fails the second
    // because it is its own parent.
    if (! path.startsWithChar ('/') || folder.getParentDirectory() == folder)
        return false;

    // The system's own folders hold no user data; the home folder itself is no sample folder.
    static const char* const systemFolders[] = { "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc",
                                                 "/root", "/sbin", "/sys", "/usr", "/var", "/run" };

    for (const auto* system : systemFolders)
    {
        const juce::File s (system);

        // /run/media is an exception within /run: "/run/media/usb" passes, "/run/lock" does not.
        if ((folder == s || ContainedPath::isBelowByText (folder, s)) && ! ContainedPath::isBelowByText (folder, juce::File ("/run/media")))
            return false;
    }

    const auto home = ContainedPath::normaliseAbsolute (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
    return folder != home;
}

juce::File FileHandlerBase::getFolderOrRedirect (const juce::File& folder, juce::String* problem)
{
    const auto link = getLinkFile (folder);

    if (! isLinkFilePresent (link))
        return folder;

    juce::String why;
    const auto text = readLinkFileText (link, &why);
    const auto target = text.isEmpty() ? juce::File() : getRedirectTarget (text, &why);

    // Reasons from readLinkFileText already carry the prefix and the path, those from
    // getRedirectTarget do not; the test keeps the prefix from appearing twice.
    if (target == juce::File() && problem != nullptr && why.isNotEmpty())
        *problem = why.startsWith ("Ignored redirect file") ? why : "Ignored redirect file " + link.getFullPathName() + ": " + why;

    // An empty File is no directory, so a refused redirect ends with folder. So does a valid
    // target that is missing, but that one sets no problem.
    return target.isDirectory() ? target : folder;
}

bool FileHandlerBase::writeFolderRedirectFile (const juce::File& folder, const juce::File& target, UserQuestions* questions)
{
    const auto link = getLinkFile (folder);
    const auto targetPath = target.getFullPathName();

    if (isLinkFilePresent (link))
    {
        // A refused link reads as empty text, so it does not match a real target and can be
        // replaced.
        if (readLinkFileText (link) == targetPath)
            return false;

        // A target that is missing now may be a drive that is unplugged: keep the link.
        if (! target.isDirectory())
            return false;

        // Without questions, or on a thread that may not ask, the link is replaced: only an
        // explicit no keeps it.
        if (questions != nullptr && mayAskUser()
            && ! questions->askYesNo ("Already there", "Link redirect file exists. Do you want to replace it?", 2))
            return false;
    }

    if (target == juce::File() || ! target.isDirectory())
        return false;

    // A link file that is not a regular file (a FIFO, a device) is refused, never replaced.
    return SiblingFileWriter::writeText (link, targetPath.removeCharacters ("\r")).wasOk();
}

juce::Result FileHandlerBase::createLinkFileForSamples (const juce::String& targetPath)
{
    const auto root = getRootFolder();

    if (root == juce::File())
        return juce::Result::fail ("There is no project folder to link the samples from");

    if (! juce::File::isAbsolutePath (targetPath))
        return juce::Result::fail ("The sample folder " + targetPath.quoted() + " is not an absolute path");

    const juce::File target (targetPath);

    if (! target.isDirectory())
        return juce::Result::fail ("The sample folder " + target.getFullPathName() + " does not exist");

    // The link goes into the project's own "Samples/" folder, not into a folder it is already
    // redirected to. The table keeps its old entry until checkSubDirectories runs again.
    return writeSampleLink (root.getChildFile (getFolderName (Samples)), target, questions);
}

juce::Result FileHandlerBase::writeSampleLink (const juce::File& folder, const juce::File& target, UserQuestions* questions)
{
    // The returned bool is not used: false stands both for an identical link and for a failure.
    // Reading the link back tells them apart.
    writeFolderRedirectFile (folder, target, questions);

    if (readLinkFileText (getLinkFile (folder)) != target.getFullPathName())
        return juce::Result::fail ("The sample link in " + folder.getFullPathName() + " was not changed");

    return juce::Result::ok();
}

// The order is: a redirect with an absolute path, a redirect with the global sample folder
// wildcard, the folder itself, and last the target of a folder that is a symbolic link. A missing
// folder without a redirect is still returned as a path, so the result need not exist. It is
// empty, for instance, when there is no root or a plain file is at the folder's path.
juce::File FileHandlerBase::resolveSubDirectory (int kind)
{
    const auto root = getRootFolder();

    // Without the name test, an unknown kind would lead to the root folder itself.
    if (root == juce::File() || getFolderName (kind).isEmpty())
        return {};

    const auto folder = root.getChildFile (getFolderName (kind));
    const auto link = getLinkFile (folder);

    if (isLinkFilePresent (link))
    {
        juce::String problem;
        const auto text = readLinkFileText (link, &problem);

        if (isAbsolutePathCrossPlatform (text))
        {
            juce::String why;
            const auto target = getRedirectTarget (text, &why);

            if (target == juce::File())
            {
                reportFolderProblem ("Ignored redirect file " + link.getFullPathName() + ": " + why);
                return folder.isDirectory() ? folder : juce::File();
            }

            // When the user cannot be asked, a missing target is returned as it stands, for
            // example the path on an unplugged drive.
            if (target.exists() || questions == nullptr || ! mayAskUser())
                return target;

            if (questions->askYesNo ("Missing Sample Folder",
                                     "The sample relocation folder does not exist. Press OK to choose a new location or Cancel to ignore this.", 1))
            {
                const auto chosen = questions->chooseFolder ("Redirect sample folder to the following location");

                if (chosen.isDirectory())
                {
                    // The user just chose the replacement: no second question.
                    writeFolderRedirectFile (folder, chosen, nullptr);
                    return chosen;
                }
            }

            // No new folder was chosen: the link stays as it is, so the target is found again once
            // it is back.
            return target;
        }

        if (text.contains (globalSampleFolderWildcard))
            return getGlobalSampleFolder();

        if (problem.isNotEmpty())
            reportFolderProblem (problem);
    }

    if (folder.isDirectory() && ! folder.isSymbolicLink())
        return folder;

    if (! folder.exists() || folder.isSymbolicLink())
    {
        const auto linked = folder.isSymbolicLink() ? folder.getLinkedTarget() : folder;
        return linked.getFullPathName().isNotEmpty() ? linked : folder;
    }

    return {};
}

void FileHandlerBase::checkSubDirectories()
{
    // Emptied before the loop: resolveSubDirectory may open a dialog, and until the loop ends the
    // getters find only the kinds already done.
    table.clearQuick();

    for (auto kind : getSubDirectoryIds())
    {
        const auto folder = resolveSubDirectory (kind);
        const auto root = getRootFolder();
        // Taken after resolveSubDirectory, which may write the link. It tells that a link file is
        // there, not that it was followed: a refused one gives true next to the folder itself.
        const bool redirected = root != juce::File() && getLinkFile (root.getChildFile (getFolderName (kind))).existsAsFile();
        table.add ({ kind, redirected, folder });
    }
}

juce::File FileHandlerBase::getSubDirectoryFromTable (int kind) const
{
    for (const auto& e : table)
        if (e.kind == kind)
            return e.folder;

    return {};
}

bool FileHandlerBase::isSubDirectoryRedirected (int kind) const
{
    for (const auto& e : table)
        if (e.kind == kind)
            return e.redirected;

    return false;
}

bool FileHandlerBase::isAbsolutePathCrossPlatform (const juce::String& path)
{
    if (path.startsWithChar ('{'))
        return false;

    return path.substring (1).startsWith (":\\") || path.startsWithChar ('/') || juce::File::isAbsolutePath (path);
}

juce::String FileHandlerBase::getFileReferenceFromPath (const juce::String& path)
{
    auto text = path;

    if (juce::File::isAbsolutePath (text))
        return juce::File (text).getFileName();

    if (isAbsolutePathCrossPlatform (text))
    {
        text = text.replaceCharacter ('\\', '/');
        const auto parts = juce::StringArray::fromTokens (text, "/", "");

        // On a system without drive letters, "D:\Kits\Drums\kick.wav" splits into four parts and
        // gives "Drums/kick.wav". "D:\kick.wav" has only two, so it goes on to the end and comes
        // back as "D:/kick.wav".
        if (parts.size() > 2)
            return parts[parts.size() - 2] + "/" + parts[parts.size() - 1];
    }

    // Cut after the first "}": "{GLOBAL_SAMPLE_FOLDER}Drums/kick.wav" gives "Drums/kick.wav".
    if (text.startsWithChar ('{') && text.contains ("}"))
        return text.fromFirstOccurrenceOf ("}", false, false);

    return text;
}

void FileHandlerBase::reportFolderProblem (const juce::String& message) const
{
    juce::Logger::writeToLog (message);
}

} // namespace quor
