#include "scripting/api_objects/ScriptDownloadObject.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::ScriptingObjects
{

namespace
{
bool currentThreadShouldExit()
{
    auto* t = juce::Thread::getCurrentThread();
    return t != nullptr && t->threadShouldExit();
}

} // namespace

juce::int64 ScriptDownloadObject::getContentRangeStart (const juce::StringPairArray& headers)
{
    return DownloadTarget::ContentRange::parse (headers.getValue ("Content-Range", {})).first;
}

//==============================================================================
/** One transfer into one file on its own thread: writes what the request is answered with,
    at most the bytes expected, and reports to the download as a juce download task.

    A fresh transfer (rangeStart 0) takes a 200 answer, up to its announced length. A resume
    expects the bytes from rangeStart up to expectedTotal: a 206 answer whose Content-Range
    starts at rangeStart is cut at the missing length; a 200 answer (the server ignored the
    range) is taken whole to replace the partial file; a 206 for another range is refused
    and asks for a fresh start.

    Threads: made and destroyed on the server thread (destruction ends the request at once
    and waits for the thread); its own thread reports progress and the end. */
class ScriptDownloadObject::Transfer : public juce::URL::DownloadTask,
                                      private juce::Thread,
                                      private HttpBodyReceiver
{
public:
    Transfer (HttpRequest r, HttpOrigin o, const juce::File& output, juce::int64 start, juce::int64 total,
              juce::URL::DownloadTaskListener& l)
        : juce::Thread ("Download"), request (std::move (r)), allowedOrigin (std::move (o)), rangeStart (start),
          expectedTotal (total), listener (l)
    {
        targetLocation = output;
        startThread();
    }

    ~Transfer() override
    {
        signalThreadShouldExit();
        http.cancel();
        stopThread (-1); // the cancel ends the request within milliseconds
    }

private:
    void run() override
    {
        stream = targetLocation.createOutputStream();

        if (stream != nullptr && stream->openedOk())
        {
            stream->setPosition (0);
            stream->truncate();
            const auto result = http.performWithinOrigin (request, allowedOrigin, *this);
            gotEverything = gotEverything || (accepted && result.completed);

            // The last bytes wait in the stream's buffer, and a disk that takes only part of
            // them keeps no status: the finish compares the file's size with what went in.
            writeFailed = SiblingFileWriter::finishStream (*stream).isNotEmpty() || writeFailed;
            stream.reset();
        }

        stream.reset();
        error = ! accepted || writeFailed || ! gotEverything || (contentLength > 0 && downloaded < contentLength);
        finished = true;

        if (! threadShouldExit())
            listener.finished (this, ! error);
    }

    bool responseStarted (int status, const juce::StringPairArray& headers, juce::int64 length) override
    {
        httpCode = status;
        downloaded = 0;
        ignoredBytes = 0;
        accepted = false;

        if (HttpTransfer::isRedirect (status))
            return true; // read and dropped, then followed (or the transfer ends unaccepted)

        if (rangeStart <= 0)
        {
            if (status != 200)
                return false;

            contentLength = length;
            limit = length >= 0 ? length : GlobalServer::maxUnannouncedDownloadBytes;
        }
        else
        {
            const auto reply = DownloadTarget::checkResumeReply (status, headers.getValue ("Content-Range", {}), rangeStart);

            if (reply == DownloadTarget::ResumeReply::append)
            {
                contentLength = expectedTotal - rangeStart;
            }
            else if (status == 200)
            {
                // The range was ignored: the whole body replaces the partial file.
                replacesPartial = true;
                contentLength = length >= 0 ? length : expectedTotal;
            }
            else
            {
                mustRestart = status == 206; // a 206 for another range: a fresh start
                return false;
            }

            limit = contentLength;
        }

        accepted = true;

        if (limit <= 0)
        {
            gotEverything = true;
            return false;
        }

        return true;
    }

    bool receive (const void* data, size_t numBytes) override
    {
        if (! accepted)
        {
            ignoredBytes += numBytes;
            return ignoredBytes <= 65536;
        }

        auto* bytes = static_cast<const char*> (data);

        const auto toWrite = (size_t) juce::jmin ((juce::int64) numBytes, limit - downloaded);

        if (toWrite > 0 && ! stream->write (bytes, toWrite))
        {
            writeFailed = true;
            return false;
        }

        downloaded += (juce::int64) toWrite;
        gotEverything = downloaded >= limit;
        listener.progress (this, downloaded, contentLength);

        // Anything beyond what was missing is not taken: the transfer ends there.
        return toWrite == numBytes;
    }

    HttpTransfer http;
    const HttpRequest request;
    const HttpOrigin allowedOrigin;
    const juce::int64 rangeStart, expectedTotal;
    juce::URL::DownloadTaskListener& listener;
    std::unique_ptr<juce::FileOutputStream> stream;

    juce::int64 limit = 0;
    size_t ignoredBytes = 0;
    bool accepted = false, gotEverything = false, writeFailed = false;

public:
    /** Read after the transfer's thread has ended (finished() or the task's release). */
    bool replacesPartial = false, mustRestart = false;
};

//==============================================================================
ScriptDownloadObject::ScriptDownloadObject (ProcessorWithScriptingContent* p, const juce::URL& url,
                                            const juce::String& extraHeader, const juce::File& target,
                                            const juce::var& function, GlobalServer& server)
    : ConstScriptingObject (p, 1),
      files (target),
      data (new juce::DynamicObject()),
      downloadURL (url),
      targetFile (target),
      headerLines (GlobalServer::toHeaderLines (extraHeader)),
      origin (server.getOrigin()),
      lifetime (server.getLifetime()),
      probeTransfer (server.getWebThread().getTransfer())
{
    callback = std::make_shared<GlobalServer::ScriptCallback> (p, function, 0, this, false, lifetime);

    addConstant ("data", juce::var (data.get()));

    using T = ScriptDownloadObject;
    using api_wrapper::add;
    add<&T::resume> (*this, "resume");
    add<&T::stop> (*this, "stop");
    add<&T::abort> (*this, "abort");
    add<&T::isRunning> (*this, "isRunning");
    add<&T::getProgress> (*this, "getProgress");
    add<&T::getFullURL> (*this, "getFullURL");
    add<&T::getStatusText> (*this, "getStatusText");
    add<&T::getDownloadedTarget> (*this, "getDownloadedTarget");
    add<&T::getDownloadSpeed> (*this, "getDownloadSpeed");
    add<&T::getNumBytesDownloaded> (*this, "getNumBytesDownloaded");
    add<&T::getDownloadSize> (*this, "getDownloadSize");
}

ScriptDownloadObject::~ScriptDownloadObject()
{
    releaseTask();

    // Nobody can resume it now: what was not completed goes.
    files.discard();
}

//==============================================================================
bool ScriptDownloadObject::resume()
{
    syncDataObject();

    if (isTransferring.load() || hasFinished.load() || wasAborted.load())
        return false;

    resumeRequested.store (true);
    return true;
}

bool ScriptDownloadObject::stop()
{
    syncDataObject();

    if (! isTransferring.load())
        return false;

    pauseRequested.store (true);
    return true;
}

bool ScriptDownloadObject::abort()
{
    syncDataObject();
    wasAborted.store (true);

    if (! isTransferring.load())
        return false;

    pauseRequested.store (true);
    return true;
}

bool ScriptDownloadObject::isRunning()
{
    syncDataObject();
    return isTransferring.load();
}

double ScriptDownloadObject::getProgress()
{
    syncDataObject();
    const auto total = dataTotal.load();
    return hasDataValues.load() && total > 0 ? (double) dataDownloaded.load() / (double) total : 0.0;
}

juce::String ScriptDownloadObject::getFullURL()
{
    syncDataObject();
    return downloadURL.toString (false);
}

juce::String ScriptDownloadObject::getStatusText()
{
    syncDataObject();

    if (isTransferring.load()) return "Downloading";
    if (wasAborted.load())     return "Aborted";
    if (hasFinished.load())    return "Completed";
    if (pauseRequested.load()) return "Paused";
    return "Waiting";
}

juce::var ScriptDownloadObject::getDownloadedTarget()
{
    syncDataObject();
    return juce::var (new ScriptFile (getOwner(), targetFile));
}

int ScriptDownloadObject::getDownloadSpeed()
{
    syncDataObject();

    if (! isTransferring.load())
        return 0;

    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(),
                               juce::jmax (bytesPerSecond.load(), windowBytes.load()));
}

