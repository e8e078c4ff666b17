// The documentation updater against a documentation server on 127.0.0.1: the outcome codes
// and their windows, the files on disk after each run, the local hash file, time-outs and
// Cancel, the local cache rebuild, the action list and the quiet fast mode.

#include "DocServerSupport.h"
#include "SettingsTestSupport.h"

#include "components/markdown/DocUpdater.h"
#include "quor_test/CapturedLog.h"
#include "compression/markdown/MarkdownCacheCodec.h"
#include "tools/markdown/MarkdownCacheFiles.h"
#include "tools/markdown/MarkdownFileResolvers.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
struct Updates : public MarkdownDatabaseHolder::UpdateListener
{
    void updateStarted() override { events.add ("started"); }
    void updateFinished (bool success) override { events.add (success ? "success" : "failure"); }
    juce::StringArray events;
};

void writeText (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text, false, false, nullptr);
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}



/** Every item title (its contents-list text) in a content cache file, depth first. */
juce::StringArray titlesIn (const juce::File& contentFile)
{
    juce::ValueTree tree;
    EXPECT_TRUE (MarkdownCacheFiles::readTree (contentFile, tree).wasOk());
    juce::StringArray titles;
    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t)
    {
        if (t.hasProperty (MarkdownCacheIds::tocString))
            titles.add (t[MarkdownCacheIds::tocString].toString());

        for (const auto& c : t)
            walk (c);
    };
    walk (tree);
    return titles;
}

struct DocUpdaterFixture : public ::testing::Test
{
    void SetUp() override
    {
        registerMarkdownCacheCodec();
        ASSERT_GT (server.port, 0);
        DocUpdater::setConnectivitySites ({ "127.0.0.1:" + juce::String (server.port) });

        // The server's documentation differs from the local one by its page titles.
        writeText (server.folder.getChildFile ("server-docs/Readme.md"), "# Server Manual\nFrom the server.\n");
        writeText (server.folder.getChildFile ("server-docs/intro.md"), "# Server Intro\nText.\n");
        ASSERT_TRUE (buildCache (server.folder.getChildFile ("server-docs"), serverCache).wasOk());
        setServerHash (111, 222);

        writeText (docs.getChildFile ("Readme.md"), "# Local Manual\nFrom here.\n");
        writeText (docs.getChildFile ("intro.md"), "# Local Intro\nText.\n");

        holder.setDocumentationServerURL (juce::URL (server.url ("/")));
        holder.rebuildDatabase();
        holder.addUpdateListener (&updates);
    }

    void TearDown() override
    {
        holder.removeUpdateListener (&updates);
        DocUpdater::setConnectivitySites ({});
    }

    void setServerHash (juce::int64 content, juce::int64 images)
    {
        writeText (serverCache.getChildFile ("hash.json"),
                   "{\n  \"content-hash\": " + juce::String (content) + ",\n  \"image-hash\": " + juce::String (images) + "\n}\n");
    }

    juce::var localHash() const { return juce::JSON::parse (cache.getChildFile ("hash.json").loadFileAsString()); }

    struct Outcome
    {
        int code = -1;
        juce::Array<AnsweredWindows::Shown> windows;
        bool closed = false;
    };

    /** Runs one action through the dialog's OK button and waits until the dialog is gone. */
    Outcome runAction (int action, bool editingEnabled = true, int timeoutMs = 10000)
    {
        AnsweredWindows windows;
        Outcome o;
        auto* u = new DocUpdater (holder, false, editingEnabled);
        juce::Component::SafePointer<juce::Component> alive (u);
        u->setTimeouts (timeoutMs, timeoutMs);
        u->getComboBoxComponent ("action")->setSelectedId (action);
        u->finishCallback = [&o, u] { o.code = u->getResult(); };
        u->buttonClicked (u->getButton ("OK"));
        o.closed = pumpUntil ([&] { return alive == nullptr; }, 30000);
        o.windows = windows.shown;
        return o;
    }

