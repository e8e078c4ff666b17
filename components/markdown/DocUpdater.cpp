#include "components/markdown/DocUpdater.h"
#include "tools/platform/OutsideData.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "core/main_controller/PresetHandler.h"
#include "tools/markdown/MarkdownCacheFiles.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/WebDownload.h"
#include "tools/text/ParserTextCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace quor
{

namespace
{
const char* const actionHelpText = R"(### Action
There are three actions available here:

- **Update local cached file**: create the cached files from the markdown files on this system
- **Update docs from server**: download the cached files from the documentation server
- **Create local HTML offline docs**: create an HTML version of the documentation with the supplied templates
- **Create Snippet database files**: create markdown files listing the snippet database)";

const char* const baseUrlHelpText = R"(### BaseURL
The base URL resolves the relative links in the generated HTML files.
If you leave the field empty, a file URL to the chosen HTML folder is used, so the pages work offline.
You can also give the root URL of an online version instead.

The base URL must end with `/`, and the header template must contain this wildcard line:

```
<base href="{BASE_URL}"/>
```)";

struct SiteList
{
    std::mutex lock;
    juce::StringArray sites { "www.google.com", "www.wikipedia.org", "www.debian.org" };
};

SiteList& getSiteList()
{
    static SiteList list;
    return list;
}

DocUpdater::Hashes readLocalHashes (const juce::File& f)
{
    // A regular file of bounded size in strict UTF-8 (the folder may hold anything).
    juce::String text;

    if (outside_data::readText (f, (juce::int64) DocUpdater::maxHashFileBytes, text).failed())
        return {};

    return DocUpdater::readHashes (text);
}
} // namespace

DocUpdater::DocUpdater (MarkdownDatabaseHolder& h, bool fast, bool editing)
    : DialogWindowWithBackgroundThread ("Update documentation"),
      MarkdownContentProcessor (h),
      fastMode (fast),
      editingEnabled (editing),
      holder (&h)
{
    crawler = std::make_unique<DatabaseCrawler> (h);
    crawler->setLogger (this, false);
    crawler->setProgressCounter (&crawlerProgress);
    h.addContentProcessor (this);

    if (fastMode)
    {
        addStatusRowsAndButtons (false);
        runningAction = updateFromServer;
        startTimer (50);
        runThread();
        return;
    }

    h.addContentProcessor (crawler.get());

    addComboBox ("action", { "Update local cached file", "Update docs from server", "Create local HTML offline docs",
                             "Create Snippet database files" }, "Action");
    auto* actions = getComboBoxComponent ("action");
    actions->addListener (this);

    // A disabled entry is never left selected: OK would run it.
    if (! editingEnabled)
        actions->setItemEnabled (updateLocalCache, false);

    actions->setSelectedId (editingEnabled ? updateLocalCache : updateFromServer, juce::dontSendNotification);

    actionHelp = new MarkdownHelpButton();
    actionHelp->setHelpText (actionHelpText);
    actionHelp->attachTo (actions, MarkdownHelpButton::attachInsideLeft);

    addTextEditor ("baseURL", getDefaultBaseUrl(), "Base URL");
    baseUrlHelp = new MarkdownHelpButton();
    baseUrlHelp->setHelpText (baseUrlHelpText);
    baseUrlHelp->attachTo (getTextEditor ("baseURL"), MarkdownHelpButton::attachInsideLeft);

    const auto source = h.getSourceFolder();
    repositoryField = std::make_unique<juce::FilenameComponent> ("Markdown Repository", source, false, true, false, "", "",
                                                                 "No markdown repository specified");
    repositoryField->setSize (400, 32);

    targetField = std::make_unique<juce::FilenameComponent> ("Target directory", source.getParentDirectory().getChildFile ("html_build"),
                                                             true, true, true, "", "", "Select a HTML target directory");
    targetField->setSize (400, 32);
    targetField->setEnabled (false);

    addCustomComponent (repositoryField.get());
    addCustomComponent (targetField.get());

    addStatusRowsAndButtons (true);

    // The folder fields' inner boxes take the dialog's widget colours, as the action box does.
    for (auto* field : { repositoryField.get(), targetField.get() })
        for (auto* c : field->getChildren())
            GlobalQuorLookAndFeel::setDefaultColours (*c);

    startTimer (50);
}

DocUpdater::~DocUpdater()
{
    // The transfers see the flag within about 100 ms, so the wait below is short.
    abortRequested.store (true);
    stopTimer();
    stopThread();

    if (holder != nullptr)
    {
        holder->removeContentProcessor (this);

        if (crawler != nullptr)
            holder->removeContentProcessor (crawler.get());
    }

    // The window lays its rows out again while it is taken apart: the fields go first.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);

    crawler.reset();
}

