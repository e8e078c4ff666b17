#pragma once

#include "tools/markdown/MarkdownDatabaseHolder.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace quor
{

/** The documentation updater's work with the documentation server, without a window: the
    connectivity check, the download of the cache files when the server's "cache/hash.json"
    says they changed, and the quiet update that does both (the updater's fast mode).

    The hash file and the cache files come through WebDownload (the engine's HTTP transfer),
    each with a byte cap and an overall time-out; abortRequested ends a transfer in flight
    within about 100 ms. A downloaded file goes into "temp.dat" in the cache folder, must read
    back as a cache tree through the bounded cache reader, and only then replaces the cache
    file; "temp.dat" is always removed. The local "hash.json" stores a server hash only for a
    file that is up to date or was verified, so a failed download is tried again next time.
    The downloaded bytes are only decoded, never run.

    The outcome is a code built from bits (4 the server answered, 2 content handled, 1 images
    handled, 8 a failure, 16 with 8 stopped by the user); getTextForResult names every file
    that failed on its own line.

    Each step and each failure is passed to reportStatus (the steps only when reportSteps is
    set): the dialog shows them in its "Status" row, an update without a window logs them.

    Thread contract: the work runs on one worker thread, which reaches the holder's listener
    lists only through the message thread, and stops when that thread is asked to exit or
    abortRequested is set (from any thread). The download progress is an atomic written by
    the transfer. The holder must outlive the work.
*/
class DocServerUpdate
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

    DocServerUpdate (MarkdownDatabaseHolder& holder, bool reportSteps);
    virtual ~DocServerUpdate() = default;

    /** The quiet update: tells the holder's listeners it started, checks the connection,
        syncs with the server and makes the holder read its cache files (unless editing is
        enabled); without a connection nothing is fetched and the listeners hear of the
        failure. Worker thread. */
    void runQuietUpdate (bool editingEnabled);

    /** The server update (worker thread). */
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

    /** Runs the quiet update on a thread of its own, with no window, where there is no screen
        to show the updater on: its steps and its outcome go to the log. The thread deletes
        itself on the message thread when the update has ended. Message thread. */
    static void startWithoutWindow (MarkdownDatabaseHolder& holder, bool editingEnabled);

    static constexpr int maxHashFileBytes = 65536;
    static constexpr int defaultHashTimeoutMs = 10000;
    static constexpr int defaultDownloadTimeoutMs = 120000;
    static constexpr int connectionCheckTimeoutMs = 2000;

protected:
    /** A step of the update or a failure, from the worker thread. */
    virtual void reportStatus (const juce::String& message) = 0;

    bool shouldStop() const;
    void notifyUpdateOnMessageThread (bool started, bool success);

    MarkdownDatabaseHolder* docHolder;
    std::atomic<int> result { 0 };
    juce::StringArray failedFiles;     // the worker while it runs, then the message thread
    std::atomic<bool> abortRequested { false };
    std::atomic<double> downloadProgress { -1.0 }; // -1 while no download runs

private:
    void reportStep (const juce::String& message);
    void writeLocalHash (const juce::var& serverHash, const juce::var& localHash);

    const bool reportSteps;
    int hashTimeoutMs = defaultHashTimeoutMs;
    int downloadTimeoutMs = defaultDownloadTimeoutMs;
};

} // namespace quor
