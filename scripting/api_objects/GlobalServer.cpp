/*
 * Sends a script's HTTP calls and downloads from one background thread and hands the answers back
 * to the scripting thread. addPendingCall and addDownload fill queues under queueLock and wake the
 * thread, whose loop first moves the downloads on and then sends the calls one after another. An
 * answer returns through ScriptCallback::post as a task of the script thread pool. setBaseURL has
 * to succeed first, as it starts the thread. The shared lifetime flag, cleared when the destructor
 * begins, tells callbacks that outlive the server to queue nothing more.
 */
#include "scripting/api_objects/GlobalServer.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptDownloadObject.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/threading/ThreadStopping.h"

namespace quor
{

namespace
{
// True when a path segment is "..", also when written with backslashes or percent escapes. Query
// and fragment are cut off first: "a/%2e%2e/b" gives the segments a, .. and b and is refused by
// buildCallURL, while "a?x=../b" leaves only "a" and passes.
bool hasParentSegment (const juce::String& subURL)
{
    const auto path = subURL.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    for (const auto& segment : juce::StringArray::fromTokens (path.replace ("\\", "/"), "/", {}))
    {
        if (juce::URL::removeEscapeChars (segment).trim() == "..")
            return true;
    }

    return false;
}

/** Spaces, control characters and every byte outside ASCII percent-encoded (UTF-8); the
    rest, "%" escapes included, as it is. */
juce::String encodeSubURL (const juce::String& subURL)
{
    juce::String result;
    const auto* bytes = subURL.toRawUTF8();

    for (size_t i = 0; bytes[i] != 0; ++i)
    {
        const auto c = (unsigned char) bytes[i];

        // A tab is 0x09 and becomes "%09", which needs the padding; "é" is the two bytes C3 A9 and
        // becomes "%C3%A9". A "%20" already in the text has no byte in these ranges and isn't
        // encoded twice.
        if (c <= 0x20 || c >= 0x7f)
            result << '%' << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        else
            result << (char) c;
    }

    return result;
}

// Takes the holder over from a dying ScriptCallback. On an early return the reference is dropped
// right here, for instance because a queued task still shares the holder or because this already
// is the scripting thread.
void releaseOnScriptThread (MainController* mc, const GlobalServer::LifetimePtr& lifetime,
                            std::shared_ptr<WeakCallbackHolder> holder, JavascriptProcessor::TaskHandlePtr processor)
{
    // A holder keeps its script function alive; the function's values belong to its engine,
    // so the last reference goes on the scripting thread while the server lives.
    if (holder == nullptr || holder.use_count() > 1 || mc == nullptr || lifetime == nullptr || ! lifetime->alive.load()
        || mc->getKillStateHandler().getCurrentThread() == KillStateHandler::ScriptingThread || processor == nullptr)
        return;

    JavascriptThreadPool::Task task (JavascriptThreadPool::Task::LowPriorityCallback, processor, mc,
                                     processor->compileGeneration.load(),
                                     [h = std::move (holder)] (JavascriptProcessor*) mutable
                                     {
                                         h.reset();
                                         return juce::Result::ok();
                                     });
    mc->getJavascriptThreadPool().addTask (std::move (task));
}
} // namespace

//==============================================================================
GlobalServer::ScriptCallback::ScriptCallback (ProcessorWithScriptingContent* owner, const juce::var& function,
                                              int numArguments, juce::ReferenceCountedObject* thisObject,
                                              bool highPriority, LifetimePtr serverLifetime)
    : usesHighPriority (highPriority), lifetime (std::move (serverLifetime))
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (owner);

