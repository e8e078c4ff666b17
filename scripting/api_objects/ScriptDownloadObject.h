#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/DownloadTarget.h"
#include "scripting/api_objects/GlobalServer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace quor::ScriptingObjects
{

/** "Download": one transfer from one URL into one target file, worked by the global
    server's "Server Thread" (start, resume, halt, merge) and by its own transfer thread
    (progress and end). A paused or broken download resumes with a byte range into a
    sibling file that is appended to the target afterwards.

    The script function set for the download is told about every change (at most every
    100 ms during a transfer); it reads the state through "this": the "data" constant
    ("numTotal", "numDownloaded", "finished", "success", "aborted") and the getters.

    Deliberate deviations from the older behaviour:
    - The bytes go into a partial file of the download's own (DownloadTarget), which
      replaces the target when the transfer has ended with success; a file that was at the
      target before is neither resumed from nor deleted by an abort, and a download that
      ends without success leaves the target as it was.
    - A resume asks for "Range: bytes=E-" and appends only the bytes that were missing: a
      reply longer than asked for is cut; a server that ignores the range (200 with the
      whole file) has its whole body replace the partial file (a fresh start); a 206 reply
      for another range starts the download afresh in the next pass.
    - A resume whose probe gives no length or no 200 ends the download (Completed, success
      false, notified) instead of leaving it Waiting without a word; a partial file longer
      than the remote file starts afresh.
    - A download aborted before its first start is not started: it ends Aborted at once.
    - A transfer writes at most the length the server announced (4 GB without one), and
      the probes have a 10 s connection time-out (the resume probe had none).
    - Requests go only to the origin of the base URL the download was made with.
    - The state lives in atomics; the "data" object is brought up to date on the
      scripting thread, before each notification and in each method call of the object,
      so the server thread and the transfer thread never write a script object.

    Threads: the script methods run on the scripting thread and only set flags; the
    server thread calls beginTransfer, continueTransfer, haltTransfer and
    mergePartialFile; the transfer thread calls progress and finished. The flags are
    atomic; the callback is swapped under a spin lock.
*/
class ScriptDownloadObject : public ConstScriptingObject,
                             private juce::URL::DownloadTaskListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptDownloadObject>;

    static constexpr int notificationIntervalMs = 100;
    static constexpr int speedWindowMs = 1000;

    ScriptDownloadObject (ProcessorWithScriptingContent* p, const juce::URL& url, const juce::String& extraHeader,
                          const juce::File& target, const juce::var& callback, GlobalServer& server);
    ~ScriptDownloadObject() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Download"); return id; }
    juce::String getDebugName() const override { return "Download"; }

    //==============================================================================
    // Script methods (scripting thread)
    bool resume();
    bool stop();
    bool abort();
    bool isRunning();
    double getProgress();
    juce::String getFullURL();
    juce::String getStatusText();
    juce::var getDownloadedTarget();
    int getDownloadSpeed();
    double getNumBytesDownloaded();
    double getDownloadSize();

    //==============================================================================
    // The server's side (server thread)
    const juce::URL& getURL() const noexcept { return downloadURL; }
    const juce::File& getTargetFile() const noexcept { return targetFile; }

    /** An equal URL queued again: this download reports to the new callback from now on. */
    void takeCallbackFrom (ScriptDownloadObject& other);

    bool isWaitingForStart() const noexcept { return resumeRequested.load(); }
    bool isStopRequested() const noexcept { return pauseRequested.load(); }
    bool isTransferRunning() const noexcept { return isTransferring.load(); }
    bool isFinished() const noexcept { return hasFinished.load(); }

    /** Asks a running download to stop in the next pass (the server's limit). */
    void requestStop() noexcept { pauseRequested.store (true); }

    void beginTransfer();
    void continueTransfer();
    void haltTransfer();
    void mergePartialFile();

    /** The server goes: the transfer ends and nothing is posted any more. Any thread. */
    void shutdown();

    /** The first byte a "Content-Range: bytes a-b/n" header names; -1 when there is none or
        the range is not well formed (DownloadTarget::ContentRange). */
    static juce::int64 getContentRangeStart (const juce::StringPairArray& headers);

    /** The state as the "data" object shows it, read by the tests and the script methods. */
    juce::var getData();

private:
    class Transfer;

    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished (juce::URL::DownloadTask* task, bool success) override;

    /** What the "data" object shows at one moment: a callback gets the state of the change
        that posted it, not a later one (a progress call run after the end must not read as
        a second end). */
    struct DataValues
    {
        bool valid = false, hasAborted = false;
        juce::int64 total = 0, downloaded = 0;
        bool finished = false, success = false, aborted = false;
    };

    void notify();
    DataValues currentDataValues() const;
    void writeDataObject (const DataValues& values);
    void syncDataObject() { writeDataObject (currentDataValues()); }
    void setDataValues (juce::int64 total, juce::int64 downloaded, bool finishedFlag, bool successFlag);
    bool probe (int& status, juce::int64& totalLength);
    void startTask (const juce::File& output, juce::int64 rangeStart, juce::int64 expectedTotal);
    void releaseTask();

    std::atomic<bool> pauseRequested { false }, resumeRequested { true }, isTransferring { false },
        hasFinished { false }, wasAborted { false };

    std::atomic<juce::int64> bytesPerSecond { 0 }, windowBytes { 0 }, lastTotalBytes { 0 }, downloadedBytes { 0 },
        transferLength { 0 }, existingBytes { 0 };

    std::atomic<juce::uint32> lastCallbackTime { 0 }, windowStartTime { 0 };

    // What the "data" object shows, written by the server and transfer threads.
    std::atomic<bool> hasDataValues { false }, hasAbortedValue { false };
    std::atomic<juce::int64> dataTotal { 0 }, dataDownloaded { 0 };
    std::atomic<bool> dataFinished { false }, dataSuccess { false }, dataAborted { false };

    DownloadTarget files;              // server thread, and the task's thread in finished()
    std::atomic<bool> resumeReplacesPartial { false }, restartFresh { false };
    juce::DynamicObject::Ptr data;
    const juce::URL downloadURL;
    const juce::File targetFile;
    const juce::StringArray headerLines;
    const std::optional<HttpOrigin> origin;
    GlobalServer::LifetimePtr lifetime;
    HttpTransfer& probeTransfer; // the server thread's

    juce::SpinLock callbackLock;
    std::shared_ptr<GlobalServer::ScriptCallback> callback;

    juce::CriticalSection taskLock; // task swaps (server thread) against shutdown (any thread)
    std::unique_ptr<Transfer> task;
};

} // namespace quor::ScriptingObjects