    int numDatRequests() const
    {
        return server.count ("/cache/content.dat") + server.count ("/cache/images.dat");
    }

    DocServer server;
    juce::File serverCache = server.served.getChildFile ("cache");
    juce::File docs = server.folder.getChildFile ("docs");
    juce::File cache = server.folder.getChildFile ("local-cache");
    DocsHolder holder { docs, cache };
    Updates updates;
};

TEST_F (DocUpdaterFixture, ServerUpdatesReportTheirCodesAndLeaveTheRightFiles)
{
    // Nothing local yet: both files come, both are verified, the hash is stored.
    auto o = runAction (DocUpdater::updateFromServer);
    ASSERT_TRUE (o.closed);
    EXPECT_EQ (o.code, 7);
    ASSERT_EQ (o.windows.size(), 1);
    EXPECT_EQ (o.windows[0].title, "Update finished");
    EXPECT_EQ (o.windows[0].message, "Updated Content and Image blob");
    EXPECT_EQ (o.windows[0].icon, 0);
    EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), bytesOf (serverCache.getChildFile ("content.dat")));
    EXPECT_EQ (bytesOf (cache.getChildFile ("images.dat")), bytesOf (serverCache.getChildFile ("images.dat")));
    EXPECT_EQ ((juce::int64) localHash()["content-hash"], 111);
    EXPECT_EQ ((juce::int64) localHash()["image-hash"], 222);
    EXPECT_FALSE (cache.getChildFile ("hash.json").loadFileAsString().containsChar ('\r'));
    EXPECT_FALSE (cache.getChildFile ("temp.dat").exists());
    EXPECT_EQ (numDatRequests(), 2);
    EXPECT_EQ (updates.events.joinIntoString (","), "success");

    // Equal hashes and both files there: no download, the hash file is written again.
    cache.getChildFile ("hash.json").replaceWithText ("{\"content-hash\": 111, \"image-hash\": 222, \"old\": 1}");
    o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 4);
    ASSERT_EQ (o.windows.size(), 1);
    EXPECT_EQ (o.windows[0].message, "Everything is up to date");
    EXPECT_EQ (numDatRequests(), 2);
    EXPECT_FALSE (localHash().hasProperty ("old"));

    // Only the image hash differs: one download.
    setServerHash (111, 223);
    o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 5);
    EXPECT_EQ (o.windows[0].message, "Updated Image blob");
    EXPECT_EQ (server.count ("/cache/images.dat"), 2);
    EXPECT_EQ (server.count ("/cache/content.dat"), 1);
    EXPECT_EQ ((juce::int64) localHash()["image-hash"], 223);

    // A missing content file is downloaded whatever the hashes say.
    cache.getChildFile ("content.dat").deleteFile();
    o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 6);
    EXPECT_EQ (o.windows[0].message, "Updated Content blob");
    EXPECT_TRUE (cache.getChildFile ("content.dat").existsAsFile());
}

