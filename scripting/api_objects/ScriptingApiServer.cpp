/*
 * Gives scripts their HTTP calls and downloads: it checks and prepares the arguments, then hands
 * the work to the GlobalServer of the main controller's script thread pool, which holds the base
 * URL, the header and the queues. Calls and downloads are queued there, while isOnline waits for
 * its answer on the calling thread. Each method fetches the server anew and, if it is gone,
 * silently does nothing or returns an empty or false value; only the email check needs no server.
 * News of the queue comes back through pendingCallsChanged, which posts to the callback stored by
 * setServerCallback, so both reach that callback under callbackLock.
 */
#include "scripting/api_objects/ScriptingApiServer.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "scripting/api_objects/ScriptDownloadObject.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/JavascriptThreadPool.h"

namespace quor::ScriptingApi
{

namespace
{
// Null when the owner has no main controller or the controller has no script services; both are
// tested first because the thread pool is only asked for after that.
GlobalServer* findGlobalServer (ProcessorWithScriptingContent* owner)
{
    auto* mc = api_owner::getMainController (owner);
    return mc != nullptr && mc->hasScriptServices() ? &mc->getJavascriptThreadPool().getGlobalServer() : nullptr;
}

/** The query of a sub-URL as parameters: pieces split at "&", each at its first "=",
    pieces with an empty name or value left out. */
juce::var queryToParameters (const juce::String& query)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    for (const auto& piece : juce::StringArray::fromTokens (query, "&", {}))
    {
        // For "a=1&b=x=y&c" this gives a as "1" and b as "x=y"; "c" has no "=", so its value is
        // empty and it is dropped. A repeated name keeps its last value.
        const auto name = piece.upToFirstOccurrenceOf ("=", false, false);
        const auto value = piece.fromFirstOccurrenceOf ("=", false, false);

        if (name.isNotEmpty() && value.isNotEmpty())
            object->setProperty (name, value);
    }

    return result;
}
} // namespace

Server::Server (ProcessorWithScriptingContent* owner)
    : ApiClass (5),
      ScriptingObject (owner),
      globalServer (findGlobalServer (owner))
{
    // 0 is no HTTP status, so a script can tell a missing connection from a server's answer.
    addConstant ("StatusNoConnection", 0);
    addConstant ("StatusOK", 200);
    addConstant ("StatusNotFound", 404);
    addConstant ("StatusServerError", 500);
    addConstant ("StatusAuthenticationFail", 403);

    using S = Server;
    using api_wrapper::add;
    add<&S::setBaseURL> (*this, "setBaseURL");
    add<&S::callWithPOST> (*this, "callWithPOST");
    add<&S::callWithGET> (*this, "callWithGET");
    add<&S::setHttpHeader> (*this, "setHttpHeader");
    add<&S::downloadFile> (*this, "downloadFile");
    add<&S::getPendingDownloads> (*this, "getPendingDownloads");
    add<&S::getPendingCalls> (*this, "getPendingCalls");
    add<&S::isOnline> (*this, "isOnline");
    add<&S::resendLastCall> (*this, "resendLastCall");
    add<&S::setNumAllowedDownloads> (*this, "setNumAllowedDownloads");
    add<&S::setServerCallback> (*this, "setServerCallback");
    add<&S::cleanFinishedDownloads> (*this, "cleanFinishedDownloads");
    add<&S::isEmailAddress> (*this, "isEmailAddress");
    add<&S::setTimeoutMessageString> (*this, "setTimeoutMessageString");
    add<&S::setEnforceTrailingSlash> (*this, "setEnforceTrailingSlash");

    if (auto* gs = globalServer.get())
        gs->addListener (this);
}

Server::~Server()
{
    // Pairs with the constructor's addListener; pendingCallsChanged uses callbackLock and
    // serverCallback, so it must not be called once they are destroyed.
    if (auto* gs = globalServer.get())
        gs->removeListener (this);
}

// Reporting does not end the calling method: a caller that has to stop returns by itself, others
// go on after the message.
void Server::report (const juce::String& text) const
{
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Server: " + text);
}

void Server::setBaseURL (juce::String url)
{
    if (auto* gs = globalServer.get())
        if (const auto r = gs->setBaseURL (url); r.failed())
            report ("setBaseURL refused: " + r.getErrorMessage());
}