//==============================================================================

int DocUpdater::getSelectedAction() const
{
    if (fastMode)
        return updateFromServer;

    if (auto* box = getComboBoxComponent ("action"))
        return box->getSelectedId();

    return 0;
}

bool DocUpdater::checkConditionsBeforeStartingThread()
{
    const auto action = getSelectedAction();
    auto* box = getComboBoxComponent ("action");

    if (action == 0 || (box != nullptr && ! box->isItemEnabled (action)))
        return false;

    runningAction = action;
    abortRequested.store (false);
    result.store (0);
    failedFiles.clear();
    actionResult = juce::Result::ok();
    return true;
}

void DocUpdater::comboBoxChanged (juce::ComboBox* box)
{
    if (box->getSelectedId() == createOfflineHtml && targetField != nullptr)
        targetField->setEnabled (true);
}

void DocUpdater::buttonClicked (juce::Button* b)
{
    if (b != nullptr && b->getName() == "Cancel")
        abortRequested.store (true);

    DialogWindowWithBackgroundThread::buttonClicked (b);
}

void DocUpdater::logMessage (const juce::String& message)
{
    setStatusTextFromThread (message);
}

void DocUpdater::timerCallback()
{
    if (threadShouldExit())
        abortRequested.store (true);

    const auto d = downloadProgress.load();

    if (d >= 0.0)
        progress = d;
    else if (runningAction == updateLocalCache || runningAction == createOfflineHtml)
        progress = juce::jmax (crawlerProgress.load(), holder->getProgress());
}

bool DocUpdater::shouldStop() const
{
    if (abortRequested.load())
        return true;

    auto* t = juce::Thread::getCurrentThread();
    return t != nullptr && t->threadShouldExit();
}

void DocUpdater::notifyUpdateOnMessageThread (bool started, bool success)
{
    juce::WeakReference<MarkdownDatabaseHolder> h (holder);
    juce::MessageManager::callAsync ([h, started, success]
    {
        if (auto* target = h.get())
            target->notifyUpdate (started, success);
    });
}

//==============================================================================

void DocUpdater::run()
{
    if (fastMode)
    {
        notifyUpdateOnMessageThread (true, false);

        if (hasInternetConnection (&abortRequested))
        {
            syncWithServer();

            if (! shouldStop())
                holder->setForceCachedData (! editingEnabled);
        }
        else
        {
            if (editingEnabled && ! shouldStop())
                holder->setForceCachedData (false);

            notifyUpdateOnMessageThread (false, false);
        }

        return;
    }

    switch (runningAction)
    {
        case updateLocalCache:   rebuildLocalCache(); break;
        case updateFromServer:   syncWithServer(); break;
        case createOfflineHtml:
        {
            const juce::String baseUrl = getTextEditorContents ("baseURL");
            actionResult = DatabaseCrawler::exportOfflineHtml (holder->getSourceFolder(), targetField->getCurrentFile(), baseUrl,
                                                               *holder, this, &crawlerProgress);
            break;
        }
        case createSnippetFiles:
        default:                 break;
    }
}

void DocUpdater::rebuildLocalCache()
{
    setStatusTextFromThread ("Rebuilding index");
    holder->setForceCachedData (false);

    if (shouldStop())
        return;

    setStatusTextFromThread ("Create Content cache");

    {
        // The holder's processor lists belong to the message thread.
        const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

        if (! mml.lockWasGained())
            return;

        crawler->clearResolvers();
        holder->addContentProcessor (crawler.get());
    }

    crawler->createContentTree();

    if (shouldStop())
        return;

    setStatusTextFromThread ("Create Image cache");
    crawler->createImageTree();

    if (shouldStop())
        return;

    actionResult = crawler->writeCacheFiles (holder->getCacheFolder());
}

