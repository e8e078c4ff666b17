/*
 * Finds, loads and installs the expansion packs of a product and tracks which one is current. A
 * scan turns folders into Expansion objects through the creator the project type chose; those that
 * initialise go into one list, the others into a list of failures that later scans try again.
 * Lookups by index, name, folder or reference read the first list under listLock and find nothing
 * while the handler is disabled. Changes reach listeners through the Notifier, which merges
 * pending events, whereas error messages go to them directly. An installation checks the archive,
 * extracts it and then relies on the same scan to load the result.
 */
#include "expansions/ExpansionHandler.h"

#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "expansions/ExpansionArchive.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/ZipArchiveCheck.h"
#include "expansions/ExpansionIds.h"
#include "expansions/ExpansionInfoReader.h"
#include "expansions/FullInstrumentExpansion.h"
#include "tools/text/SemanticVersionChecker.h"

#include <unordered_set>

namespace quor
{

namespace expansion_handler_detail
{
/** A version text of three dot-separated numbers (every "v" removed first); anything else
    (missing, "4.x", "", a part without digits or too long to be a number) is no version. */
bool parseStrictVersion (const juce::String& text, SemanticVersionChecker::Version& v)
{
    // "v1.2.3" becomes the parts 1, 2 and 3. Empty parts are kept, so "1..3" also has three parts
    // and is turned down by the check for empty ones below.
    const auto parts = juce::StringArray::fromTokens (text.removeCharacters ("vV"), ".", "");

    if (parts.size() != 3)
        return false;

    // Nine digits is the longest run that fits a 32-bit int whatever the digits are (999999999).
    for (const auto& p : parts)
        if (p.isEmpty() || p.length() > 9 || ! p.containsOnly ("0123456789"))
            return false;

    SemanticVersionChecker::parseVersion (v, text);
    return v.valid;
}

// True only when both texts are strict versions and the expansion's is higher. A missing or odd
// version therefore counts as not newer and raises no message.
bool isNewerThanPlayer (const juce::String& expansionVersion)
{
    SemanticVersionChecker::Version expansion, player;

    if (! parseStrictVersion (expansionVersion, expansion) || ! parseStrictVersion (ExpansionHandler::playerVersion, player))
        return false;

    // The first number that differs decides: 2.0.0 is newer than 1.9.9 because the major numbers
    // settle it, and 1.10.0 is newer than 1.9.5 because the parts are compared as numbers, not as
    // text.
    if (expansion.major != player.major)
        return expansion.major > player.major;

    if (expansion.minor != player.minor)
        return expansion.minor > player.minor;

    return expansion.patch > player.patch;
}

// The key of the scan's set of known folders. Ignoring case here matches
// getExpansionForRootFolder, so a folder spelled with other capitals is recognised by both.
juce::String lowerPath (const juce::File& f)
{
    return f.getFullPathName().toLowerCase();
}
} // namespace expansion_handler_detail

//==============================================================================
ExpansionHandler::Listener::~Listener()
{
    // Turns the weak references in the handler's listener array to null, so a listener that was
    // never removed is skipped and dropped by the next getLiveListeners.
    masterReference.clear();
}

// Depends only on the stored project type, not on whether an expansion is loaded or current.
// Without a handler the answer is false.
bool FullInstrumentExpansion::isEnabled (const MainController* mc)
{
    auto* handler = ExpansionHandler::getFrom (mc);
    return handler != nullptr && handler->getProjectExpansionType() == expansion_ids::typeFull;
}

//==============================================================================
ExpansionHandler::ExpansionHandler (MainController& mc) : ControlledObject (&mc)
{
}

ExpansionHandler::~ExpansionHandler()
{
    {
        // The current expansion is let go before the lists that own the objects are emptied.
        const juce::ScopedLock sl (listLock);
        currentExpansion = nullptr;
    }

    expansions.clear();
    uninitialisedExpansions.clear();
    masterReference.clear();
}

void ExpansionHandler::registerWithMainControllers()
{
    // The factory builds a new handler for each call, bound to the controller it is given; getFrom
    // is the way back from a controller to its handler.
    MainController::setExpansionServicesFactory ([] (MainController& mc) -> std::unique_ptr<ExpansionServices>
                                                 { return std::make_unique<ExpansionHandler> (mc); });
}

ExpansionHandler* ExpansionHandler::getFrom (const MainController* mc)
{
    // The cast gives null when the controller has no expansion services or has services of another
    // class, so callers must check the result.
    return mc != nullptr ? dynamic_cast<ExpansionHandler*> (mc->getExpansionServices()) : nullptr;
}

//==============================================================================
void ExpansionHandler::applyProjectExpansionType (const juce::String& type)
{
    using namespace expansion_ids;
    // Stored before the type is examined. A type that none of the branches below matches changes
    // nothing else: the enabled state and the creator stay as they were.
    projectExpansionType = type;

    if (type == typeFilesOnly)
    {
        setEnabled (true);
        setExpansionCreator ([] (MainController* mc, const juce::File& folder) { return std::make_unique<Expansion> (mc, folder); });
    }
    else if (type == typeEncrypted)
    {
        setEnabled (true);
        setExpansionCreator ([] (MainController* mc, const juce::File& folder) -> std::unique_ptr<Expansion>
                             { return std::make_unique<ScriptEncryptedExpansion> (mc, folder); });

        if (encryptionKey.isNotEmpty())
        {
            setEncryptionKey ({});
            checkAllowedExpansions();
        }
    }
    else if (type == typeDisabled)
    {
        setEnabled (false);
        // With an empty creator createExpansionForFolder returns null at once, so a scan makes no
        // new objects.
        setExpansionCreator ({});
    }
}

//==============================================================================
juce::File ExpansionHandler::getExpansionFolder()
{
    // Not a plain getter: it creates the folder when missing, follows its redirect and writes a
    // redirect problem to the console, each time it is called.
    const auto folder = getMainController()->getFrontendHandler().getRootFolder().getChildFile (expansion_ids::expansionFolderName);

    if (! folder.isDirectory())
        folder.createDirectory();

    juce::String problem;
    const auto target = FileHandlerBase::getFolderOrRedirect (folder, &problem);

    if (problem.isNotEmpty())
        getMainController()->getConsoleHandler().writeToConsole (problem, 1);

    return target;
}

// One of the three info files is enough, and its content is not looked at. Whether it can be used
// is found out by initialise.
bool ExpansionHandler::isExpansionFolder (const juce::File& folder)
{
    using namespace expansion_ids;

    for (auto* name : { infoFileName, intermediateFileName, encryptedFileName })
        if (folder.getChildFile (name).existsAsFile())
            return true;

    return false;
}

void ExpansionHandler::createExpansionInFolder (const juce::File& folder)
{
    using namespace expansion_ids;

    if (isExpansionFolder (folder))
        return;

    // Only direct children of the expansion folder are accepted, because the scan is not recursive
    // and would not find a pack deeper down. The comparison uses the folder after its redirect.
    if (! folder.getParentDirectory().getFullPathName().equalsIgnoreCase (getExpansionFolder().getFullPathName()))
    {
        PresetHandler::showMessageWindow (invalidLocationTitle, invalidLocationText);
        return;
    }

    // The empty file has to exist before the object is made: it is what makes the folder count as
    // a file-based expansion in getEncodingKind.
    if (! folder.getChildFile (infoFileName).create())
    {
        setErrorMessage ("The info file of " + folder.getFullPathName() + " could not be created", true);
        return;
    }

    auto* e = createExpansionForFolder (folder);

    // createExpansionForFolder also returns an object that failed, so the pointer alone proves
    // nothing. Only an expansion found in the list under this folder was loaded.
    if (e == nullptr || getExpansionForRootFolder (folder) != e)
        return;

    // The empty info file gets the defaults, so it is a complete info file from now on.
    e->saveExpansionInfoFile();
    notifier.sendNotification (Notifier::ExpansionList, juce::sendNotificationAsync);
}

void ExpansionHandler::linkExpansionsToProject (bool shouldLink)
{
    // The link lives in the product's own expansion folder and leads to the project's one;
    // in the compiled plug-in both are the same folder, so nothing is written.
    const auto& frontend = getMainController()->getFrontendHandler();
    const auto folder = FrontendHandler::getProductDataFolder().getChildFile (expansion_ids::expansionFolderName);
    const auto target = frontend.getRootFolder().getChildFile (expansion_ids::expansionFolderName);

    if (! folder.createDirectory().wasOk())
        return;

    if (shouldLink && target != folder)
        FileHandlerBase::writeFolderRedirectFile (folder, target);
    else if (! shouldLink)
        FileHandlerBase::getLinkFile (folder).replaceWithText ({});
}

//==============================================================================
Expansion* ExpansionHandler::createExpansionForFolder (const juce::File& folder)
{
    // Returns null when no object could be made, otherwise a pointer to an object that one of the
    // two lists owns. Callers tell success from failure by looking the folder up with
    // getExpansionForRootFolder.
    if (expansionCreator == nullptr)
        return nullptr;

    auto e = expansionCreator (getMainController(), folder);

    if (e == nullptr)
        return nullptr;

    const auto r = e->initialise();

    // The kind is checked after initialise, so a pack that reads well can still be refused by the
    // project's allowed types. Both cases end as a recorded failure.
    if (r.failed() || ! isAllowedType (e->getEncodingKind()))
    {
        // Taken before the move, because the order in which the arguments below are evaluated is
        // not fixed: e may already be empty when the message asks for the kind.
        auto* failed = e.get();
        recordFailure (std::move (e), r.failed() ? r.getErrorMessage() : "the project does not allow " + Expansion::getExpansionTypeName (failed->getEncodingKind()) + " expansions");
        return failed;
    }

    auto* added = e.get();
    addToList (std::move (e));
    return added;
}

// Appends without sorting; the scan sorts once after all its additions.
void ExpansionHandler::addToList (std::unique_ptr<Expansion> e)
{
    const juce::ScopedLock sl (listLock);
    expansions.push_back (std::move (e));
}

// Takes ownership and keeps the failed object alive, so that the error entry can refer to it and
// retryFailedExpansions can initialise the same object again.
void ExpansionHandler::recordFailure (std::unique_ptr<Expansion> e, const juce::String& message)
{
    auto* failed = e.get();
    const auto text = failed->getFolder().getFullPathName() + ": " + message;

    {
        // The error and its object are added under one lock, so no reader sees one without the
        // other. The lock ends before the console and the listeners are called.
        const juce::ScopedLock sl (listLock);
        initialisationErrors.add ({ failed, message });
        uninitialisedExpansions.push_back (std::move (e));
    }

    getMainController()->getConsoleHandler().writeToConsole ("The expansion " + text + " was not loaded", 1);
    setErrorMessage (text, false);
}

void ExpansionHandler::sortList()
{
    const juce::ScopedLock sl (listLock);
    // Names are compared without case, so "alpha" comes before "Beta". Equal names are ordered by
    // path, which keeps the order the same whatever order the folders were found in.
    std::stable_sort (expansions.begin(), expansions.end(), [] (const auto& a, const auto& b)
    {
        const auto c = a->getName().compareIgnoreCase (b->getName());
        return c != 0 ? c < 0 : a->getFolder().getFullPathName() < b->getFolder().getFullPathName();
    });
}

// Loads what is new below the expansion folder and returns whether the list grew. Expansions
// already loaded are neither read again nor removed when their folder is gone.
bool ExpansionHandler::scanExpansionFolder()
{
    using namespace expansion_handler_detail;

    const auto folder = getExpansionFolder();
    std::unordered_set<std::string> known;

    {
        const juce::ScopedLock sl (listLock);

        // Loaded folders are marked first, and the retry adds the failed ones, so the loop below
        // makes objects only for folders that have none.
        for (const auto& e : expansions)
            known.insert (lowerPath (e->getFolder()).toStdString());
    }

    // A folder that failed before is tried again (its info file may be mended now), never
    // made a second time: it keeps one object and one recorded error.
    bool added = retryFailedExpansions (known);
    numFoldersOfLastScan = 0;

    // A link to an expansion elsewhere (another disk) is an expansion; what the scan cannot
    // take (a name that is not UTF-8, a link that leads nowhere) is said in the console.
    FolderWalk::Options options;
    options.find = FolderWalk::Find::folders;
    options.recursive = false;
    options.listLinkedFolders = true;
    const auto walk = FolderWalk::list (folder, options);

    for (const auto* lines : { &walk.skipped, &walk.brokenLinks })
        for (const auto& line : *lines)
            getMainController()->getConsoleHandler().writeToConsole (line, 1);

    for (const auto& child : walk.files)
    {
        // Tested before counting, so a folder with exactly maxScannedFolders entries is scanned
        // whole without a message; only one more entry triggers it. Known folders and folders
        // without an info file count too.
        if (numFoldersOfLastScan == maxScannedFolders)
        {
            setErrorMessage ("The expansion folder holds more than " + juce::String (maxScannedFolders)
                                 + " folders: the others were not scanned", false);
            break;
        }

        ++numFoldersOfLastScan;

        // The insert comes first in the condition, so each path is remembered even if it turns out
        // to be no expansion; second is false for a path that was there already.
        if (! known.insert (lowerPath (child).toStdString()).second || ! isExpansionFolder (child))
            continue;

        auto* e = createExpansionForFolder (child);
        // The call above stands on its own line so that it runs for each new folder; joined to
        // "added ||" it would be skipped after the first success. A failed pack does not count as
        // added.
        added = (e != nullptr && getExpansionForRootFolder (child) == e) || added;
    }

    if (added)
    {
        // Sorted before listeners are told, since they may read the list by index.
        sortList();
        const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        // On the message thread listeners have heard of the new list before the scan returns,
        // which installFromArchive gains from; on other threads the call is left to the message
        // thread.
        notifier.sendNotification (Notifier::ExpansionList, onMessageThread ? juce::sendNotificationSync : juce::sendNotificationAsync);
    }

    return added;
}

// Moves failed expansions that now initialise into the main list and returns whether there were
// any. Each failed folder enters the known set, mended or not, so the scan does not build a second
// object for it.
bool ExpansionHandler::retryFailedExpansions (std::unordered_set<std::string>& known)
{
    bool added = false;
    // Held for the whole pass, because an object changes from one list to the other and must not
    // be seen in neither.
    const juce::ScopedLock sl (listLock);

    for (auto it = uninitialisedExpansions.begin(); it != uninitialisedExpansions.end();)
    {
        auto& e = *it;
        known.insert (expansion_handler_detail::lowerPath (e->getFolder()).toStdString());

        if (! isExpansionFolder (e->getFolder()) || e->initialise().failed() || ! isAllowedType (e->getEncodingKind()))
        {
            ++it;
            continue;
        }

        // Must come before the move: afterwards e.get() is null and the error would no longer
        // match.
        initialisationErrors.removeIf ([&e] (const InitialisationError& error) { return error.expansion == e.get(); });
        expansions.push_back (std::move (e));
        // Ends the life of the reference e and gives the next element, which is why the loop
        // header does not advance the iterator.
        it = uninitialisedExpansions.erase (it);
        added = true;
    }

    return added;
}

int ExpansionHandler::getNumExpansions() const
{
    // A disabled handler answers as if it had no expansions, though the list keeps its objects.
    // The lookups below follow the same rule.
    if (! isEnabled())
        return 0;

    const juce::ScopedLock sl (listLock);
    return (int) expansions.size();
}

Expansion* ExpansionHandler::getExpansion (int index) const
{
    if (! isEnabled())
        return nullptr;

    const juce::ScopedLock sl (listLock);
    // Covers negative indices as well as those past the end. The pointer stays owned by the list.
    return juce::isPositiveAndBelow (index, (int) expansions.size()) ? expansions[(size_t) index].get() : nullptr;
}

Expansion* ExpansionHandler::getExpansionFromName (const juce::String& name) const
{
    if (! isEnabled())
        return nullptr;

    const juce::ScopedLock sl (listLock);

    // The match is exact, case included. If two packs share a name, the first in list order is
    // returned.
    for (const auto& e : expansions)
        if (e->getName() == name)
            return e.get();

    return nullptr;
}

// Searches loaded expansions only, never failed ones, which is what lets the scan and
// createExpansionInFolder use it as their test of success.
Expansion* ExpansionHandler::getExpansionForRootFolder (const juce::File& folder) const
{
    if (! isEnabled())
        return nullptr;

    const juce::ScopedLock sl (listLock);

    for (const auto& e : expansions)
        if (e->getFolder().getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return e.get();

    return nullptr;
}

Expansion* ExpansionHandler::getExpansionForWildcardReference (const juce::String& reference) const
{
    const auto name = GlobalScriptCompileBroadcaster::getExpansionNameFromReference (reference);

    // A reference that names an expansion is settled by that name alone: if none matches, the
    // result is null and the current expansion is not tried.
    if (name.isNotEmpty())
        return getExpansionFromName (name);

    // In a full instrument expansion project, "{PROJECT_FOLDER}" means the current expansion's
    // folder. Null tells the caller to use the project's own resources.
    if (reference.startsWith ("{PROJECT_FOLDER}") && FullInstrumentExpansion::isEnabled (getMainController()))
        return getCurrentExpansion();

    return nullptr;
}

juce::StringArray ExpansionHandler::getExpansionNames() const
{
    juce::StringArray names;

    if (! isEnabled())
        return names;

    const juce::ScopedLock sl (listLock);

    for (const auto& e : expansions)
        names.add (e->getName());

    return names;
}

// Initialises each loaded expansion again and moves those that fail or are no longer allowed to
// the failures. Needed after a change of the conditions under which they were accepted.
void ExpansionHandler::checkAllowedExpansions()
{
    std::vector<std::unique_ptr<Expansion>> failed;
    juce::StringArray messages;

    {
        const juce::ScopedLock sl (listLock);

        for (auto it = expansions.begin(); it != expansions.end();)
        {
            auto& e = *it;
            const auto r = e->initialise();

            if (r.wasOk() && isAllowedType (e->getEncodingKind()))
            {
                ++it;
                continue;
            }

            // Built while e still owns its object; messages and failed grow together, so the same
            // index belongs to the same expansion.
            messages.add (r.failed() ? r.getErrorMessage()
                                     : "the project does not allow " + Expansion::getExpansionTypeName (e->getEncodingKind()) + " expansions");
            failed.push_back (std::move (e));
            it = expansions.erase (it);
        }
    }

    // Done after the lock is released, since recordFailure calls listeners.
    for (size_t i = 0; i < failed.size(); ++i)
        recordFailure (std::move (failed[i]), messages[(int) i]);

    // Moving the pointers out left the vector's size alone, so this still says whether something
    // failed.
    if (! failed.empty())
        notifier.sendNotification (Notifier::ExpansionList, juce::sendNotificationAsync);
}

juce::Array<ExpansionHandler::InitialisationError> ExpansionHandler::getInitialisationErrors() const
{
    const juce::ScopedLock sl (listLock);
    // A copy, so the caller can go through it without the lock.
    return initialisationErrors;
}

//==============================================================================
void ExpansionHandler::setCurrentExpansion (Expansion* e, juce::NotificationType n)
{
    if (e != nullptr && ! isEnabled())
        e = nullptr;

    {
        const juce::ScopedLock sl (listLock);
        // Cleared even if the expansion stays the same: an explicit choice replaces a name left
        // over from a state that found no match.
        unmatchedStateName = {};

        if (currentExpansion.get() == e)
            return;
    }

    if (e != nullptr)
    {
        // A pack made for a newer player is still made current; the listeners only receive a
        // message that is not critical. It is sent between the two locked blocks, not under the
        // lock.
        const auto version = findPropertyValue (e, expansion_ids::quorVersion);

        if (expansion_handler_detail::isNewerThanPlayer (version))
            setErrorMessage (expansion_ids::makeNewerVersionMessage (findPropertyValue (e, expansion_ids::name), version, playerVersion), false);
    }

    {
        const juce::ScopedLock sl (listLock);
        currentExpansion = e;
    }

    notifier.sendNotification (Notifier::CurrentExpansion, n);
}

bool ExpansionHandler::setCurrentExpansion (const juce::String& name, juce::NotificationType n)
{
    // Read before the change, because the return value has to tell whether an empty name really
    // cleared something.
    const bool hadCurrent = getCurrentExpansion() != nullptr;
    auto* e = name.isNotEmpty() ? getExpansionFromName (name) : nullptr;

    setCurrentExpansion (e, n);

    // Must follow the call above, which clears the name. If a state names "Pads" and no such pack
    // is loaded, nothing is current and false is returned, but "Pads" is kept.
    if (e == nullptr && name.isNotEmpty())
    {
        const juce::ScopedLock sl (listLock);
        unmatchedStateName = name;
    }

    return e != nullptr || (name.isEmpty() && hadCurrent);
}

Expansion* ExpansionHandler::getCurrentExpansion() const
{
    if (! isEnabled())
        return nullptr;

    const juce::ScopedLock sl (listLock);
    return currentExpansion.get();
}

// The name to write into a saved state. With no current expansion it gives back the unmatched
// name, so saving a state again does not lose its reference to a pack that was not found.
juce::String ExpansionHandler::getCurrentExpansionNameForState() const
{
    if (auto* e = getCurrentExpansion())
        return findPropertyValue (e, expansion_ids::name);

    const juce::ScopedLock sl (listLock);
    return unmatchedStateName;
}

juce::String ExpansionHandler::findPropertyValue (const Expansion* e, const juce::Identifier& id)
{
    if (e == nullptr)
        return {};

    // A missing property, or the invalid tree of an expansion without data, gives an empty text.
    return e->getPropertyTree().getProperty (id).toString();
}

//==============================================================================
ImagePool::ManagedPtr ExpansionHandler::loadImageReference (const juce::String& reference, int loadingType)
{
    auto* mc = getMainController();
    auto* e = getExpansionForWildcardReference (reference);
    ImagePool* pool = e != nullptr ? &e->getPoolCollection().getImagePool() : nullptr;
    const PoolHost* host = e;

    if (pool == nullptr)
    {
        auto* pools = mc->getResourcePools();
        pool = pools != nullptr ? &pools->getImagePool() : nullptr;
        // Pool and host are switched together, since the reference has to resolve against the
        // folders of the pool that loads it.
        host = mc->getResourcePoolHost();
    }

    if (pool == nullptr)
        return {};

    return pool->loadFromReference (PoolReference (host, reference, FileHandlerBase::Images), loadingType);
}

//==============================================================================
juce::Result ExpansionHandler::installFromArchive (const juce::File& archive, const juce::File& targetFolder, const juce::File& sampleFolder)
{
    // Each failure below goes through here, so listeners hear of it as critical and the caller
    // gets the same text.
    auto fail = [this] (const juce::String& why)
    {
        const auto text = "The expansion was not installed: " + why;
        setErrorMessage (text, true);
        return juce::Result::fail (text);
    };

    if (! archive.existsAsFile())
        return fail (archive.getFullPathName() + " does not exist");

    {
        // Every entry is checked before the folders below are made, the directory itself first.
        ZipArchiveCheck::Summary summary;
        auto opened = juce::Result::ok();
        const auto zip = ZipArchiveCheck::open (archive, {}, summary, opened);

        if (zip == nullptr)
            return fail (opened.getErrorMessage());

        // extract repeats this check. It is made here as well so that a refused archive leaves no
        // folders, sample link or listener call behind.
        const auto checked = ExpansionArchive::checkEntries (*zip, targetFolder);

        if (checked.failed())
            return fail (checked.getErrorMessage());
    }

    const auto samples = targetFolder.getChildFile (FileHandlerBase::getFolderName (FileHandlerBase::Samples));

    if (! targetFolder.createDirectory() || ! samples.createDirectory())
        return fail ("the folder " + targetFolder.getFullPathName() + " could not be created");

    const auto productSamples = getMainController()->getFrontendHandler().getSampleLocation();

    // A link is written only when the samples go somewhere other than the pack or the product's
    // sample location; otherwise a link from an earlier installation is deleted.
    if (sampleFolder != juce::File() && sampleFolder != targetFolder && sampleFolder != productSamples && sampleFolder.createDirectory())
    {
        // Judged by the link that is there afterwards: an install whose samples would not be
        // found is no install.
        if (const auto linked = FileHandlerBase::writeSampleLink (samples, sampleFolder); linked.failed())
            return fail (linked.getErrorMessage());
    }
    else
        FileHandlerBase::getLinkFile (samples).deleteFile();

    // A listener that hears this start is not sure to hear expansionInstalled: a later failure
    // returns early and reaches it only through messageReported.
    for (auto& l : getLiveListeners())
        if (auto* listener = l.get())
            listener->expansionInstallStarted (targetFolder, archive, sampleFolder);

    const auto extracted = ExpansionArchive::extract (archive, targetFolder);

    if (extracted.failed())
        return fail (extracted.getErrorMessage());

    juce::ValueTree info;

    // Presets come from the info file's own tree, so a pack without a readable
    // "expansion_info.xml" skips this step and the installation goes on.
    if (ExpansionInfoReader::readInfoFile (targetFolder.getChildFile (expansion_ids::infoFileName), info).wasOk())
    {
        const auto presets = info.getChildWithName (expansion_ids::userPresets);
        const auto presetFolder = targetFolder.getChildFile (FileHandlerBase::getFolderName (FileHandlerBase::UserPresets));

        if (presets.isValid() && presetFolder.createDirectory())
        {
            const auto r = UserPresetFiles::extractPresetTree (presets, presetFolder);

            if (r.failed())
                return fail (r.getErrorMessage());
        }
    }

    scanExpansionFolder();
    // Null when the scan did not load the pack, for example because its kind is not allowed. It is
    // passed on as it is, so listeners must be ready for null.
    auto* installed = getExpansionForRootFolder (targetFolder);

    for (auto& l : getLiveListeners())
        if (auto* listener = l.get())
            listener->expansionInstalled (installed);

    return juce::Result::ok();
}

//==============================================================================
void ExpansionHandler::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void ExpansionHandler::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

// Drops dead listeners and returns a copy. Callers loop over it without listenerLock, so a
// callback may add or remove listeners, and they test each reference again because one callback
// may delete the next listener.
juce::Array<juce::WeakReference<ExpansionHandler::Listener>> ExpansionHandler::getLiveListeners()
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeIf ([] (const juce::WeakReference<Listener>& l) { return l.get() == nullptr; });
    return listeners;
}

void ExpansionHandler::setErrorMessage (const juce::String& message, bool isCritical)
{
    for (auto& l : getLiveListeners())
        if (auto* listener = l.get())
            listener->messageReported (message, isCritical);
}

void ExpansionHandler::Notifier::sendNotification (EventLevel level, juce::NotificationType n)
{
    auto pending = pendingLevel.load();

    // Raises the pending level but never lowers it. A failed exchange reloads pending, so the loop
    // ends once the stored level is at least the requested one, even if several threads send at
    // once.
    while (pending < level && ! pendingLevel.compare_exchange_weak (pending, level))
    {
    }

    if (n == juce::sendNotificationSync)
        deliver();
    else if (n == juce::sendNotificationAsync)
        triggerAsyncUpdate();
}

void ExpansionHandler::Notifier::deliver()
{
    // Taking the level and resetting it in one step means each event is delivered once: an async
    // update that arrives after a sync delivery finds Nothing and returns.
    const auto level = pendingLevel.exchange (Nothing);

    if (level == Nothing)
        return;

    auto* current = handler.getCurrentExpansion();

    for (auto& l : handler.getLiveListeners())
    {
        if (auto* listener = l.get())
        {
            // Listeners get one call per delivery, the one for the highest level gathered since
            // the last. Both calls carry the current expansion, which may be null.
            if (level == ExpansionList)
                listener->expansionListChanged (current);
            else
                listener->currentExpansionChanged (current);
        }
    }
}

//==============================================================================
juce::StringArray ExpansionHandler::getNamesOfUsedExpansions() const
{
    juce::StringArray names;

    if (! isEnabled())
        return names;

    const juce::ScopedLock sl (listLock);

    for (const auto& e : expansions)
        if (e->getUsageCount() != 0)
            names.add (e->getName());

    return names;
}

// An empty File unless the project is a full instrument expansion with a current pack whose user
// preset folder is registered, so callers need a fallback.
juce::File ExpansionHandler::getFullInstrumentUserPresetFolder() const
{
    if (! FullInstrumentExpansion::isEnabled (getMainController()))
        return {};

    auto* e = getCurrentExpansion();
    return e != nullptr ? e->getSubDirectory (FileHandlerBase::UserPresets) : juce::File();
}

const FileHandlerBase* ExpansionHandler::getExpansionFileHandler (const juce::String& name) const
{
    return getExpansionFromName (name);
}

} // namespace quor
