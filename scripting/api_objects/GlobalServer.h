#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/api_objects/HttpTransfer.h"
#include "scripting/processors/JavascriptProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>

namespace quor
{

class MainController;
class ProcessorWithScriptingContent;

namespace ScriptingObjects
{
class ScriptDownloadObject;
}

/** The engine's single queue of the HTTP calls and file downloads that scripts ask for, one
    per main controller, made and owned by the script thread pool. Every script's Server
    object talks to it, so the base URL, the extra header, the download limit, the time-out
    message and the trailing-slash rule are shared. One worker, the "Server Thread", works
    the queues; results reach scripts as queued callbacks on the scripting thread.

    What the engine contacts: only the origin (scheme, host, port) of the base URL a script
    set, and only over http or https. Redirects (at most 5) are followed on that origin; one
    elsewhere ends the call with its 3xx status. Every call and download carries the origin
    of the base URL it was made with.

    Bounds on what a server sends: 64 KB of headers, 16 MB of call body (more ends the call
    as no connection, with a console line), JSON nested at most 256 deep (deeper answers
    arrive as text), invalid UTF-8 read with replacement characters, 10 s to connect, 10 s
    without a byte, 60 s for a whole call. A download writes at most the length its server
    announced (4 GB without one).

    Deliberate deviations from the older behaviour:
    - setNumAllowedDownloads keeps at least one (0 stopped every download).
    - isOnline asks the base URL's origin, not third-party hosts, for at most 2 s each time,
      and not at all without a base URL.
    - Destruction cancels the request in flight and waits at most stopTimeoutMs (1 s), not
      10 s.
    - Base URLs that are not http or https URLs with a host, or are longer than 8192
      characters, and header texts with a blank line inside are refused (the previous value
      stays).

    Threads: the scripting threads queue, resend, read the lists and change the settings;
    the server thread works the queues; the front end sets the initialised flag once.
    queueLock guards both lists and the time-out message; settingsLock the base URL and the
    header; the listener list has its own lock, held while listeners are told. Callbacks
    never run on the server thread.
*/
class GlobalServer : public ControlledObject
{
public:
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int stallTimeoutMs = 10000;
    static constexpr int maxCallMs = 60000;
    static constexpr int onlineProbeMs = 2000;
    static constexpr int stopTimeoutMs = 1000;
    static constexpr int uninitialisedWaitMs = 200;
    static constexpr int idleWaitMs = 500;
    static constexpr size_t maxResponseBytes = 16 * 1024 * 1024;
    static constexpr int maxResponseDepth = 256;
    static constexpr int maxBaseUrlLength = 8192;
    static constexpr juce::int64 maxUnannouncedDownloadBytes = (juce::int64) 4 * 1024 * 1024 * 1024;

    //==============================================================================
    /** Set false when the server goes: objects on other threads that outlive it (download
        objects, callbacks) post nothing afterwards. */
    struct Lifetime
    {
        std::atomic<bool> alive { true };
    };

    using LifetimePtr = std::shared_ptr<Lifetime>;

    /** A script function that the server's threads have called on the scripting thread: the
        holder, the processor's task handle and the compile generation it was made in. It
        can be checked and posted from any thread without touching the script engine; the
        holder is released on the scripting thread.

        Threads: made on a script thread; isValid and post from any thread. */
    class ScriptCallback
    {
    public:
        /** numArguments is what the function expects; the this-object (may be null) is what
            the function sees as "this". */
        ScriptCallback (ProcessorWithScriptingContent* processor, const juce::var& function, int numArguments,
                        juce::ReferenceCountedObject* thisObject, bool highPriority, LifetimePtr serverLifetime);
        ~ScriptCallback();

        /** Whether the value was a script function. */
        bool isFunction() const noexcept { return holder != nullptr; }

        /** The function exists, its processor lives and has not compiled since. */
        bool isValid() const noexcept;

        /** What the function sees as "this" from now on (scripting thread). */
        void setThisObject (juce::ReferenceCountedObject* thisObject);

        /** Queues the call on the scripting thread; false when it was not queued. The
            optional function runs there first (under the script lock). */
        bool post (juce::Array<juce::var> arguments, std::function<void()> beforeCall = {}) const;

    private:
        std::shared_ptr<WeakCallbackHolder> holder;
        JavascriptProcessor::TaskHandlePtr processor;
        MainController* mc = nullptr;
        uint32_t generation = 0;
        bool usesHighPriority = false;
        LifetimePtr lifetime;

        JUCE_DECLARE_NON_COPYABLE (ScriptCallback)
    };

    //==============================================================================
    /** Told when a queue changes, on the thread that changed it. Both calls arrive under the
        server's listener lock: a listener must neither block nor remove listeners there. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pendingCallsChanged (int numPendingCalls) = 0;
        virtual void pendingDownloadsChanged (int numPendingDownloads) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==============================================================================
    /** One HTTP call: URL, method and header fixed when it is queued, and the script
        function that receives (status, response). Opaque to scripts. */
    class PendingCallback : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PendingCallback>;