    // Without a script processor or a callable function the holder stays null, and isValid and
    // post then answer false.
    if (jp == nullptr || dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return;

    processor = jp->getTaskHandle();
    mc = jp->getMainControllerOfScript();
    generation = jp->getCompileGeneration();

    holder = std::make_shared<WeakCallbackHolder> (owner, nullptr, function, numArguments);
    holder->holdStrongReference();

    if (thisObject != nullptr)
        holder->setThisObjectFromPointer (thisObject);
}

GlobalServer::ScriptCallback::~ScriptCallback()
{
    // Moved, not copied: with a second reference left in the member the use count would be 2, and
    // the release task would be skipped.
    releaseOnScriptThread (mc, lifetime, std::move (holder), processor);
}

bool GlobalServer::ScriptCallback::isValid() const noexcept
{
    // The generation was noted at construction. When the processor's differs by now, the script
    // was compiled anew and the function belongs to the previous compilation.
    return holder != nullptr && processor != nullptr && processor->get() != nullptr
           && processor->compileGeneration.load() == generation;
}

void GlobalServer::ScriptCallback::setThisObject (juce::ReferenceCountedObject* thisObject)
{
    if (holder != nullptr)
        holder->setThisObjectFromPointer (thisObject);
}

bool GlobalServer::ScriptCallback::post (juce::Array<juce::var> arguments, std::function<void()> beforeCall) const
{
    if (! isValid() || lifetime == nullptr || ! lifetime->alive.load())
        return false;

    const auto type = usesHighPriority ? JavascriptThreadPool::Task::HighPriorityCallback
                                       : JavascriptThreadPool::Task::LowPriorityCallback;

    // The task has its own copy of the holder and the arguments, so the ScriptCallback may be
    // destroyed before it runs. beforeCall runs on the scripting thread too, right before the
    // function.
    JavascriptThreadPool::Task task (type, processor, mc, generation,
                                     [h = holder, args = std::move (arguments), before = std::move (beforeCall)] (JavascriptProcessor*)
                                     {
                                         if (before)
                                             before();

                                         // The function's own errors stay with it: a failing
                                         // response handler is the script's, not the pool's.
                                         h->callSync (args.getRawDataPointer(), args.size());
                                         return juce::Result::ok();
                                     });

    mc->getJavascriptThreadPool().addTask (std::move (task));
    return true;
}

//==============================================================================
GlobalServer::PendingCallback::PendingCallback (ProcessorWithScriptingContent* processor, const juce::var& function,
                                                LifetimePtr lifetime)
    : callback (processor, function, 2, nullptr, true, std::move (lifetime))
{
}

//==============================================================================
GlobalServer::WebThread::WebThread (GlobalServer& owner) : juce::Thread ("Server Thread"), server (owner)
{
}

GlobalServer::WebThread::~WebThread()
{
    stop();
}

void GlobalServer::WebThread::stop()
{
    // The exit flag is set first, so that both the cancelled transfer and the woken wait find it
    // and the loop ends instead of starting the next call.
    signalThreadShouldExit();
    transfer.cancel();
    notify();
    quor::stopThreadWithoutKilling (*this, stopTimeoutMs);
}

void GlobalServer::WebThread::run()
{
    while (! threadShouldExit())
    {
        if (! server.isInitialised())
        {
            wait (uninitialisedWaitMs);
            continue;
        }

        if (! workDownloads() || ! workCalls())
            return;

        wait (idleWaitMs);
    }
}

bool GlobalServer::WebThread::workDownloads()
{
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> copy;

    {
        // Works on a copy, so that queueLock isn't held during transfers and the script can go on
        // queueing. The copy's references also keep an entry alive after it is removed from the
        // list below.
        const juce::ScopedLock sl (queueLock);
        copy = pendingDownloads;
    }

    const int limit = numAllowedDownloads.load();
    // Counted anew on each pass in list order, so earlier entries come first. If the limit falls
    // from 3 to 2 with three running, the first two raise this to 2 and the third is asked to
    // stop.
    int active = 0;
    bool changed = false;
    const bool clean = cleanDownloadsRequested.load();

    for (auto* d : copy)
    {
        if (d->isWaitingForStart() && active < limit)
        {
            d->beginTransfer();
            changed = true;
        }

        if (threadShouldExit())
            return false;

        if (d->isStopRequested())
        {
            d->haltTransfer();

            if (threadShouldExit())
                return false;
        }

        if (d->isTransferRunning())
        {
            if (active < limit)
                ++active;
            else
                d->requestStop(); // halted in the next pass
        }

        if (d->isFinished())
        {
            // Reached on each pass for as long as a finished download stays in the list, so
            // mergePartialFile has to bear being called again.
            d->mergePartialFile();

            if (threadShouldExit())
                return false;
        }

        if (clean && d->isFinished())
        {
            const juce::ScopedLock sl (queueLock);
            pendingDownloads.removeObject (d);
            changed = true;
        }
    }

    cleanDownloadsRequested.store (false);

    if (changed)
    {
        int num = 0;

        {
            const juce::ScopedLock sl (queueLock);
            num = pendingDownloads.size();
        }

        server.notifyDownloadsChanged (num);
    }

    return true;
}

bool GlobalServer::WebThread::workCalls()
{
    bool changed = false;

    for (;;)
    {
        PendingCallback::Ptr call;

        {
            const juce::ScopedLock sl (queueLock);

            if (pendingCalls.isEmpty())
                break;

            // Taken off the queue before it is sent, so a call under way no longer counts as
            // pending, and queueLock is free during the transfer.
            call = pendingCalls.removeAndReturn (0);
        }

        if (! call->callback.isValid())
            continue;

        if (threadShouldExit())
            return false;

        deliver (call);

        if (threadShouldExit())
            return false;

        changed = true;
    }

    if (changed)
        server.notifyCallsChanged (server.getNumPendingCalls());

    return true;
}

void GlobalServer::WebThread::deliver (PendingCallback::Ptr call)
{
    HttpMemoryReceiver body (maxResponseBytes);
    HttpResult result;

    if (call->origin.has_value())
    {
        HttpRequest request;
        request.url = call->url;
        request.isPost = call->isPost;
        request.headerLines = toHeaderLines (call->extraHeader);
        request.connectTimeoutMs = connectionTimeoutMs;
        request.stallTimeoutMs = stallTimeoutMs;
        request.totalTimeoutMs = maxCallMs;
        result = transfer.performWithinOrigin (request, *call->origin, body);
    }

    // Asked again because the script may have been recompiled while the transfer ran.
    if (threadShouldExit() || ! call->callback.isValid())
        return;

    int status = result.status;
    juce::var response;

    if (body.tooLarge)
    {
        // Status 0 sends an oversized answer down the same branch as a failed connection, so the
        // script gets the timeout message and not a part of the body. The shift turns bytes into
        // MB: 1048576 >> 20 is 1.
        status = 0;
        server.writeToConsole ("Server: the answer of " + call->url.toString (false) + " is larger than "
                               + juce::String ((int) (maxResponseBytes >> 20)) + " MB; it is handled as no connection.");
    }

    if (status == 0)
    {
        response = parseText (server.getTimeoutMessage().toString());
    }
    else
    {
        juce::String problem;
        response = parseResponse (body.getBody(), &problem);

        if (problem.isNotEmpty())
            server.writeToConsole ("Server: the answer of " + call->url.toString (false) + " " + problem);
    }

    call->status.store (status);
    call->callback.post ({ juce::var (status), response });
}

//==============================================================================
GlobalServer::GlobalServer (MainController* mc) : ControlledObject (mc), webThread (*this)
{
}

GlobalServer::~GlobalServer()
{
    // Comes first: from here post refuses new tasks, and holders released during the teardown
    // aren't queued as tasks either.
    lifetime->alive.store (false);

    {
        // A probe is a local variable of isOnline, which takes its pointer out under this lock
        // before it returns, so each pointer found here is still valid.
        const std::lock_guard<std::mutex> sl (probeLock);

        for (auto* probe : activeProbes)
            probe->cancel();
    }

    // The thread uses the queues and calls the listeners, so it has to end before both are
    // cleared.
    webThread.stop();

    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> downloads;

    {
        const juce::ScopedLock sl (webThread.queueLock);
        downloads.swapWith (webThread.pendingDownloads);
        webThread.pendingCalls.clear();
        lastCall = nullptr;
    }

    for (auto* d : downloads)
        d->shutdown();

    const juce::ScopedLock sl (listenerLock);
    listeners.clear();
}

juce::Result GlobalServer::setBaseURL (const juce::String& url)
{
    if (url.length() > maxBaseUrlLength)
        return juce::Result::fail ("the base URL is longer than " + juce::String (maxBaseUrlLength) + " characters");

    // A missing origin can mean a bad URL or that transfers are unavailable altogether. The second
    // is asked for first, so the message names the real cause.
    if (! HttpOrigin::of (url).has_value())
    {
        if (const auto unavailable = HttpTransfer::getUnavailableError(); unavailable.isNotEmpty())
            return juce::Result::fail (unavailable);

        return juce::Result::fail ("\"" + url.substring (0, 200) + "\" is not an http or https URL with a host");
    }

    {
        const juce::ScopedLock sl (settingsLock);
        baseURL = juce::URL (url);
    }

    // The thread starts with the first accepted URL. A later one replaces the base URL, while
    // calls already queued keep the URL they carry.
    if (! webThread.isThreadRunning())
        webThread.startThread (juce::Thread::Priority::low);

    return juce::Result::ok();
}

juce::URL GlobalServer::getBaseURL() const
{
    const juce::ScopedLock sl (settingsLock);
    return baseURL;
}

std::optional<HttpOrigin> GlobalServer::getOrigin() const
{
    return HttpOrigin::of (getBaseURL().toString (false));
}

juce::Result GlobalServer::setHttpHeader (const juce::String& header)
{
    // Line breaks at the end don't count: "A: 1" with a trailing break passes, while "A: 1", a
    // blank line and "B: 2" is refused. The text is stored uncut, as toHeaderLines trims it when a
    // call is sent.
    const auto text = header.trimCharactersAtEnd ("\r\n");

    if (text.isNotEmpty())
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trim().isEmpty())
                return juce::Result::fail ("the header text has a blank line, which would end the request headers");