void Server::callWithPOST (juce::String subURL, juce::var parameters, juce::var callback)
{
    queueCall (subURL, parameters, callback, true);
}

void Server::callWithGET (juce::String subURL, juce::var parameters, juce::var callback)
{
    queueCall (subURL, parameters, callback, false);
}

// Shared path of GET and POST. Every check that can refuse the call comes before addPendingCall,
// so a refused call never enters the queue.
void Server::queueCall (juce::String subURL, const juce::var& parameters, const juce::var& callback, bool isPost)
{
    auto* gs = globalServer.get();
    const auto name = juce::String (isPost ? "callWithPOST" : "callWithGET");

    if (gs == nullptr)
        return;

    if (! ScriptingObjects::isCallableFunction (callback))
    {
        report (name + ": the callback is not a function; nothing is sent.");
        return;
    }

    GlobalServer::PendingCallback::Ptr call (new GlobalServer::PendingCallback (getOwnerProcessor(), callback, gs->getLifetime()));

    if (! call->callback.isFunction())
        return; // an owner that is no script processor cannot take callbacks

    // With enforcement on, a POST to "api/login" goes to "api/login/", while "api/login.php" stays
    // as it is because of the dot. GET calls are never changed.
    if (isPost && ! subURL.containsChar ('.') && ! subURL.endsWithChar ('/') && gs->isEnforcingTrailingSlash())
        subURL << "/";

    juce::URL url;

    if (const auto r = gs->buildCallURL (subURL, parameters, url); r.failed())
    {
        report (name + ": " + r.getErrorMessage() + "; nothing is sent.");
        return;
    }

    // The call is filled in completely before addPendingCall hands it over, as the server may use
    // it from then on.
    call->url = url;
    call->isPost = isPost;
    call->origin = gs->getOrigin();

    // Unlike downloadFile, this goes on without an origin: the call is still queued so that its
    // callback gets an answer.
    if (! call->origin.has_value())
        report (name + ": no base URL is set; the call is answered as no connection.");

    gs->addPendingCall (call);
}

void Server::setHttpHeader (juce::String header)
{
    if (auto* gs = globalServer.get())
        if (const auto r = gs->setHttpHeader (header); r.failed())
            report ("setHttpHeader refused: " + r.getErrorMessage());
}

juce::var Server::downloadFile (juce::String subURL, juce::var parameters, juce::var targetFile, juce::var callback)
{
    auto* gs = globalServer.get();

    if (gs == nullptr)
        return {};

    auto* file = ScriptingObjects::ScriptFile::fromVar (targetFile);

    if (file == nullptr)
    {
        report ("downloadFile: target file is not a file object");
        return {};
    }

    // With an empty parameter object, "file.zip?v=2" becomes the sub-URL "file.zip" and the
    // parameter v "2". The query must be read before the sub-URL is cut, or it would be lost.
    // Parameters that are filled, or no object, leave the sub-URL untouched.
    if (auto* object = parameters.getDynamicObject(); object != nullptr && object->getProperties().isEmpty() && subURL.containsChar ('?'))
    {
        parameters = queryToParameters (subURL.fromFirstOccurrenceOf ("?", false, false));
        subURL = subURL.upToFirstOccurrenceOf ("?", false, false);
    }

    if (file->getFile().isDirectory())
    {
        report ("downloadFile: target file is a directory");
        return {};
    }

    juce::URL url;

    if (const auto r = gs->buildCallURL (subURL, parameters, url); r.failed())
    {
        report ("downloadFile: " + r.getErrorMessage());
        return {};
    }

    // An empty address ends the method without a message, even when no base URL is set, because
    // this test comes before the origin check.
    if (url.toString (false).isEmpty())
        return {};

    if (! gs->getOrigin().has_value())
    {
        report ("downloadFile: no base URL is set; nothing is downloaded.");
        return {};
    }

    // A missing callback is only reported here, whereas queueCall refuses the call.
    if (! ScriptingObjects::isCallableFunction (callback))
        report ("downloadFile: the callback is not a function; the download reports to nobody.");

    ScriptingObjects::ScriptDownloadObject::Ptr download (
        new ScriptingObjects::ScriptDownloadObject (getOwnerProcessor(), url, gs->getHttpHeader(), file->getFile(), callback, *gs));

    return gs->addDownload (download);
}