TEST_F (DocUpdaterFixture, DamagedDownloadsKeepTheOldFilesAndTheirOldHashes)
{
    ASSERT_EQ (runAction (DocUpdater::updateFromServer).code, 7);
    const auto oldContent = bytesOf (cache.getChildFile ("content.dat"));
    const auto oldImages = bytesOf (cache.getChildFile ("images.dat"));
    const auto goodContent = bytesOf (serverCache.getChildFile ("content.dat"));

    // A truncated content frame with a new hash: code 14, the old file stays, its hash too.
    serverCache.getChildFile ("content.dat").replaceWithData (goodContent.getData(), goodContent.getSize() / 2);
    setServerHash (333, 222);
    auto o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 14);
    ASSERT_EQ (o.windows.size(), 1);
    EXPECT_EQ (o.windows[0].message, "The Content.dat file is corrupt");
    EXPECT_EQ (o.windows[0].icon, 2);
    EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), oldContent);
    EXPECT_EQ ((juce::int64) localHash()["content-hash"], 111); // tried again next time
    EXPECT_FALSE (cache.getChildFile ("temp.dat").exists());

    // Both damaged: one line per file, the warning icon.
    serverCache.getChildFile ("images.dat").replaceWithText ("not a frame");
    setServerHash (333, 444);
    o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 15);
    EXPECT_EQ (o.windows[0].message, "The Content.dat file is corrupt\nThe Image.dat file is corrupt");
    EXPECT_EQ (o.windows[0].icon, 2);
    EXPECT_EQ (bytesOf (cache.getChildFile ("images.dat")), oldImages);
    EXPECT_EQ ((juce::int64) localHash()["image-hash"], 222);
    EXPECT_EQ (server.count ("/cache/content.dat"), 3); // asked again because its hash was not stored

    // A server that answers 404 for the hash file, and one that is not there at all: code 8.
    serverCache.getChildFile ("hash.json").deleteFile();
    o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 8);
    EXPECT_EQ (o.windows[0].message, "Can't connect to server");
    EXPECT_EQ (o.windows[0].icon, 2);

    server.process.end();
    o = runAction (DocUpdater::updateFromServer);
    EXPECT_EQ (o.code, 8);
    EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), oldContent);
    EXPECT_EQ (updates.events[updates.events.size() - 1], "failure");
}

TEST_F (DocUpdaterFixture, AStalledServerEndsByTheTimeOutOrAtOnceByCancel)
{
    ASSERT_EQ (runAction (DocUpdater::updateFromServer).code, 7);
    const auto oldContent = bytesOf (cache.getChildFile ("content.dat"));
    setServerHash (555, 666);

    // The hash comes, the files stall: the overall time-out ends each download.
    holder.setDocumentationServerURL (juce::URL (server.url ("/slowdat/")));
    auto o = runAction (DocUpdater::updateFromServer, true, 1500);
    ASSERT_TRUE (o.closed);
    EXPECT_EQ (o.code, 15);
    EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), oldContent);
    EXPECT_FALSE (cache.getChildFile ("temp.dat").exists());
    EXPECT_EQ ((juce::int64) localHash()["content-hash"], 111);

    // Cancel while the hash read stalls: code 24, the listeners told of the failure, nothing changed.
    holder.setDocumentationServerURL (juce::URL (server.url ("/stall/")));
    updates.events.clear();
    AnsweredWindows windows;
    auto* u = new DocUpdater (holder, false, true);
    u->getComboBoxComponent ("action")->setSelectedId (DocUpdater::updateFromServer);
    u->buttonClicked (u->getButton ("OK"));
    ASSERT_TRUE (pumpUntil ([&] { return server.count ("/stall/cache/hash.json") == 1; }, 10000));
    u->resetThread();
    ASSERT_TRUE (pumpUntil ([&] { return u->getCurrentThread() == nullptr; }, 5000)); // far below the 10 s time-out
    EXPECT_EQ (u->getResult(), 24);
    EXPECT_EQ (DocUpdater::getTextForResult (u->getResult()), "Operation aborted by user");
    ASSERT_TRUE (pumpUntil ([&] { return updates.events.contains ("failure"); }, 5000));
    delete u;
    EXPECT_TRUE (windows.shown.isEmpty());

    // Cancel while a file download stalls: the temporary file goes too.
    holder.setDocumentationServerURL (juce::URL (server.url ("/slowdat/")));
    u = new DocUpdater (holder, false, true);
    u->getComboBoxComponent ("action")->setSelectedId (DocUpdater::updateFromServer);
    u->buttonClicked (u->getButton ("OK"));
    ASSERT_TRUE (pumpUntil ([&] { return server.count ("/slowdat/cache/content.dat") == 1; }, 10000));
    u->resetThread();
    ASSERT_TRUE (pumpUntil ([&] { return u->getCurrentThread() == nullptr; }, 5000));
    EXPECT_EQ (u->getResult(), 24);
    delete u;
    EXPECT_FALSE (cache.getChildFile ("temp.dat").exists());
    EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, false, ".*").size(), 0); // no hidden partial file
    EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), oldContent);
}