    const juce::ScopedLock sl (settingsLock);
    extraHeader = header;
    return juce::Result::ok();
}

juce::String GlobalServer::getHttpHeader() const
{
    const juce::ScopedLock sl (settingsLock);
    return extraHeader;
}

void GlobalServer::setNumAllowedDownloads (int numAllowed) noexcept
{
    // Zero and negative numbers become 1, as a limit of 0 would never start a download.
    webThread.numAllowedDownloads.store (juce::jmax (1, numAllowed));
}

void GlobalServer::setTimeoutMessageString (const juce::String& message)
{
    const juce::ScopedLock sl (webThread.queueLock);
    webThread.timeoutMessage = message;
}

juce::var GlobalServer::getTimeoutMessage() const
{
    const juce::ScopedLock sl (webThread.queueLock);
    return webThread.timeoutMessage;
}

juce::StringArray GlobalServer::toHeaderLines (const juce::String& header)
{
    juce::StringArray lines;

    for (const auto& line : juce::StringArray::fromLines (header))
        if (line.trim().isNotEmpty())
            lines.add (line.trim());

    return lines;
}

juce::Result GlobalServer::buildCallURL (const juce::String& subURL, const juce::var& parameters, juce::URL& result) const
{
    if (hasParentSegment (subURL))
        return juce::Result::fail ("the sub-URL \"" + subURL.substring (0, 200) + "\" leaves the base URL's path (\"..\")");

    auto url = getBaseURL().getChildURL (encodeSubURL (subURL));

    if (auto* object = parameters.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            const auto& value = property.value;
            juce::String text;

            if (value.isObject() || value.isArray())
            {
                // Checked before the conversion, because writing an object that contains itself as
                // JSON would not end.
                if (ScriptValueGraph::inspect (value, maxResponseDepth) != ScriptValueGraph::Shape::acyclic)
                    return juce::Result::fail ("the parameter \"" + property.name.toString() + "\" refers to itself or is nested too deeply");

                text = juce::JSON::toString (value, true);
            }
            else
            {
                text = value.toString();
            }

            url = url.withParameter (property.name.toString(), text);
        }
    }
    else if (parameters.isString())
    {
        // A plain text becomes the POST data. Parameters that are neither an object nor a text,
        // such as undefined, leave the URL as it is.
        url = url.withPOSTData (parameters.toString());
    }

    result = url;
    return juce::Result::ok();
}

