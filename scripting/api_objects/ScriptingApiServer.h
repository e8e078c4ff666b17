#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <memory>

namespace quor::ScriptingApi
{

/** "Server": a script's front of the engine's one GlobalServer (HTTP calls, downloads, the
    call-queue callback and the online probe). Every Server object of every script shares
    that server's settings and queues.

    Bad input is reported on the console with the script's line, and nothing is queued: a
    callback that is not a function, a refused base URL or header text, a sub-URL leaving
    the base URL's path, parameters that refer to themselves; a download whose target is
    no File object or a folder gives void. A call without a base URL is queued and answered
    as no connection, without a socket.

    isOnline blocks the calling script for at most 2 s and adds that wait to the script's
    time-out, so a slow network never times a script out.

    Threads: the methods on the thread of the calling script; the queue notifications on
    the thread that changed the queue (they only post the server callback).
*/
class Server : public ApiClass,
               public ScriptingObject,
               private GlobalServer::Listener
{
public:
    explicit Server (ProcessorWithScriptingContent* owner);
    ~Server() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Server"); return id; }

    void setBaseURL (juce::String url);
    void callWithPOST (juce::String subURL, juce::var parameters, juce::var callback);
    void callWithGET (juce::String subURL, juce::var parameters, juce::var callback);
    void setHttpHeader (juce::String header);
    juce::var downloadFile (juce::String subURL, juce::var parameters, juce::var targetFile, juce::var callback);
    juce::var getPendingDownloads();
    juce::var getPendingCalls();
    bool isOnline();
    bool resendLastCall();
    void setNumAllowedDownloads (int numAllowed);
    void setServerCallback (juce::var callback);
    void cleanFinishedDownloads();
    bool isEmailAddress (juce::String text) const;
    void setTimeoutMessageString (juce::String message);
    void setEnforceTrailingSlash (bool shouldEnforce);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Server)

private:
    void pendingCallsChanged (int numPendingCalls) override;
    void pendingDownloadsChanged (int) override {}

    void queueCall (juce::String subURL, const juce::var& parameters, const juce::var& callback, bool isPost);
    void report (const juce::String& text) const;

    juce::WeakReference<GlobalServer> globalServer;

    juce::SpinLock callbackLock; // the callback is swapped on a script thread, read by notifications
    std::shared_ptr<GlobalServer::ScriptCallback> serverCallback;
};

} // namespace quor::ScriptingApi