void DocUpdater::syncWithServer()
{
    if (! fastMode)
        setStatusTextFromThread ("Fetching hash from server");

    WebRequest request;
    request.url = getHashUrl();
    request.maxBytes = maxHashFileBytes;
    request.timeoutMs = hashTimeoutMs;
    request.abort = &abortRequested;

    juce::MemoryBlock body;
    const auto reply = WebDownload::toMemory (request, body);

    if (shouldStop() || reply.aborted)
    {
        notifyUpdateOnMessageThread (false, false);
        result.store (failure | stoppedByUser);
        return;
    }

    const auto server = readHashes (body.toString());
    const auto& serverHash = server.json;

    if (! reply.succeeded() || ! server.valid)
    {
        if (! fastMode)
            setStatusTextFromThread ("Can't read the hash from the server: " + reply.describe());

        notifyUpdateOnMessageThread (false, false);
        result.store (failure);
        return;
    }

    result.store (serverAnswered);

    const auto cacheFolder = holder->getCacheFolder();
    const auto local = readLocalHashes (cacheFolder.getChildFile ("hash.json"));
    const auto& localHash = local.json;

    const std::tuple<const char*, juce::int64, juce::int64> files[] = { { MarkdownCacheFiles::contentFileName, local.content, server.content },
                                                                       { MarkdownCacheFiles::imagesFileName, local.images, server.images } };

    for (const auto& [fileName, localValue, serverValue] : files)
    {
        if (localValue != serverValue || ! cacheFolder.getChildFile (fileName).existsAsFile())
            downloadAndCheck (fileName);

        if (shouldStop())
        {
            notifyUpdateOnMessageThread (false, false);
            result.store (failure | stoppedByUser);
            return;
        }
    }

    writeLocalHash (serverHash, localHash);

    if (! fastMode)
        setStatusTextFromThread ("Rebuilding indexes");

    holder->rebuildDatabase();
    notifyUpdateOnMessageThread (false, true);
}

void DocUpdater::writeLocalHash (const juce::var& serverHash, const juce::var& localHash)
{
    // Only a hash whose file is on disk and verified is stored: a failed file keeps the old
    // value (or none), so the next update tries it again.
    auto stored = juce::JSON::parse (juce::JSON::toString (serverHash, true));

    if (auto* object = stored.getDynamicObject())
    {
        const std::pair<const char*, const char*> files[] = { { MarkdownCacheFiles::contentFileName, "content-hash" },
                                                               { MarkdownCacheFiles::imagesFileName, "image-hash" } };

        for (const auto& [fileName, property] : files)
        {
            if (! failedFiles.contains (fileName))
                continue;

            if (localHash.isObject() && localHash.hasProperty (property))
                object->setProperty (property, localHash.getProperty (property, 0));
            else
                object->removeProperty (property);
        }
    }

    const auto written = DatabaseCrawler::writeTextWithoutCarriageReturns (holder->getCacheFolder().getChildFile ("hash.json"),
                                                                           juce::JSON::toString (stored, false, 15));

    if (written.failed())
        logMessage (written.getErrorMessage());
}

void DocUpdater::downloadAndCheck (const juce::String& fileName)
{
    if (! fastMode)
        setStatusTextFromThread ("Downloading " + fileName);

    const auto cacheFolder = holder->getCacheFolder();
    cacheFolder.createDirectory();
    const auto target = cacheFolder.getChildFile (fileName);
    const auto temp = cacheFolder.getChildFile ("temp.dat");

    WebRequest request;
    request.url = getServerUrl().getChildURL ("cache/" + fileName);
    request.maxBytes = MarkdownCacheFiles::maxFileBytes;
    request.timeoutMs = downloadTimeoutMs;
    request.abort = &abortRequested;
    request.progress = [this] (juce::int64 received, juce::int64 total)
    {
        if (total > 0)
            downloadProgress.store ((double) received / (double) total);
    };

    downloadProgress.store (0.0);
    const auto reply = WebDownload::toFile (request, temp);
    downloadProgress.store (-1.0);

    if (reply.aborted || shouldStop())
    {
        temp.deleteFile();
        result.store (failure | stoppedByUser);
        return;
    }

    if (! fastMode)
        setStatusTextFromThread ("Check file integrity");

    bool ok = false;

    if (reply.succeeded())
    {
        juce::ValueTree tree;
        const auto read = MarkdownCacheFiles::readTree (temp, tree);

        if (read.wasOk() && tree.isValid())
        {
            // One rename replaces the old file: there is no moment without a cache file.
            ok = std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

            if (! ok)
                logMessage (target.getFullPathName() + " could not be replaced: " + juce::String (std::strerror (errno)));
        }
        else
        {
            logMessage (fileName + " is damaged: " + read.getErrorMessage());
        }
    }
    else
    {
        logMessage (fileName + " could not be downloaded: " + reply.describe());
    }

    temp.deleteFile();

    if (! ok)
    {
        result.fetch_or (failure);
        failedFiles.add (fileName);
    }

    result.fetch_or (fileName == MarkdownCacheFiles::contentFileName ? (contentHandled | serverAnswered) : (imagesHandled | serverAnswered));
}