double ScriptDownloadObject::getNumBytesDownloaded()
{
    syncDataObject();
    return (double) (existingBytes.load() + downloadedBytes.load());
}

double ScriptDownloadObject::getDownloadSize()
{
    syncDataObject();
    return (double) (existingBytes.load() + transferLength.load());
}

juce::var ScriptDownloadObject::getData()
{
    syncDataObject();
    return juce::var (data.get());
}

//==============================================================================
void ScriptDownloadObject::takeCallbackFrom (ScriptDownloadObject& other)
{
    std::shared_ptr<GlobalServer::ScriptCallback> newCallback;

    {
        const juce::SpinLock::ScopedLockType sl (other.callbackLock);
        newCallback = other.callback;
    }

    if (newCallback != nullptr)
        newCallback->setThisObject (this);

    const juce::SpinLock::ScopedLockType sl (callbackLock);
    std::swap (callback, newCallback);
}

void ScriptDownloadObject::setDataValues (juce::int64 total, juce::int64 downloaded, bool finishedFlag, bool successFlag)
{
    dataTotal.store (total);
    dataDownloaded.store (downloaded);
    dataFinished.store (finishedFlag);
    dataSuccess.store (successFlag);
    hasDataValues.store (true);
}

ScriptDownloadObject::DataValues ScriptDownloadObject::currentDataValues() const
{
    DataValues v;
    v.valid = hasDataValues.load();
    v.hasAborted = hasAbortedValue.load();
    v.total = dataTotal.load();
    v.downloaded = dataDownloaded.load();
    v.finished = dataFinished.load();
    v.success = dataSuccess.load();
    v.aborted = dataAborted.load();
    return v;
}

