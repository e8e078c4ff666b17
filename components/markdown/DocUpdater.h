#pragma once

#include "components/dialogs/DialogWindowWithBackgroundThread.h"
#include "components/markdown/MarkdownHelpButton.h"
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"

#include <atomic>

namespace quor
{

/** Brings a documentation set up to date, as a dialog with four actions or quietly (fast
    mode): rebuilds the local cache files from the markdown sources, downloads them from the
    documentation server when its "cache/hash.json" says they changed, writes the offline HTML
    version, and offers the snippet database entry (which has nothing to do in this system).

    Server updates: the hash file and the cache files come through WebDownload (the engine's
    HTTP transfer), each with a byte cap and an overall time-out; Cancel (and the dialog's
    destruction) ends a transfer in flight within about 100 ms. A downloaded file goes into
    "temp.dat" in the cache folder, must read back as a cache tree through the bounded cache
    reader, and only then replaces the cache file; "temp.dat" is always removed. The local
    "hash.json" stores a server hash only for a file that is up to date or was verified, so a
    failed download is tried again next time. The downloaded bytes are only decoded, never run.

    The outcome of a server update is a code built from bits (4 the server answered, 2 content
    handled, 1 images handled, 8 a failure, 16 with 8 stopped by the user); its message window
    names every file that failed on its own line.

    Thread contract: constructed, shown and destroyed on the message thread; run, syncWithServer
    and downloadAndCheck on the dialog's loading thread, which reaches the holder's listener
    lists only through the message thread. abortRequested is set by the message thread (a timer
    that watches the thread's exit request, Cancel, the destructor) and read by the transfers;
    the download progress is an atomic written by the transfer, copied into the dialog's
    progress by that timer.
*/
class DocUpdater : public DialogWindowWithBackgroundThread,
                   public MarkdownContentProcessor,
                   public DatabaseCrawler::Logger,
                   public juce::ComboBox::Listener,
                   private juce::Timer
{
public:
    /** The bits of the server update's outcome. */
    enum ResultBits
    {
        imagesHandled = 1,
        contentHandled = 2,
        serverAnswered = 4,
        failure = 8,
        stoppedByUser = 16
    };

    /** The action ids of the "action" box. */
    enum Action
    {
        updateLocalCache = 1,
        updateFromServer,
        createOfflineHtml,
        createSnippetFiles
    };

    DocUpdater (MarkdownDatabaseHolder& holder, bool fastMode, bool editingEnabled);
    ~DocUpdater() override;

    void run() override;
    void threadFinished() override;
    bool checkConditionsBeforeStartingThread() override;

    /** Cancel first raises the abort flag: the base then waits for the thread, and the
        transfer in flight ends within about 100 ms instead of at its time-out. */
    void buttonClicked (juce::Button* b) override;

    void logMessage (const juce::String& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** The server update (loading thread). */
    void syncWithServer();

    /** Downloads one cache file into "temp.dat", checks it and replaces the cache file. */
    void downloadAndCheck (const juce::String& fileName);

    /** Tries the connectivity sites, first each by plain HTTP, then each by HTTPS (2000 ms
        each); true at the first that answers at all. */
    static bool hasInternetConnection (const std::atomic<bool>* abort = nullptr);

    /** The host names (with an optional ":port") the connectivity check tries; a setting.
        An empty list restores the three public sites. */
    static void setConnectivitySites (const juce::StringArray& hostNames);
    static juce::StringArray getConnectivitySites();

    juce::URL getServerUrl() const;
    juce::URL getHashUrl() const;

    /** The text of the message window for a code; failedFiles lists the files whose check
        failed (each gets its own line; the empty list uses the code alone). */
    static juce::String getTextForResult (int code, const juce::StringArray& failedFiles = {});

    /** A hash file's content: its JSON object and the "content-hash" and "image-hash"
        numbers (0 when missing). The text comes from the server or the disk: it passes the
        shared bounded JSON check first; anything but an object is invalid. */
    struct Hashes
    {
        bool valid = false;
        juce::var json;
        juce::int64 content = 0, images = 0;
    };

    static Hashes readHashes (const juce::String& text);

    int getResult() const noexcept { return result.load(); }
    juce::StringArray getFailedFiles() const { return failedFiles; }

    /** The limits of the server update's transfers (tests shorten them). */
    void setTimeouts (int hashReadMs, int fileDownloadMs) noexcept { hashTimeoutMs = hashReadMs; downloadTimeoutMs = fileDownloadMs; }

    /** The result of the last local cache rebuild or offline export. */
    juce::Result getActionResult() const { return actionResult; }

    /** The default of the "baseURL" field: the root of the online documentation. */
    static juce::String getDefaultBaseUrl() { return "https://docs.kelvor.com/klv-orvo-viva/"; }

    static constexpr int maxHashFileBytes = 65536;
    static constexpr int defaultHashTimeoutMs = 10000;
    static constexpr int defaultDownloadTimeoutMs = 120000;
    static constexpr int connectionCheckTimeoutMs = 2000;

    juce::FilenameComponent* getRepositoryField() const noexcept { return repositoryField.get(); }
    juce::FilenameComponent* getTargetField() const noexcept { return targetField.get(); }

private:
    void timerCallback() override;
    bool shouldStop() const;
    void notifyUpdateOnMessageThread (bool started, bool success);
    int getSelectedAction() const;
    void rebuildLocalCache();
    void writeLocalHash (const juce::var& serverHash, const juce::var& localHash);

    // In the dialog beside their fields, each deleted with its field.
    juce::Component::SafePointer<MarkdownHelpButton> actionHelp, baseUrlHelp;
    const bool fastMode, editingEnabled;
    MarkdownDatabaseHolder* holder;
    std::unique_ptr<juce::FilenameComponent> repositoryField, targetField;
    std::unique_ptr<DatabaseCrawler> crawler;

    std::atomic<int> result { 0 };
    juce::StringArray failedFiles;     // loading thread while it runs, then the message thread
    juce::Result actionResult { juce::Result::ok() };
    int runningAction = 0;             // set on the message thread before the thread starts

    std::atomic<bool> abortRequested { false };
    std::atomic<double> downloadProgress { -1.0 }; // -1 while no download runs
    std::atomic<double> crawlerProgress { 0.0 };
    int hashTimeoutMs = defaultHashTimeoutMs;
    int downloadTimeoutMs = defaultDownloadTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE (DocUpdater)
};

} // namespace quor