TEST_F (DocUpdaterFixture, LocalCacheRebuildSnippetEntryAndTheActionList)
{
    // "Update local cached file" writes both cache files from the sources and says so.
    auto o = runAction (DocUpdater::updateLocalCache);
    ASSERT_TRUE (o.closed);
    ASSERT_EQ (o.windows.size(), 1);
    EXPECT_EQ (o.windows[0].title, "Cache was updated");
    EXPECT_EQ (o.windows[0].message, "Press OK to rebuild the indexes");
    const auto titles = titlesIn (cache.getChildFile ("content.dat"));
    EXPECT_TRUE (titles.contains ("Local Intro")) << titles.joinIntoString ("|").toStdString();
    EXPECT_FALSE (titles.contains ("Server Intro"));
    EXPECT_TRUE (cache.getChildFile ("images.dat").existsAsFile());
    EXPECT_TRUE (holder.isForcingCachedData());
    EXPECT_TRUE (server.requests().isEmpty());

    // "Create Snippet database files" finishes without work and without a window.
    const auto before = cache.findChildFiles (juce::File::findFiles, true).size();
    o = runAction (DocUpdater::createSnippetFiles);
    EXPECT_TRUE (o.closed);
    EXPECT_EQ (o.code, 0);
    EXPECT_TRUE (o.windows.isEmpty());
    EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, true).size(), before);
    EXPECT_TRUE (server.requests().isEmpty());

    // Without editing the local rebuild is disabled and never selected, and OK cannot run it.
    AnsweredWindows windows;
    auto* u = new DocUpdater (holder, false, false);
    auto* box = u->getComboBoxComponent ("action");
    EXPECT_FALSE (box->isItemEnabled (DocUpdater::updateLocalCache));
    EXPECT_EQ (box->getSelectedId(), (int) DocUpdater::updateFromServer);
    EXPECT_EQ (box->getNumItems(), 4);
    EXPECT_EQ (box->getItemText (3), "Create Snippet database files");
    box->setSelectedId (DocUpdater::updateLocalCache);
    EXPECT_FALSE (u->checkConditionsBeforeStartingThread());

    // The target folder field starts disabled and is enabled by the export action.
    EXPECT_FALSE (u->getTargetField()->isEnabled());
    EXPECT_EQ (u->getTargetField()->getCurrentFile(), docs.getParentDirectory().getChildFile ("html_build"));
    EXPECT_EQ (u->getRepositoryField()->getCurrentFile(), docs);
    box->setSelectedId (DocUpdater::createOfflineHtml, juce::sendNotificationSync);
    EXPECT_TRUE (u->getTargetField()->isEnabled());
    delete u;
}

TEST_F (DocUpdaterFixture, FastModeUpdatesQuietlyAndTellsTheListeners)
{
    AnsweredWindows windows;
    juce::Component::SafePointer<juce::Component> alive (new DocUpdater (holder, true, false));
    ASSERT_TRUE (pumpUntil ([&] { return alive == nullptr; }, 30000)); // started at once, gone when done
    ASSERT_TRUE (pumpUntil ([&] { return updates.events.size() >= 2; }, 5000));

    EXPECT_EQ (updates.events.joinIntoString (","), "started,success");
    EXPECT_TRUE (windows.shown.isEmpty());
    EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), bytesOf (serverCache.getChildFile ("content.dat")));
    EXPECT_TRUE (holder.isForcingCachedData());
    EXPECT_GE (server.count ("/"), 1); // the connectivity check

    // Without a connection nothing is fetched and the listeners hear of the failure.
    DocUpdater::setConnectivitySites ({ "127.0.0.1:1" });
    updates.events.clear();
    const auto requestsBefore = server.requests().size();
    alive = new DocUpdater (holder, true, false);
    ASSERT_TRUE (pumpUntil ([&] { return alive == nullptr; }, 30000));
    ASSERT_TRUE (pumpUntil ([&] { return updates.events.size() >= 2; }, 5000));
    EXPECT_EQ (updates.events.joinIntoString (","), "started,failure");
    EXPECT_EQ (server.requests().size(), requestsBefore);
    EXPECT_TRUE (windows.shown.isEmpty());
}