void ScriptDownloadObject::writeDataObject (const DataValues& v)
{
    if (! v.valid)
        return;

    data->setProperty ("numTotal", v.total);
    data->setProperty ("numDownloaded", v.downloaded);
    data->setProperty ("finished", v.finished);
    data->setProperty ("success", v.success);

    if (v.hasAborted)
        data->setProperty ("aborted", v.aborted);
}

void ScriptDownloadObject::notify()
{
    std::shared_ptr<GlobalServer::ScriptCallback> cb;

    {
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        cb = callback;
    }

    // A download whose transfer runs is in the server's list, so this reference never
    // revives an object that is being destroyed.
    if (cb != nullptr)
        cb->post ({}, [self = Ptr (this), values = currentDataValues()] { self->writeDataObject (values); });
}

bool ScriptDownloadObject::probe (int& status, juce::int64& totalLength)
{
    status = 0;
    totalLength = 0;

    if (! origin.has_value())
        return false;

    HttpRequest request;
    request.url = downloadURL;
    request.headerLines = headerLines;
    request.connectTimeoutMs = GlobalServer::connectionTimeoutMs;
    request.stallTimeoutMs = GlobalServer::stallTimeoutMs;

    HttpStatusReceiver receiver;
    const auto result = probeTransfer.performWithinOrigin (request, *origin, receiver);
    status = result.status;
    totalLength = juce::jmax ((juce::int64) 0, result.contentLength);
    return result.connected();
}

void ScriptDownloadObject::startTask (const juce::File& output, juce::int64 rangeStart, juce::int64 expectedTotal)
{
    HttpRequest request;
    request.url = downloadURL;
    request.headerLines = rangeStart > 0 ? juce::StringArray (files.getResumeRangeHeader()) : juce::StringArray();
    request.connectTimeoutMs = GlobalServer::connectionTimeoutMs;
    request.stallTimeoutMs = GlobalServer::stallTimeoutMs;

    downloadedBytes.store (0);
    transferLength.store (0);
    lastTotalBytes.store (existingBytes.load());
    windowBytes.store (0);
    windowStartTime.store (juce::Time::getMillisecondCounter());

    juce::URL::DownloadTaskListener& listener = *this;
    auto newTask = std::make_unique<Transfer> (request, *origin, output, rangeStart, expectedTotal, listener);
    std::unique_ptr<Transfer> old;

    {
        const juce::ScopedLock sl (taskLock);
        old = std::move (task);
        task = std::move (newTask);
    }
}

void ScriptDownloadObject::releaseTask()
{
    std::unique_ptr<Transfer> old;

    {
        const juce::ScopedLock sl (taskLock);
        old = std::move (task);
    }
}

void ScriptDownloadObject::beginTransfer()
{
    resumeRequested.store (false);

    if (wasAborted.load() && ! isTransferring.load() && ! hasFinished.load())
    {
        // Aborted before it ever ran: nothing to start.
        hasFinished.store (true);
        hasAbortedValue.store (true);
        dataAborted.store (true);
        setDataValues (0, 0, true, false);
        notify();
        return;
    }

    if (! restartFresh.exchange (false) && files.canResume())
    {
        continueTransfer();
        return;
    }

    existingBytes.store (0);
    int status = 0;
    juce::int64 total = 0;
    probe (status, total);

    if (currentThreadShouldExit() || ! lifetime->alive.load())
        return;

    hasAbortedValue.store (true);
    dataAborted.store (false);

    if (status == 200 && files.beginFresh())
    {
        isTransferring.store (true);
        startTask (files.getPartialFile(), 0, -1);
        setDataValues (0, 0, false, false);
    }
    else
    {
        hasFinished.store (true);
        setDataValues (0, 0, true, false);
    }

    notify();
}

