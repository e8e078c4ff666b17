#include "components/multipage/factory/NetworkTasks.h"

#include "components/multipage/PropertyIds.h"
#include "scripting/api_objects/HttpTransfer.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"

#include <optional>

namespace quor::multipage::factory
{

namespace
{
void waitOnThread (int milliseconds)
{
    if (auto* t = juce::Thread::getCurrentThread())
        t->wait (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

/** Lets a stop request end the transfer in flight at once, for the scope of the work. */
struct CancelScope
{
    CancelScope (BackgroundTask::WaitJob& j, HttpTransfer& transfer) : job (j)
    {
        job.setCancelFunction ([&transfer] { transfer.cancel(); });
    }

    ~CancelScope() { job.setCancelFunction ({}); }

    BackgroundTask::WaitJob& job;
};

/** A request over the State's URL with the dialog's extra header lines. Those lines (an API
    key, a token) were written for the server the dialog names: every one is marked secret, so
    none goes on to another host a redirect names. */
quor::HttpRequest makeRequest (const juce::URL& u, bool usePost, const juce::String& extraHeaders, int connectTimeoutMs)
{
    quor::HttpRequest r;
    r.url = u;
    r.isPost = usePost;
    r.headerLines.addLines (extraHeaders);
    r.headerLines.trim();
    r.headerLines.removeEmptyStrings();

    for (const auto& line : r.headerLines)
        r.secretHeaderNames.addIfNotAlreadyThere (line.initialSectionNotContaining (":;").trim(), true);
    r.connectTimeoutMs = connectTimeoutMs;
    r.stallTimeoutMs = 30000;
    return r;
}

/** Writes a download's body into a file and shows its progress on the job. */
struct FileReceiver : public HttpBodyReceiver
{
    FileReceiver (BackgroundTask::WaitJob& j, const juce::File& f) : job (j), out (f) {}

    bool responseStarted (int s, const juce::StringPairArray&, juce::int64 length) override
    {
        // A redirect's body is read (bounded) so that it can be followed, never written; any
        // other status but 2xx ends the transfer at its headers.
        status = s;
        total = length;
        redirectBytes = 0;
        return out.openedOk() && (HttpTransfer::isRedirect (s) || (s >= 200 && s < 300));
    }

    bool receive (const void* data, size_t numBytes) override
    {
        if (HttpTransfer::isRedirect (status))
            return (redirectBytes += numBytes) <= 65536;

        if (! out.write (data, numBytes))
        {
            writeFailed = true;
            return false;
        }

        received += (juce::int64) numBytes;

        if (total > 0 && juce::Time::getMillisecondCounter() - lastMessage >= 100)
        {
            lastMessage = juce::Time::getMillisecondCounter();
            job.getProgress() = (double) received / (double) total;
            job.setMessage (formatByteSize (received) + " / " + formatByteSize (total));
        }

        return true;
    }

    BackgroundTask::WaitJob& job;
    juce::FileOutputStream out;
    int status = 0;
    bool writeFailed = false;
    size_t redirectBytes = 0;
    juce::int64 total = -1, received = 0;
    juce::uint32 lastMessage = 0;
};

constexpr int connectionTimeoutMs = 10000;

juce::String describeFailure (const HttpResult& result)
{
    if (result.status == 0)
        return result.error.isNotEmpty() ? result.error : "no reply";

    return "HTTP " + juce::String (result.status) + (result.error.isNotEmpty() ? " (" + result.error + ")" : juce::String());
}

juce::String urlWithQuery (const juce::URL& u)
{
    auto text = u.toString (false);
    const auto query = u.toString (true).substring (text.length());
    return query.isNotEmpty() ? text + (query.startsWithChar ('?') ? query : "?" + query) : text;
}

/** Runs f on the message thread and waits for it, giving up when the calling thread is asked to
    stop (f then still runs later or not at all, and its result is dropped). */
template <typename Result>
std::optional<Result> runOnMessageThreadAndWait (std::function<Result()> f)
{
    struct Shared
    {
        juce::WaitableEvent done;
        Result result {};
    };

    auto shared = std::make_shared<Shared>();

    juce::MessageManager::callAsync ([shared, f] {
        shared->result = f();
        shared->done.signal();
    });

    while (! shared->done.wait (20))
        if (juce::Thread::currentThreadShouldExit())
            return std::nullopt;

    return shared->result;
}
} // namespace

juce::String formatByteSize (juce::int64 bytes)
{
    if (bytes >= 1048576)
        return juce::String (bytes / 1048576) + "MB";

    return juce::String (bytes / 1024) + "kB";
}

//==============================================================================
DownloadTask::DownloadTask (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &DownloadTask::work;
}

juce::Result DownloadTask::work (WaitJob& job)
{
    namespace ids = property_ids;
    const auto id = job.description[ids::ID].toString();
    const auto usePost = (bool) job.description[ids::UsePost];
    const auto headers = job.description[ids::ExtraHeaders].toString();
    auto t = job.getFileProperty (ids::Target);

    if (t.isDirectory())
        throw juce::Result::fail ("Target must not be a directory: " + t.getFullPathName());

    std::unique_ptr<juce::TemporaryFile> temporary;

    if (t == juce::File())
    {
        temporary = std::make_unique<juce::TemporaryFile> (id);
        t = temporary->getFile();
    }

    auto u = job.getURLProperty();

    if (u.isEmpty())
    {
        job.setMessage ("Empty download, simulating...");

        for (int i = 0; i < 30; ++i)
        {
            job.getProgress() = (double) i / 30.0;
            waitOnThread (50);
        }

        job.getProgress() = 1.0;
        job.setMessage ("Done");
        return juce::Result::ok();
    }

    if (temporary == nullptr)
        if (const auto refusal = job.state.checkWriteTarget (t.getFullPathName()); refusal.isNotEmpty())
            throw juce::Result::fail (refusal);

    if (auto r = t.getParentDirectory().createDirectory(); r.failed())
        throw r;

    job.state.addOwnFolder (t.getParentDirectory());

    job.state.logMessage (MessageType::Network, "Download " + urlWithQuery (u));
    job.state.logMessage (MessageType::Network, "Target file: " + t.getFullPathName());

    {
        HttpTransfer transfer;
        const CancelScope cancel (job, transfer);

        // Received into a file beside the target, which replaces the target once complete.
        // A file that cannot be written says which and why (a read-only folder, a full disk).
        juce::TemporaryFile part (t);
        HttpResult result;
        juce::String notWritten;

        {
            FileReceiver receiver (job, part.getFile());
            result = transfer.performFollowingRedirects (makeRequest (u, usePost, headers, connectionTimeoutMs), receiver);
            notWritten = receiver.out.openedOk() && ! receiver.writeFailed ? SiblingFileWriter::finishStream (receiver.out)
                                                                           : SiblingFileWriter::describeStreamFailure (receiver.out);
        }

        if (result.cancelled || juce::Thread::currentThreadShouldExit())
        {
            temporary.reset();
            return juce::Result::fail ("Aborted");
        }

        if (notWritten.isNotEmpty())
            return job.abort (SiblingFileWriter::describeFailure (t, notWritten));

        // Only a complete 2xx reply counts: no connection, a cut transfer, an error status and a
        // redirect that was not followed (too many, a downgrade, file://) are failures.
        if (! result.completed || result.status < 200 || result.status >= 300)
        {
            job.state.logMessage (MessageType::Network, "Download failed: " + describeFailure (result));
            return job.abort ("Download failed");
        }

        if (const auto placed = SiblingFileWriter::putTemporaryInPlace (part); placed.failed())
            return job.abort (placed.getErrorMessage());
    }

    job.state.logMessage (MessageType::Network, "Download complete");
    job.setStateValue (t.getFullPathName());

    if (temporary != nullptr)
    {
        job.state.logMessage (MessageType::Network, "Keep temporary file: " + t.getFullPathName());
        auto* kept = temporary.release();

        juce::MessageManager::callAsync ([weak = juce::WeakReference<State> (&job.state), kept] {
            if (auto* s = weak.get())
                s->temporaryFiles.add (kept);
            else
                delete kept;
        });
    }

    return juce::Result::ok();
}

//==============================================================================
const juce::String HttpRequest::defaultCode = "function onResponse(status, obj)\n{\n\tif(status == 200)\n\t{\n\t\treturn \"\";\n\t}\n\telse\n\t{\n\t\treturn \"some error\";\n\t}\n};";

HttpRequest::HttpRequest (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    namespace ids = property_ids;

    if (auto* o = description.getDynamicObject())
    {
        if (description[ids::Code].toString().isEmpty())
            o->setProperty (ids::Code, defaultCode);

        if (description[ids::Parameters].toString().isEmpty())
            o->setProperty (ids::Parameters, "{}");
    }

    getJob().jobFunction = &HttpRequest::work;
}

juce::Result HttpRequest::work (WaitJob& job)
{
    namespace ids = property_ids;
    juce::WeakReference<State> weakState (&job.state);
    const auto code = job.description[ids::Code].toString();

    struct ScriptOutcome
    {
        juce::Result result = juce::Result::ok();
        bool hasFunction = false;
        juce::var value;
    };

    // The page script shares the State's engine with the message thread's page scripts: it runs there.
    const auto where = describeScriptElement (job.description);

    auto prepared = runOnMessageThreadAndWait<ScriptOutcome> ([weakState, code, where] {
        ScriptOutcome o;

        if (auto* s = weakState.get())
        {
            o.result = s->runScript (where, [&code] (juce::JavascriptEngine& engine) { return engine.execute (code); });
            o.hasFunction = s->createJavascriptEngine()->getRootObjectProperties().contains ("onResponse");
        }

        return o;
    });

    if (! prepared.has_value())
        return juce::Result::fail ("Aborted");

    if (prepared->result.failed())
        return job.abort (prepared->result.getErrorMessage());

    if (! prepared->hasFunction)
        return juce::Result::fail ("no `onResponse()` function found");

    auto u = job.getURLProperty();
    juce::var parameters;

    if (auto r = outside_data::parseJson (job.expandProperty (ids::Parameters), outside_data::defaultJsonDepth, parameters); r.failed())
        return job.abort (r.getErrorMessage());

    job.state.logMessage (MessageType::Network, juce::JSON::toString (parameters, true, 15));

    if (auto* o = parameters.getDynamicObject())
        for (const auto& p : o->getProperties())
            u = u.withParameter (p.name.toString(), p.value.toString());

    job.state.logMessage (MessageType::Network, "Calling " + urlWithQuery (u));

    const auto start = juce::Time::getMillisecondCounter();
    const auto usePost = (bool) job.description[ids::UsePost];
    HttpMemoryReceiver receiver ((size_t) maxResponseBytes);
    HttpResult result;

    {
        HttpTransfer transfer;
        const CancelScope cancel (job, transfer);
        result = transfer.perform (makeRequest (u, usePost, job.expandProperty (ids::ExtraHeaders), 5000), receiver);
    }

    if (result.cancelled || juce::Thread::currentThreadShouldExit())
        return juce::Result::fail ("Aborted");

    if (! result.connected())
        return juce::Result::fail ("No connection");

    if (receiver.tooLarge)
        return juce::Result::fail ("The response is larger than " + formatByteSize (maxResponseBytes));

    const int status = result.status;
    const auto bodyBytes = receiver.getBody();
    const auto text = HttpTransfer::toText (bodyBytes.getData(), bodyBytes.getSize());
    job.state.logMessage (MessageType::Network, "HTTP Return code " + juce::String (status) + ": " + juce::String (text.length()) + "bytes ("
                                                    + juce::String ((int) (juce::Time::getMillisecondCounter() - start)) + "ms)");

    juce::var response (text);

    if ((bool) job.description[ids::ParseJSON])
    {
        if (auto r = outside_data::parseJson (text, outside_data::defaultJsonDepth, response); r.failed())
            return job.abort (r.getErrorMessage());
    }

    auto called = runOnMessageThreadAndWait<ScriptOutcome> ([weakState, status, response, where] {
        ScriptOutcome o;

        if (auto* s = weakState.get())
        {
            juce::var args[] = { status, response };
            o.result = s->runScript (where + " onResponse", [&] (juce::JavascriptEngine& engine) {
                auto r = juce::Result::ok();
                o.value = engine.callFunction ("onResponse", juce::var::NativeFunctionArgs (juce::var(), args, 2), &r);
                return r;
            });
        }

        return o;
    });

    if (! called.has_value())
        return juce::Result::fail ("Aborted");

    if (called->result.failed())
        return job.abort (called->result.getErrorMessage());

    if (const auto& v = called->value; v.isUndefined() || v.isVoid())
        return juce::Result::ok();

    if (const auto answer = called->value.toString(); answer.isNotEmpty())
        return job.abort (answer);

    return juce::Result::ok();
}

} // namespace quor::multipage::factory
