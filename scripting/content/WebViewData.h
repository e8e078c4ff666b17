#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "core/main_controller/GlobalScriptCompileBroadcaster.h"

#include <functional>
#include <vector>

namespace quor
{

/** What the engine keeps for one web view name: the flags, the calls a page replays, the
    functions a page may call, and the resources it serves to the page (from a folder or from
    the embedded resources). Every web view of the name, and every display that shows one,
    shares one object.

    Serving (fetch): "/" is the index file; the query is dropped; a path is served from the
    cache, else (mode 1) from the root directory, else it is "not found" (reported through
    the error function). Paths are confined to their root: a path with "..", ".", an empty
    segment, a backslash, a NUL, a drive colon or more than maxPathLength characters is
    refused, and a file reached through a link that leaves the root is not served. Files that
    cannot be read are not found (never served as zeros). The cache holds at most
    maxCachedBytes; resources above maxResourceBytes are neither cached nor restored.

    Threads: every change and every read runs on the message thread, where the displays and
    the page's requests live. Script calls from another thread go through
    runOnMessageThread, which posts them in order (a call on the message thread runs at
    once). No lock: the message thread is the only one that touches the fields.
*/
class WebViewData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WebViewData>;

    static constexpr int maxPathLength = 4096;
    static constexpr size_t maxResourceBytes = 16u * 1024u * 1024u;
    static constexpr size_t maxCachedBytes = 64u * 1024u * 1024u;
    static constexpr int maxRestoredResources = 4096;

    /** A display that shows the data: it runs page scripts and keeps document scripts. */
    class Host
    {
    public:
        virtual ~Host();

        /** Runs the text in the page now (nothing without a page). */
        virtual void evaluateInPage (const juce::String& code) = 0;

        /** Sets the script that runs at the start of every document under the key, replacing
            the script of that key (so a refresh never piles scripts up). */
        virtual void setDocumentScript (const juce::String& key, const juce::String& code) = 0;