        PendingCallback (ProcessorWithScriptingContent* processor, const juce::var& function, LifetimePtr lifetime);

        ScriptCallback callback;
        juce::URL url;
        juce::String extraHeader;
        std::optional<HttpOrigin> origin; ///< of the base URL when queued; none: no request
        bool isPost = false;
        std::atomic<int> status { 0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (PendingCallback)
    };

    //==============================================================================
    /** The worker, "Server Thread". Its transfer is what destruction cancels. */
    class WebThread : public juce::Thread
    {
    public:
        explicit WebThread (GlobalServer& owner);
        ~WebThread() override;

        void run() override;

        /** Ends the request in flight and stops the thread (at most stopTimeoutMs). */
        void stop();

        HttpTransfer& getTransfer() noexcept { return transfer; }

        juce::CriticalSection queueLock;
        std::atomic<bool> cleanDownloadsRequested { false };
        std::atomic<int> numAllowedDownloads { 1 };
        juce::ReferenceCountedArray<PendingCallback> pendingCalls;
        juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> pendingDownloads;
        juce::var timeoutMessage { "{}" };

    private:
        bool workDownloads();
        bool workCalls();
        void deliver (PendingCallback::Ptr call);

        GlobalServer& server;
        HttpTransfer transfer;
    };

    //==============================================================================
    explicit GlobalServer (MainController* mc);
    ~GlobalServer() override;

    /** Called once by the front end when the module tree is loaded. */
    void setInitialised() noexcept { initialised.store (true); }
    bool isInitialised() const noexcept { return initialised.load(); }

    /** Stores the URL and starts the thread; refused (the old URL stays) for texts that are
        no http or https URL with a host or are too long. */
    juce::Result setBaseURL (const juce::String& url);
    juce::URL getBaseURL() const;

    /** The origin calls may reach now: none without a (valid) base URL. */
    std::optional<HttpOrigin> getOrigin() const;

    /** Refused for a text with a blank line between its lines (it would end the headers). */
    juce::Result setHttpHeader (const juce::String& header);
    juce::String getHttpHeader() const;

    void setEnforceTrailingSlash (bool shouldEnforce) noexcept { enforceTrailingSlash.store (shouldEnforce); }
    bool isEnforcingTrailingSlash() const noexcept { return enforceTrailingSlash.load(); }

    /** At least 1. */
    void setNumAllowedDownloads (int numAllowed) noexcept;
    int getNumAllowedDownloads() const noexcept { return webThread.numAllowedDownloads.load(); }

    void setTimeoutMessageString (const juce::String& message);
    juce::var getTimeoutMessage() const;

    void cleanFinishedDownloads() noexcept { webThread.cleanDownloadsRequested.store (true); }

    /** The base URL joined with the sub-URL (one slash between them) and the parameters: an
        object's properties become URL parameters (objects and arrays among them as JSON
        text), a string becomes the body. Fails for a sub-URL with a ".." segment and for
        cyclic or too deeply nested parameters; non-ASCII characters and spaces of the
        sub-URL are percent-encoded. */
    juce::Result buildCallURL (const juce::String& subURL, const juce::var& parameters, juce::URL& result) const;

    void addPendingCall (PendingCallback::Ptr call);
    juce::var addDownload (juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptDownloadObject> download);
    juce::Result resendCall (PendingCallback* call);
    bool resendLastCall();

    juce::var getPendingCalls() const;
    juce::var getPendingDownloads() const;
    int getNumPendingCalls() const;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Asks the base URL's origin for a response, at most onlineProbeMs; false at once
        without a base URL. Blocks the caller. */
    bool isOnline();

    /** The extra header as request lines. */
    static juce::StringArray toHeaderLines (const juce::String& header);

    /** A response body as a callback's second argument: the JSON value when the body is
        JSON nested no deeper than maxResponseDepth, else the text (invalid UTF-8 read with
        replacement characters); problem receives what was wrong with the bytes, if anything. */
    static juce::var parseResponse (const juce::MemoryBlock& body, juce::String* problem = nullptr);

    /** The time-out message or an empty answer as a callback argument. */
    static juce::var parseText (const juce::String& text);

    /** Writes a line to the controller's console. */
    void writeToConsole (const juce::String& text) const;

    const LifetimePtr& getLifetime() const noexcept { return lifetime; }
    WebThread& getWebThread() noexcept { return webThread; }

private:
    friend class WebThread;

    void notifyCallsChanged (int numPending);
    void notifyDownloadsChanged (int numPending);

    LifetimePtr lifetime { std::make_shared<Lifetime>() };
    std::atomic<bool> initialised { false };
    std::atomic<bool> enforceTrailingSlash { true };

    mutable juce::CriticalSection settingsLock;
    juce::URL baseURL;
    juce::String extraHeader;

    PendingCallback::Ptr lastCall; // scripting threads, under queueLock

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    // Probes of isOnline in flight, so that destruction can end them.
    std::mutex probeLock;
    std::set<HttpTransfer*> activeProbes;

    WebThread webThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalServer)
    JUCE_DECLARE_NON_COPYABLE (GlobalServer)
};

} // namespace quor