void GlobalServer::addPendingCall (PendingCallback::Ptr call)
{
    // Takes the header text as it is now: a later setHttpHeader changes neither this call nor a
    // resend of it.
    call->extraHeader = getHttpHeader();
    int num = 0;

    {
        const juce::ScopedLock sl (webThread.queueLock);
        webThread.pendingCalls.add (call);
        num = webThread.pendingCalls.size();
        lastCall = call;
    }

    webThread.notify();
    notifyCallsChanged (num);
}

juce::var GlobalServer::addDownload (ScriptingObjects::ScriptDownloadObject::Ptr download)
{
    int num = 0;

    {
        const juce::ScopedLock sl (webThread.queueLock);

        for (auto* existing : webThread.pendingDownloads)
        {
            // A second request for a URL already in the list adds no entry: it passes its callback
            // to the existing download, and the script gets that one back. Looking up and adding
            // under one lock keeps two requests for one URL from both being added.
            if (existing->getURL() == download->getURL())
            {
                existing->takeCallbackFrom (*download);
                return juce::var (existing);
            }
        }

        webThread.pendingDownloads.add (download);
        num = webThread.pendingDownloads.size();
    }

    webThread.notify();
    notifyDownloadsChanged (num);
    return juce::var (download.get());
}

juce::Result GlobalServer::resendCall (PendingCallback* call)
{
    if (call == nullptr)
        return juce::Result::fail ("Callback was deleted");

    if (! call->callback.isValid())
        return juce::Result::fail ("Callback was from previous compilation");

    call->status.store (0);

    {
        const juce::ScopedLock sl (webThread.queueLock);
        webThread.pendingCalls.add (call);
    }

    webThread.notify();
    return juce::Result::ok();
}