// Run without a display by their own test command (components/CMakeLists.txt), as a headless
// host or render runs the engine: the updater's dialog is a JUCE alert window, which crashed the
// program as it was made without a screen to lay itself out on.
struct DocUpdaterWithoutADisplay : public DocUpdaterFixture
{
    void SetUp() override
    {
        if (hasDisplay())
            GTEST_SKIP() << "run by the test command without a display";

        DocUpdaterFixture::SetUp();
    }
};

TEST_F (DocUpdaterWithoutADisplay, TheQuietUpdateRunsAndLogsItsStepsAndTheDialogIsRefused)
{
    struct Case
    {
        const char* name;
        bool fastMode, reachable;
        const char* events;              // what the holder's listeners hear
        juce::StringArray logged;        // each in a line of the log
        bool downloads;
    };

    const Case cases[] = {
        { "the quiet update", true, true, "started,success",
          { "Update documentation: Checking the connection", "Update documentation: Fetching hash from server",
            "Update documentation: Downloading content.dat", "Update documentation: Check file integrity",
            "Update documentation: Rebuilding indexes", "Update documentation: Updated Content and Image blob" }, true },
        { "the quiet update without a connection", true, false, "started,failure",
          { "Update documentation: No connection to the internet" }, false },
        { "the dialog", false, true, "",
          { "Update documentation: this needs a window and there is no screen to show one on, so it is not opened" }, false },
    };

    const auto windows = juce::TopLevelWindow::getNumTopLevelWindows();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cache.deleteRecursively();
        updates.events.clear();
        DocUpdater::setConnectivitySites ({ c.reachable ? "127.0.0.1:" + juce::String (server.port) : juce::String ("127.0.0.1:1") });
        const auto requestsBefore = numDatRequests();

        CapturedLog log;
        DocUpdater::launch (holder, c.fastMode, false);

        if (c.fastMode)
        {
            ASSERT_TRUE (pumpUntil ([&] { return updates.events.size() >= 2 && log.contains (c.logged[c.logged.size() - 1]); }, 30000))
                << log.getLines().joinIntoString ("\n");
        }

        EXPECT_EQ (updates.events.joinIntoString (","), c.events);

        for (const auto& line : c.logged)
            EXPECT_TRUE (log.contains (line)) << line << " in\n" << log.getLines().joinIntoString ("\n");

        EXPECT_EQ (numDatRequests() > requestsBefore, c.downloads);
        EXPECT_EQ (cache.getChildFile ("content.dat").existsAsFile(), c.downloads);

        if (c.downloads)
        {
            EXPECT_EQ (bytesOf (cache.getChildFile ("content.dat")), bytesOf (serverCache.getChildFile ("content.dat")));
        }

        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows) << "a window was made";
    }
}

TEST (DocUpdaterTexts, EveryCodeHasItsText)
{
    const std::pair<int, const char*> table[] = {
        { 4, "Everything is up to date" }, { 5, "Updated Image blob" }, { 6, "Updated Content blob" },
        { 7, "Updated Content and Image blob" }, { 8, "Can't connect to server" }, { 13, "The Image.dat file is corrupt" },
        { 14, "The Content.dat file is corrupt" }, { 24, "Operation aborted by user" }, { 3, "" },
    };

    for (const auto& [code, text] : table)
        EXPECT_EQ (DocUpdater::getTextForResult (code), text) << code;

    EXPECT_EQ (DocUpdater::getTextForResult (15, { "content.dat" }), "The Content.dat file is corrupt\nUpdated Image blob");
    EXPECT_EQ (DocUpdater::getTextForResult (15, { "images.dat" }), "Updated Content blob\nThe Image.dat file is corrupt");
}
} // namespace
