#include "components/markdown/DocServerUpdate.h"

#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownCacheFiles.h"
#include "tools/platform/OutsideData.h"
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

DocServerUpdate::Hashes readLocalHashes (const juce::File& f)
{
    // A regular file of bounded size in strict UTF-8 (the folder may hold anything).
    juce::String text;

    if (outside_data::readText (f, (juce::int64) DocServerUpdate::maxHashFileBytes, text).failed())
        return {};

    return DocServerUpdate::readHashes (text);
}

/** The quiet update on a thread of its own, for a program without a screen: what the dialog
    would show goes to the log. */
class WindowlessUpdate : public DocServerUpdate,
                         public juce::Thread
{
public:
    WindowlessUpdate (MarkdownDatabaseHolder& h, bool editing)
        : DocServerUpdate (h, true), juce::Thread ("Update documentation"), editingEnabled (editing)
    {
    }

    void run() override
    {
        runQuietUpdate (editingEnabled);

        if (const auto code = getResult(); code != 0)
            reportStatus (getTextForResult (code, getFailedFiles()));

        // Nobody owns this thread: it goes once its run has fully returned.
        auto* self = this;
        juce::MessageManager::callAsync ([self]
        {
            self->waitForThreadToExit (-1);
            delete self;
        });
    }

private:
    void reportStatus (const juce::String& message) override { juce::Logger::writeToLog ("Update documentation: " + message); }

    const bool editingEnabled;
};
} // namespace

DocServerUpdate::DocServerUpdate (MarkdownDatabaseHolder& h, bool steps) : docHolder (&h), reportSteps (steps) {}

void DocServerUpdate::startWithoutWindow (MarkdownDatabaseHolder& holder, bool editingEnabled)
{
    (new WindowlessUpdate (holder, editingEnabled))->startThread();
}

void DocServerUpdate::runQuietUpdate (bool editingEnabled)
{
    notifyUpdateOnMessageThread (true, false);
    reportStep ("Checking the connection");

    if (hasInternetConnection (&abortRequested))
    {
        syncWithServer();

        if (! shouldStop())
            docHolder->setForceCachedData (! editingEnabled);

        return;
    }

    reportStep ("No connection to the internet: the documentation stays as it is");

    if (editingEnabled && ! shouldStop())
        docHolder->setForceCachedData (false);

    notifyUpdateOnMessageThread (false, false);
}

void DocServerUpdate::reportStep (const juce::String& message)
{
    if (reportSteps)
        reportStatus (message);
}

bool DocServerUpdate::shouldStop() const
{
    if (abortRequested.load())
        return true;

    auto* t = juce::Thread::getCurrentThread();
    return t != nullptr && t->threadShouldExit();
}

void DocServerUpdate::notifyUpdateOnMessageThread (bool started, bool success)
{
    juce::WeakReference<MarkdownDatabaseHolder> h (docHolder);
    juce::MessageManager::callAsync ([h, started, success]
    {
        if (auto* target = h.get())
            target->notifyUpdate (started, success);
    });
}

void DocServerUpdate::syncWithServer()
{
    reportStep ("Fetching hash from server");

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
        reportStep ("Can't read the hash from the server: " + reply.describe());

        notifyUpdateOnMessageThread (false, false);
        result.store (failure);
        return;
    }

    result.store (serverAnswered);

    const auto cacheFolder = docHolder->getCacheFolder();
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

    reportStep ("Rebuilding indexes");

    docHolder->rebuildDatabase();
    notifyUpdateOnMessageThread (false, true);
}

void DocServerUpdate::writeLocalHash (const juce::var& serverHash, const juce::var& localHash)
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

    const auto written = DatabaseCrawler::writeTextWithoutCarriageReturns (docHolder->getCacheFolder().getChildFile ("hash.json"),
                                                                           juce::JSON::toString (stored, false, 15));

    if (written.failed())
        reportStatus (written.getErrorMessage());
}

void DocServerUpdate::downloadAndCheck (const juce::String& fileName)
{
    reportStep ("Downloading " + fileName);

    const auto cacheFolder = docHolder->getCacheFolder();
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

    reportStep ("Check file integrity");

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
                reportStatus (target.getFullPathName() + " could not be replaced: " + juce::String (std::strerror (errno)));
        }
        else
        {
            reportStatus (fileName + " is damaged: " + read.getErrorMessage());
        }
    }
    else
    {
        reportStatus (fileName + " could not be downloaded: " + reply.describe());
    }

    temp.deleteFile();

    if (! ok)
    {
        result.fetch_or (failure);
        failedFiles.add (fileName);
    }

    result.fetch_or (fileName == MarkdownCacheFiles::contentFileName ? (contentHandled | serverAnswered) : (imagesHandled | serverAnswered));
}

bool DocServerUpdate::hasInternetConnection (const std::atomic<bool>* abort)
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

void DocServerUpdate::setConnectivitySites (const juce::StringArray& hostNames)
{
    auto& list = getSiteList();
    std::lock_guard<std::mutex> g (list.lock);
    list.sites = hostNames.isEmpty() ? juce::StringArray { "www.google.com", "www.wikipedia.org", "www.debian.org" } : hostNames;
}

juce::StringArray DocServerUpdate::getConnectivitySites()
{
    auto& list = getSiteList();
    std::lock_guard<std::mutex> g (list.lock);
    return list.sites;
}

DocServerUpdate::Hashes DocServerUpdate::readHashes (const juce::String& text)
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

juce::URL DocServerUpdate::getServerUrl() const
{
    return docHolder->getDocumentationServerURL();
}

juce::URL DocServerUpdate::getHashUrl() const
{
    return getServerUrl().getChildURL ("cache/hash.json");
}

juce::String DocServerUpdate::getTextForResult (int code, const juce::StringArray& failed)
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

} // namespace quor