    private:
        friend class WebViewData;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Host)
    };

    struct Resource
    {
        juce::String path, mimeType;
        juce::MemoryBlock data;
        bool found = false;
    };

    struct CallbackItem
    {
        juce::String name;
        std::function<juce::var (const juce::var&)> function;

        /** Calls the function; a missing function or one that throws gives a void value. */
        juce::var call (const juce::var& arguments) const;
    };

    enum ResourceMode { NothingServed = 0, FilesFromRoot = 1, EmbeddedOnly = 2 };

    explicit WebViewData (const juce::String& rootText = {});
    ~WebViewData() override;

    /** Runs f on the message thread: now when called there, else posted (in order) with a
        counted reference to the data. */
    static void runOnMessageThread (Ptr data, std::function<void (WebViewData&)> f);

    // Page scripts ===========================================================

    /** With persistence on, remembers the code under the identifier (keys compared without
        regard to case); runs it now in every registered host. */
    void evaluate (const juce::String& identifier, const juce::String& code);

    /** function(argument); with the argument as JSON (strings quoted and escaped). */
    void call (const juce::String& functionName, const juce::var& argument);
    static juce::String buildCallText (const juce::String& functionName, const juce::var& argument);

    /** "document.body.style.zoom = <scale>;" (six significant digits) with the zoom flag,
        else "window.resizeTo(<width>, <height>);". */
    static juce::String buildZoomScript (bool zoomFlag, double scale, int width, int height);

    /** The zoom script as the persistent call "scaleFactor", run now and set as every host's
        document script of that key. */
    void refreshZoom (double scale, int width, int height);

    const juce::StringPairArray& getPersistentCalls() const noexcept { return persistentCalls; }

    // Callbacks ==============================================================

    /** A name already bound (byte for byte) gets the new function in its place. */
    void addCallback (const juce::String& name, std::function<juce::var (const juce::var&)> f);
    const std::vector<CallbackItem>& getCallbacks() const noexcept { return callbacks; }

    /** The page calls a bound name with its arguments; a void value when none is bound. */
    juce::var callBoundFunction (const juce::String& name, const juce::var& arguments) const;

    // Flags ==================================================================

    void setEnableCache (bool shouldCache);
    void setEnablePersistence (bool shouldPersist) noexcept { persistence = shouldPersist; }
    void setZoomFlag (bool shouldZoom) noexcept { zoom = shouldZoom; }
    void setDebugFlag (bool shouldDebug) noexcept { debug = shouldDebug; }

    bool isCacheEnabled() const noexcept { return cache; }
    bool isPersistent() const noexcept { return persistence; }
    bool usesZoom() const noexcept { return zoom; }
    bool isDebugEnabled() const noexcept { return debug; }

    /** With caching on nothing happens; else the cache, the callbacks and the persistent
        calls are cleared. */
    void reset();

    // Resources ==============================================================

    /** Mode 1 with the directory, unless the data serves embedded resources (mode 2). */
    void setRootDirectory (const juce::File& directory);
    void setIndexFile (const juce::String& indexPath) { indexFile = indexPath; }

    /** Reads a "WebViewResources" tree (another type changes nothing): mode 2, caching on,
        the root directory below the root text, the index file and one resource per child. */
    void restoreFromValueTree (const juce::ValueTree& tree);

    /** The resource for a request path (see the class comment). */
    Resource fetch (const juce::String& requestPath);

    /** A request as the page's bytes: one with a NUL or longer than maxPathLength is refused. */
    Resource fetchRequest (const void* utf8, size_t numBytes);

    /** The MIME type of a file extension (without its dot): a fixed table of web types,
        application/octet-stream for anything else. */
    static juce::String getMimeType (const juce::String& extension);

    /** The request path without its leading "/" when it is safe to resolve below a root;
        empty when it is refused. */
    static juce::String getSafeRelativePath (const juce::String& path);

    void setErrorFunction (std::function<void (const juce::String&)> f) { errorFunction = std::move (f); }

    /** Hands a line to the error function (the console, for a script's web view); none: nothing. */
    void reportError (const juce::String& text) const
    {
        if (errorFunction)
            errorFunction (text);
    }

    int getResourceMode() const noexcept { return mode; }
    juce::File getRootDirectory() const { return rootDirectory; }
    juce::String getIndexFile() const { return indexFile; }
    int getNumCachedResources() const noexcept { return (int) cachedResources.size(); }
    size_t getCachedBytes() const noexcept { return cachedBytes; }

    // Hosts ==================================================================

    void registerWebView (Host* host);
    void deregisterWebView (Host* host);
    int getNumRegisteredHosts() const;

private:
    bool addToCache (Resource r);

    juce::String rootText;
    bool zoom = true, persistence = true, debug = false, cache = true;
    juce::StringPairArray persistentCalls { true };
    juce::Array<juce::WeakReference<Host>> hosts;
    int mode = NothingServed;
    juce::File rootDirectory;
    juce::String indexFile { "/" };
    std::function<void (const juce::String&)> errorFunction;
    std::vector<Resource> cachedResources;
    size_t cachedBytes = 0;
    std::vector<CallbackItem> callbacks;

    JUCE_DECLARE_NON_COPYABLE (WebViewData)
};

/** The web views of one engine by name: every web view and display of a name gets the same
    data. The controller keeps one registry (getFor makes it on the first ask).

    Threads: web views ask for their data on the scripting thread (while the script builds its
    interface), the plug-in's start restores resources on the message thread; the name list is
    guarded by its lock. The data objects themselves are message-thread objects (see above).
*/
class WebViewRegistry : public juce::ReferenceCountedObject
{
public:
    explicit WebViewRegistry (const juce::String& rootText = {}) : root (rootText) {}

    /** The registry kept in the controller's slot, made there on the first ask. */
    static WebViewRegistry& getFor (GlobalScriptCompileBroadcaster& broadcaster);

    /** The data of the name, made and kept on the first ask. */
    WebViewData::Ptr getOrCreate (const juce::String& name);

    /** Empties the registry, then restores each child (named by its "ID") into the data of
        its name. Data that web views still hold lives on, but is no longer found by name. */
    void restoreWebViewResources (const juce::ValueTree& resources);

    int getNumWebViews() const;

private:
    WebViewData::Ptr getOrCreateLocked (const juce::String& name);

    juce::String root;
    mutable juce::CriticalSection lock;
    juce::StringArray names;
    juce::ReferenceCountedArray<WebViewData> entries;
};

} // namespace quor