bool DocUpdater::hasInternetConnection (const std::atomic<bool>* abort)
{
    const auto sites = getConnectivitySites();

    for (auto* scheme : { "http://", "https://" })
    {
        for (const auto& site : sites)
        {
            if (abort != nullptr && abort->load())
                return false;

            WebRequest request;
            request.url = juce::URL (scheme + site + "/");
            request.timeoutMs = connectionCheckTimeoutMs;
            request.abort = abort;

            // Any reply will do: the body is not wanted.
            const auto reply = WebDownload::perform (request, [] (const void*, size_t) { return false; });

            if (reply.status > 0)
                return true;
        }
    }

    return false;
}

void DocUpdater::setConnectivitySites (const juce::StringArray& hostNames)
{
    auto& list = getSiteList();
    std::lock_guard<std::mutex> g (list.lock);
    list.sites = hostNames.isEmpty() ? juce::StringArray { "www.google.com", "www.wikipedia.org", "www.debian.org" } : hostNames;
}

juce::StringArray DocUpdater::getConnectivitySites()
{
    auto& list = getSiteList();
    std::lock_guard<std::mutex> g (list.lock);
    return list.sites;
}

DocUpdater::Hashes DocUpdater::readHashes (const juce::String& text)
{
    Hashes h;

    if (text.length() > maxHashFileBytes || parser_text::parseJson (text, 16, h.json).failed() || ! h.json.isObject())
        return {};

    // The hashes are stored as JUCE writes them (writeLocalHash), which escapes control
    // characters six bytes each: a file whose written form would outgrow the cap could be
    // stored but never read back, so it is no hash file of ours.
    if (juce::JSON::toString (h.json, false, 15).length() > maxHashFileBytes)
        return {};

    const auto number = [&] (const char* property) -> juce::int64
    {
        const auto v = h.json.getProperty (property, 0);

        if (v.isDouble())
        {
            // A number beyond the 64-bit range (or not a number) is no hash of ours.
            const auto d = (double) v;
            return std::abs (d) < 9.0e18 ? (juce::int64) d : 0;
        }

        return v.isInt() || v.isInt64() || v.isBool() ? (juce::int64) v : v.toString().getLargeIntValue();
    };

    h.valid = true;
    h.content = number ("content-hash");
    h.images = number ("image-hash");
    return h;
}

juce::URL DocUpdater::getServerUrl() const
{
    return holder->getDocumentationServerURL();
}

juce::URL DocUpdater::getHashUrl() const
{
    return getServerUrl().getChildURL ("cache/hash.json");
}

juce::String DocUpdater::getTextForResult (int code, const juce::StringArray& failed)
{
    if (code == (failure | stoppedByUser))
        return "Operation aborted by user";

    if (code == failure)
        return "Can't connect to server";

    if (failed.isEmpty())
    {
        switch (code)
        {
            case serverAnswered:                                   return "Everything is up to date";
            case serverAnswered | imagesHandled:                   return "Updated Image blob";
            case serverAnswered | contentHandled:                  return "Updated Content blob";
            case serverAnswered | contentHandled | imagesHandled:  return "Updated Content and Image blob";
            case failure | serverAnswered | imagesHandled:         return "The Image.dat file is corrupt";
            case failure | serverAnswered | contentHandled:        return "The Content.dat file is corrupt";
            default:                                               return {};
        }
    }

    // One line per file: the failed ones and what was updated beside them.
    juce::StringArray lines;
    const bool contentFailed = failed.contains (MarkdownCacheFiles::contentFileName);
    const bool imagesFailed = failed.contains (MarkdownCacheFiles::imagesFileName);

    if (contentFailed)
        lines.add ("The Content.dat file is corrupt");
    else if ((code & contentHandled) != 0)
        lines.add ("Updated Content blob");

    if (imagesFailed)
        lines.add ("The Image.dat file is corrupt");
    else if ((code & imagesHandled) != 0)
        lines.add ("Updated Image blob");

    return lines.joinIntoString ("\n");
}

void DocUpdater::threadFinished()
{
    if (! fastMode && runningAction == updateLocalCache)
    {
        if (actionResult.wasOk())
        {
            PresetHandler::showMessageWindow ("Cache was updated", "Press OK to rebuild the indexes", 0);
            holder->setForceCachedData (true);
        }
        else
        {
            PresetHandler::showMessageWindow ("Cache was not updated", actionResult.getErrorMessage(), 2);
        }
    }

    if (! fastMode && runningAction == createOfflineHtml && actionResult.failed())
        PresetHandler::showMessageWindow ("HTML export failed", actionResult.getErrorMessage(), 2);

    const auto code = result.load();

    if (code == 0 || fastMode)
        return;

    PresetHandler::showMessageWindow ("Update finished", getTextForResult (code, failedFiles), (code & failure) != 0 ? 2 : 0);
}

} // namespace quor