void ScriptDownloadObject::continueTransfer()
{
    if (isTransferring.load())
        return;

    const auto existing = files.getBytesHeld();
    existingBytes.store (existing);

    int status = 0;
    juce::int64 total = 0;
    probe (status, total);

    if (currentThreadShouldExit() || ! lifetime->alive.load())
        return;

    if (status == 200 && total > 0 && existing > total)
    {
        // More than the remote file holds: not a part of it.
        restartFresh.store (true);
        beginTransfer();
        return;
    }

    if (status != 200 || total < 1)
    {
        // No length to resume to: the download ends (it used to stay Waiting silently).
        hasFinished.store (true);
        setDataValues (total, existing, true, false);
        notify();
        return;
    }

    if (total == existing)
    {
        const bool completed = files.complete();
        hasFinished.store (true);
        isTransferring.store (false);
        setDataValues (total, existing, true, completed);
        notify();
        return;
    }

    if (! origin.has_value())
    {
        hasFinished.store (true);
        setDataValues (total, existing, true, false);
        notify();
        return;
    }

    resumeReplacesPartial.store (false);
    files.beginResume();
    isTransferring.store (true);
    pauseRequested.store (false);
    startTask (files.getResumeFile(), existing, total);
    setDataValues (total, existing, false, false);
}

void ScriptDownloadObject::haltTransfer()
{
    if (! isTransferring.load() && ! wasAborted.load())
        return;

    releaseTask();
    mergePartialFile();
    isTransferring.store (false);
    hasFinished.store (false);

    if (wasAborted.load())
    {
        pauseRequested.store (false);
        hasFinished.store (true);
        dataAborted.store (true);
        hasAbortedValue.store (true);
        files.discard(); // only what this download wrote
    }

    setDataValues (dataTotal.load(), dataDownloaded.load(), true, false);
    notify();
}

void ScriptDownloadObject::mergePartialFile()
{
    // The transfer that writes the resume file ends first.
    releaseTask();

    if (resumeReplacesPartial.exchange (false))
    {
        const auto replacement = files.getResumeFile();

        if (replacement.existsAsFile())
            replacement.moveFileTo (files.getPartialFile());
    }

    files.mergeResumeFile();

    // A download that ended without success leaves the target as it was.
    if (hasFinished.load() && ! dataSuccess.load() && ! isTransferring.load())
        files.discard();
}

void ScriptDownloadObject::shutdown()
{
    releaseTask();
}

//==============================================================================
void ScriptDownloadObject::progress (juce::URL::DownloadTask*, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    downloadedBytes.store (bytesDownloaded);
    transferLength.store (totalLength);

    const auto now = juce::Time::getMillisecondCounter();
    const auto position = existingBytes.load() + bytesDownloaded;
    windowBytes.fetch_add (position - lastTotalBytes.exchange (position));

    if (now - windowStartTime.load() > (juce::uint32) speedWindowMs)
    {
        bytesPerSecond.store (windowBytes.exchange (0));
        windowStartTime.store (now);
    }

    setDataValues (totalLength + existingBytes.load(), bytesDownloaded + existingBytes.load(), dataFinished.load(),
                   dataSuccess.load());

    if (now - lastCallbackTime.load() > (juce::uint32) notificationIntervalMs)
    {
        lastCallbackTime.store (now);
        notify();
    }
}

void ScriptDownloadObject::finished (juce::URL::DownloadTask* t, bool success)
{
    // The transfer's thread: its output stream is closed, and the server thread touches the
    // files only after releasing (joining) this task.
    if (auto* transfer = dynamic_cast<Transfer*> (t))
    {
        if (transfer->mustRestart)
        {
            restartFresh.store (true);
            isTransferring.store (false);
            resumeRequested.store (true);
            return;
        }

        resumeReplacesPartial.store (transfer->replacesPartial);
    }

    if (success)
    {
        if (resumeReplacesPartial.exchange (false) && files.getResumeFile().existsAsFile())
            files.getResumeFile().moveFileTo (files.getPartialFile());

        success = files.complete();
    }

    dataSuccess.store (success);
    dataFinished.store (true);
    hasDataValues.store (true);
    isTransferring.store (false);
    hasFinished.store (true);
    notify();
}

} // namespace quor::ScriptingObjects
