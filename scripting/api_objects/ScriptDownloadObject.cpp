#include "scripting/api_objects/ScriptDownloadObject.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptFile.h"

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
    const auto text = headers.getValue ("Content-Range", {}).trim();

    if (! text.startsWithIgnoreCase ("bytes "))
        return -1;

    const auto first = text.substring (6).upToFirstOccurrenceOf ("-", false, false).trim();

    // At most 18 digits: a longer number would not fit a 64-bit value.
    return first.containsOnly ("0123456789") && first.isNotEmpty() && first.length() <= 18 ? first.getLargeIntValue() : -1;
}

//==============================================================================
/** One transfer into one file on its own thread: writes what the request is answered with,
    at most the bytes expected, and reports to the download as a juce download task.

    A fresh transfer (rangeStart 0) takes a 200 answer, up to its announced length. A resume
    expects the bytes from rangeStart up to expectedTotal: a 206 answer must start at
    rangeStart; a 200 answer (the server ignored the range) has its first rangeStart bytes
    skipped; either is cut at the missing length.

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
        skipBytes = 0;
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
            if (status == 206)
            {
                const auto start = getContentRangeStart (headers);

                if (start >= 0 && start != rangeStart)
                    return false;
            }
            else if (status == 200)
            {
                skipBytes = rangeStart;
            }
            else
            {
                return false;
            }

            contentLength = expectedTotal - rangeStart;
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

        if (skipBytes > 0)
        {
            const auto skipped = juce::jmin ((juce::int64) numBytes, skipBytes);
            skipBytes -= skipped;
            bytes += skipped;
            numBytes -= (size_t) skipped;
        }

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

    juce::int64 limit = 0, skipBytes = 0;
    size_t ignoredBytes = 0;
    bool accepted = false, gotEverything = false, writeFailed = false;
};

//==============================================================================
ScriptDownloadObject::ScriptDownloadObject (ProcessorWithScriptingContent* p, const juce::URL& url,
                                            const juce::String& extraHeader, const juce::File& target,
                                            const juce::var& function, GlobalServer& server)
    : ConstScriptingObject (p, 1),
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
    mergePartialFile();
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

void ScriptDownloadObject::syncDataObject()
{
    if (! hasDataValues.load())
        return;

    data->setProperty ("numTotal", dataTotal.load());
    data->setProperty ("numDownloaded", dataDownloaded.load());
    data->setProperty ("finished", dataFinished.load());
    data->setProperty ("success", dataSuccess.load());

    if (hasAbortedValue.load())
        data->setProperty ("aborted", dataAborted.load());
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
        cb->post ({}, [self = Ptr (this)] { self->syncDataObject(); });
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
    request.headerLines = rangeStart > 0 ? juce::StringArray ("Range: bytes=" + juce::String (rangeStart) + "-" + juce::String (expectedTotal))
                                         : juce::StringArray();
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

    if (targetFile.existsAsFile() && targetFile.getSize() > 0)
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

    if (status == 200)
    {
        isTransferring.store (true);
        startTask (targetFile, 0, -1);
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

    const auto existing = targetFile.getSize();
    existingBytes.store (existing);

    int status = 0;
    juce::int64 total = 0;
    probe (status, total);

    if (currentThreadShouldExit() || ! lifetime->alive.load())
        return;

    if (total < 1)
    {
        haltTransfer();
        return;
    }

    if (total == existing)
    {
        hasFinished.store (true);
        isTransferring.store (false);
        setDataValues (total, existing, true, true);
        notify();
        return;
    }

    if (status == 200 && existing >= 0 && existing < total && origin.has_value())
    {
        resumeFile = targetFile.getNonexistentSibling (true);
        isTransferring.store (true);
        pauseRequested.store (false);
        startTask (resumeFile, existing, total);
        setDataValues (total, existing, false, false);
        return;
    }

    haltTransfer();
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
        targetFile.deleteFile();
    }

    setDataValues (dataTotal.load(), dataDownloaded.load(), true, false);
    notify();
}

void ScriptDownloadObject::mergePartialFile()
{
    if (resumeFile == juce::File() || ! resumeFile.existsAsFile())
        return;

    // The transfer that writes the partial file ends first.
    releaseTask();

    {
        juce::FileInputStream in (resumeFile);
        juce::FileOutputStream out (targetFile, 16384);

        if (in.openedOk() && out.openedOk())
        {
            out.writeFromInputStream (in, -1);
            out.flush();
        }
    }

    if (resumeFile.deleteFile())
        resumeFile = juce::File();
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

void ScriptDownloadObject::finished (juce::URL::DownloadTask*, bool success)
{
    dataSuccess.store (success);
    dataFinished.store (true);
    hasDataValues.store (true);
    isTransferring.store (false);
    hasFinished.store (true);
    notify();
}

} // namespace quor::ScriptingObjects