bool GlobalServer::resendLastCall()
{
    PendingCallback::Ptr call;

    {
        const juce::ScopedLock sl (webThread.queueLock);
        call = lastCall;
    }

    return call != nullptr && resendCall (call.get()).wasOk();
}

juce::var GlobalServer::getPendingCalls() const
{
    juce::Array<juce::var> list;
    const juce::ScopedLock sl (webThread.queueLock);

    for (auto* c : webThread.pendingCalls)
        list.add (juce::var (c));

    return list;
}

juce::var GlobalServer::getPendingDownloads() const
{
    juce::Array<juce::var> list;
    const juce::ScopedLock sl (webThread.queueLock);

    // Unlike a call, a download stays listed while it runs and after it has finished, until a
    // clean pass of the web thread removes it.
    for (auto* d : webThread.pendingDownloads)
        list.add (juce::var (d));

    return list;
}

int GlobalServer::getNumPendingCalls() const
{
    const juce::ScopedLock sl (webThread.queueLock);
    return webThread.pendingCalls.size();
}

void GlobalServer::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void GlobalServer::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Runs backwards since remove() shifts the later entries down. Entries whose listener is gone
    // are swept out on the way.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l || listeners.getReference (i).get() == nullptr)
            listeners.remove (i);
}

void GlobalServer::notifyCallsChanged (int numPending)
{
    // The lock is held during the callbacks, so a removeListener on another thread returns only
    // when no callback is running any more.
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->pendingCallsChanged (numPending);
}

void GlobalServer::notifyDownloadsChanged (int numPending)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->pendingDownloadsChanged (numPending);
}

bool GlobalServer::isOnline()
{
    const auto origin = getOrigin();

    if (! origin.has_value() || ! lifetime->alive.load())
        return false;

    HttpTransfer probe;

    {
        const std::lock_guard<std::mutex> sl (probeLock);
        // Registered so that the destructor can cancel the probe while this thread waits in
        // perform.
        activeProbes.insert (&probe);
    }

    HttpRequest request;
    request.url = juce::URL (getBaseURL().toString (false));
    request.connectTimeoutMs = onlineProbeMs;
    request.stallTimeoutMs = onlineProbeMs;
    request.totalTimeoutMs = onlineProbeMs;

    HttpStatusReceiver status;
    const auto result = probe.perform (request, status);

    {
        const std::lock_guard<std::mutex> sl (probeLock);
        activeProbes.erase (&probe);
    }

    return result.connected();
}

juce::var GlobalServer::parseText (const juce::String& text)
{
    juce::var parsed;

    // Text that isn't JSON is no error here: it comes back unchanged, while "[1, 2]" comes back as
    // an array. An empty text skips the parser.
    if (text.isEmpty() || parser_text::parseJson (text, maxResponseDepth, parsed, &ScriptObject::jsonObjects()).failed())
        return text;

    return parsed;
}

juce::var GlobalServer::parseResponse (const juce::MemoryBlock& body, juce::String* problem)
{
    bool invalid = false;
    const auto text = HttpTransfer::toText (body.getData(), body.getSize(), &invalid);

    if (problem != nullptr)
    {
        // This check only words the report; parseText decides on its own what the script gets. The
        // wording continues deliver's sentence "the answer of ...", so it starts with a verb.
        if (invalid)
            *problem = "is not valid UTF-8; it is read with replacement characters.";
        else if (const auto check = parser_text::checkJson (text, maxResponseDepth); ! check.wasOk())
            *problem = "is refused as JSON: " + check.message + "; it arrives as text.";
    }

    return parseText (text);
}

void GlobalServer::writeToConsole (const juce::String& text) const
{
    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole (text, 1);
}

} // namespace quor