juce::var Server::getPendingDownloads()
{
    auto* gs = globalServer.get();
    // An empty array stands in for a missing server, so a script can loop over the result either
    // way.
    return gs != nullptr ? gs->getPendingDownloads() : juce::var (juce::Array<juce::var>());
}

juce::var Server::getPendingCalls()
{
    auto* gs = globalServer.get();
    return gs != nullptr ? gs->getPendingCalls() : juce::var (juce::Array<juce::var>());
}

bool Server::isOnline()
{
    auto* gs = globalServer.get();

    if (gs == nullptr)
        return false;

    // The counter is unsigned 32 bit, so the difference stays right across its wrap: from
    // 4294967290 to 10 gives 16 ms.
    const auto start = juce::Time::getMillisecondCounter();
    const bool online = gs->isOnline();

    // The wait belongs to the network, not to the script's run time.
    if (auto* engine = api_owner::getEngine (getOwnerProcessor()))
        engine->extendTimeout ((int) (juce::Time::getMillisecondCounter() - start));

    return online;
}

bool Server::resendLastCall()
{
    auto* gs = globalServer.get();
    // Evaluated left to right: the connection is tested only with a server, and nothing is resent
    // while offline. Going through this class's isOnline also credits the waiting time to the
    // script's timeout.
    return gs != nullptr && isOnline() && gs->resendLastCall();
}

void Server::setNumAllowedDownloads (int numAllowed)
{
    auto* gs = globalServer.get();

    if (gs == nullptr)
        return;

    // Only the message is made here; the number is passed on unchanged, so the lower limit rests
    // with the GlobalServer.
    if (numAllowed < 1)
        report ("setNumAllowedDownloads: " + juce::String (numAllowed) + " would stop every download; 1 is used.");

    gs->setNumAllowedDownloads (numAllowed);
}

void Server::setServerCallback (juce::var callback)
{
    auto* gs = globalServer.get();

    if (gs == nullptr)
        return;

    // Undefined or void is accepted silently as a way to remove the callback. Any other value that
    // is no function is reported, yet still replaces the previous callback.
    if (! ScriptingObjects::isCallableFunction (callback) && ! callback.isUndefined() && ! callback.isVoid())
        report ("setServerCallback: the callback is not a function; no server callback is called.");

    auto newCallback = std::make_shared<GlobalServer::ScriptCallback> (getOwnerProcessor(), callback, 1, nullptr, false,
                                                                      gs->getLifetime());
    // The new callback is built before the lock is taken. After the swap newCallback holds the old
    // one, and being declared before the lock it is released after unlocking, so the spin lock
    // covers just the pointer exchange.
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    std::swap (serverCallback, newCallback);
}

void Server::cleanFinishedDownloads()
{
    if (auto* gs = globalServer.get())
        gs->cleanFinishedDownloads();
}

bool Server::isEmailAddress (juce::String text) const
{
    // JUCE judges the text alone; no mail server is asked.
    return juce::URL::isProbablyAnEmailAddress (text);
}

void Server::setTimeoutMessageString (juce::String message)
{
    if (auto* gs = globalServer.get())
        gs->setTimeoutMessageString (message);
}

void Server::setEnforceTrailingSlash (bool shouldEnforce)
{
    if (auto* gs = globalServer.get())
        gs->setEnforceTrailingSlash (shouldEnforce);
}

void Server::pendingCallsChanged (int numPendingCalls)
{
    // Only counts of 1 and 0 are passed on, as true and false: going 0, 1, 2, 1, 0 posts true,
    // nothing, true, false.
    if (numPendingCalls > 1)
        return;

    std::shared_ptr<GlobalServer::ScriptCallback> cb;

    {
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        // The copied pointer keeps the callback alive if setServerCallback replaces it meanwhile,
        // and lets the post happen outside the spin lock.
        cb = serverCallback;
    }

    if (cb != nullptr)
        cb->post ({ juce::var (numPendingCalls == 1) });
}

} // namespace quor::ScriptingApi
