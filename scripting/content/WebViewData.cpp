/*
 * Serves the page of one web view name: it pushes scripts into the displays, answers the page's
 * calls through bound functions and finds the resources the page asks for. Scripts go from call or
 * refreshZoom through evaluate to the registered hosts, and persistent ones are also kept by key.
 * Requests go from fetchRequest through fetch, which tries the cache before the root folder;
 * folder reads and restored trees both fill that cache through addToCache. The registry hands out
 * one data object per name under its lock, while the data objects take no lock and rely on the
 * message thread.
 */
#include "scripting/content/WebViewData.h"
#include "tools/platform/OutsideData.h"

#include "tools/platform/ContainedPath.h"
#include "tools/text/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quor
{

namespace
{

/** The file's path with every link resolved (the part that exists); empty on an error. */
juce::File realPathOf (const juce::File& f)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical (std::filesystem::path (f.getFullPathName().toStdString()), ec);
    return ec ? juce::File() : juce::File (juce::String (p.string()));
}

} // namespace

WebViewData::Host::~Host()
{
    masterReference.clear();
}

juce::var WebViewData::CallbackItem::call (const juce::var& arguments) const
{
    if (! function)
        return {};

    // A failing callback must not end the page's call (nor the program): the page gets null.
    try
    {
        return function (arguments);
    }
    catch (...)
    {
        return {};
    }
}

WebViewData::WebViewData (const juce::String& root) : rootText (root) {}

WebViewData::~WebViewData() = default;

void WebViewData::runOnMessageThread (Ptr data, std::function<void (WebViewData&)> f)
{
    if (data == nullptr || ! f)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        f (*data);
        return;
    }

    juce::MessageManager::callAsync ([data, f = std::move (f)] { f (*data); });
}

// ==== Page scripts ==========================================================

void WebViewData::evaluate (const juce::String& identifier, const juce::String& code)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (persistence)
        persistentCalls.set (identifier, code);

    // Hosts are held weakly: a display deleted without deregistering reads as null here and is
    // skipped.
    for (auto& h : hosts)
        if (auto* host = h.get())
            host->evaluateInPage (code);
}

juce::String WebViewData::buildCallText (const juce::String& functionName, const juce::var& argument)
{
    // Every value goes in as JSON: a string is quoted with its quotes, backslashes and line
    // breaks escaped, so no argument can end the call and run text of its own.
    juce::String text = functionName + "(";

    // The order of the tests decides the text: 3 gives "name(3);" and a void value "name(null);".
    // Booleans need their own branch because juce::var turns them into "1" and "0", which are
    // numbers to the page.
    if (argument.isObject() || argument.isArray())
        text << juce::JSON::toString (argument, false, 15);
    else if (argument.isString())
        text << juce::JSON::toString (argument, true);
    else if (argument.isVoid() || argument.isUndefined())
        text << "null";
    else if (argument.isBool())
        text << (((bool) argument) ? "true" : "false");
    else
        text << argument.toString();

    return text + ");";
}

void WebViewData::call (const juce::String& functionName, const juce::var& argument)
{
    evaluate (functionName, buildCallText (functionName, argument));
}

juce::String WebViewData::buildZoomScript (bool zoomFlag, double scale, int width, int height)
{
    if (! zoomFlag)
        return "window.resizeTo(" + juce::String (width) + ", " + juce::String (height) + ");";

    // JavaScript's point, whatever locale a host runs under.
    const auto number = number_text::toString (std::isfinite (scale) ? scale : 1.0, number_text::Notation::general, 6);
    return "document.body.style.zoom = " + number + ";";
}

void WebViewData::refreshZoom (double scale, int width, int height)
{
    const auto script = buildZoomScript (zoom, scale, width, height);
    // This reaches the pages that are open now; the document script set below covers documents
    // loaded later. That one waits for DOMContentLoaded because document.body does not exist yet
    // when a document starts.
    evaluate ("scaleFactor", script);

    // One document script per key: every refresh replaces the previous zoom script.
    for (auto& h : hosts)
        if (auto* host = h.get())
            host->setDocumentScript ("scaleFactor", "document.addEventListener('DOMContentLoaded', function() { " + script + "}, false);");
}

// ==== Callbacks =============================================================

void WebViewData::addCallback (const juce::String& name, std::function<juce::var (const juce::var&)> f)
{
    for (auto& item : callbacks)
    {
        if (item.name.toStdString() == name.toStdString())
        {
            // Replaced in place rather than appended: callBoundFunction stops at the first match,
            // so a second entry of the same name would never be reached.
            item.function = std::move (f);
            return;
        }
    }

    callbacks.push_back ({ name, std::move (f) });
}

juce::var WebViewData::callBoundFunction (const juce::String& name, const juce::var& arguments) const
{
    for (const auto& item : callbacks)
        if (item.name.toStdString() == name.toStdString())
            return item.call (arguments);

    return {};
}

// ==== Flags =================================================================

void WebViewData::setEnableCache (bool shouldCache)
{
    cache = shouldCache;

    if (! cache)
    {
        cachedResources.clear();
        // cachedBytes is the sum of the sizes in cachedResources, so the two are always cleared
        // together; a stale total would make addToCache refuse resources that fit.
        cachedBytes = 0;
    }
}

void WebViewData::reset()
{
    // Caching protects the callbacks and persistent calls too, not just the resources. Without it
    // those go, but the flags, hosts, mode, root directory and index file stay.
    if (cache)
        return;

    cachedResources.clear();
    cachedBytes = 0;
    callbacks.clear();
    persistentCalls.clear();
}

// ==== Resources =============================================================

void WebViewData::setRootDirectory (const juce::File& directory)
{
    if (mode == EmbeddedOnly)
        return;

    rootDirectory = directory;
    mode = FilesFromRoot;
}

bool WebViewData::addToCache (Resource r)
{
    const auto size = r.data.getSize();

    // Both limits are inclusive: with 60 MiB cached, a 4 MiB resource still fits and a 5 MiB one
    // is refused. The sum cannot overflow, since the first test caps size and earlier calls capped
    // cachedBytes.
    if (size > maxResourceBytes || cachedBytes + size > maxCachedBytes)
        return false;

    cachedBytes += size;
    // The size was read before this move, which empties r.
    cachedResources.push_back (std::move (r));
    return true;
}

void WebViewData::restoreFromValueTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType ("WebViewResources"))
        return;

    // In this mode fetch has no source but the cache, so caching is switched on with it; that also
    // keeps a later reset from dropping the restored resources.
    mode = EmbeddedOnly;
    cache = true;

    const auto relative = tree.getProperty ("RelativePath", "").toString();
    // A root text that is not absolute gives an empty File, which is no directory, so the root
    // directory then stays as it was.
    const juce::File root (juce::File::isAbsolutePath (rootText) ? juce::File (rootText) : juce::File());

    // The relative path is confined below the root text like any request path.
    if (root.isDirectory())
    {
        // getSafeRelativePath insists on a leading slash, so one is put in front: "ui/dist" is
        // checked as "/ui/dist" and comes back as "ui/dist". A refused path leaves the root
        // directory unchanged.
        if (relative.isEmpty())
            rootDirectory = root;
        else if (const auto safe = getSafeRelativePath ("/" + relative); safe.isNotEmpty())
            rootDirectory = root.getChildFile (safe);
    }

    indexFile = tree.getProperty ("IndexFile", "/").toString();

    for (int i = 0; i < tree.getNumChildren() && i < maxRestoredResources; ++i)
    {
        const auto child = tree.getChild (i);
        Resource r;
        r.path = child.getProperty ("path").toString();
        r.mimeType = child.getProperty ("mime-type").toString();
        r.found = true;

        if (auto* block = child.getProperty ("data").getBinaryData())
        {
            // Too large for the cache: the resource is left out, not truncated.
            if (block->getSize() > maxResourceBytes)
                continue;

            r.data = *block;
        }

        addToCache (std::move (r));
    }
}

juce::String WebViewData::getSafeRelativePath (const juce::String& path)
{
    if (path.length() > maxPathLength || ! path.startsWithChar ('/'))
        return {};

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // A backslash separates folders on Windows, so "a\..\b" would pass the split at "/" below
        // as one harmless-looking segment.
        if (c < 0x20 || c == '\\' || c == ':' || c == 0x7f)
            return {};
    }

    // NUL ends juce::String's text; a request with one inside arrives cut and its length is
    // checked by the caller against the bytes it had.
    const auto rest = path.substring (1);

    if (rest.isEmpty())
        return {};

    juce::StringArray segments;
    // Empty tokens are kept, so "/a//b" splits into "a", "" and "b" and is refused by the loop
    // below.
    segments.addTokens (rest, "/", {});

    for (const auto& s : segments)
        if (s.isEmpty() || s == "." || s == "..")
            return {};

    // The shared path check as well: a leading "~" would name a home folder below the root.
    juce::String problem;
    return ContainedPath::normaliseRelative (rest, problem);
}

juce::String WebViewData::getMimeType (const juce::String& extension)
{
    static const std::pair<const char*, const char*> table[] = {
        { "html", "text/html" }, { "htm", "text/html" }, { "js", "text/javascript" }, { "mjs", "text/javascript" },
        { "css", "text/css" }, { "json", "application/json" }, { "txt", "text/plain" }, { "xml", "application/xml" },
        { "svg", "image/svg+xml" }, { "png", "image/png" }, { "jpg", "image/jpeg" }, { "jpeg", "image/jpeg" },
        { "gif", "image/gif" }, { "webp", "image/webp" }, { "ico", "image/vnd.microsoft.icon" },
        { "woff", "font/woff" }, { "woff2", "font/woff2" }, { "ttf", "font/ttf" }, { "otf", "font/otf" },
        { "wasm", "application/wasm" }, { "mp3", "audio/mpeg" }, { "wav", "audio/x-wav" }
    };

    const auto e = extension.toLowerCase();

    for (const auto& [ext, type] : table)
        if (e == ext)
            return type;

    return "application/octet-stream";
}

WebViewData::Resource WebViewData::fetch (const juce::String& requestPath)
{
    // Cached paths carry no query, so "/app.js?v=3" and "/app.js" share one cache entry.
    const auto withoutQuery = requestPath.upToFirstOccurrenceOf ("?", false, false);
    const auto path = requestPath == "/" ? indexFile : withoutQuery;

    // The cache is searched before the mode is looked at, which is how embedded resources are
    // served. If two entries have the same path, the earlier one wins.
    for (const auto& r : cachedResources)
        if (r.path.toStdString() == path.toStdString())
            return r;

    // Returns without a report: the error function hears of a missing resource only once a source
    // has been set up.
    if (mode == NothingServed)
        return {};

    if (mode == FilesFromRoot)
    {
        const auto relative = getSafeRelativePath (path);

        if (relative.isNotEmpty() && rootDirectory.isDirectory())
        {
            const auto file = rootDirectory.getChildFile (relative);

            // A link inside the root that points out of it is not followed.
            const auto realRoot = realPathOf (rootDirectory);
            // The root is resolved as well as the file, because the root may itself be a link:
            // with "/ui" linked to "/data/ui", a file resolves to "/data/ui/a.js" and would never
            // lie below the unresolved root. A path that cannot be resolved comes back empty and
            // counts as outside.
            const bool inside = file.isAChildOf (rootDirectory) && realRoot != juce::File()
                                && realPathOf (file).isAChildOf (realRoot);

            // The size is tested before reading, so a huge file is never loaded: exactly 16 MiB
            // passes, one byte more ends in the not-found report.
            if (inside && file.existsAsFile() && (size_t) file.getSize() <= maxResourceBytes)
            {
                Resource r;
                r.path = path;
                r.mimeType = getMimeType (file.getFileExtension().fromFirstOccurrenceOf (".", false, false));

                // An unreadable file is not found: it is never served as zeros.
                if (outside_data::readBytes (file, (juce::int64) maxResourceBytes, r.data).wasOk() && (juce::int64) r.data.getSize() == file.getSize())
                {
                    r.found = true;

                    if (cache)
                        addToCache (r);

                    // Served whether or not addToCache had room, since it took a copy; once the
                    // cache is full, further files are read from disk on every request.
                    return r;
                }
            }
        }
    }

    if (errorFunction)
        errorFunction ("WebView Resource for " + path + " not found");

    return {};
}

WebViewData::Resource WebViewData::fetchRequest (const void* utf8, size_t numBytes)
{
    // A request is strict UTF-8 text without NULs, of at most maxPathLength bytes.
    juce::String request;

    // The tests run left to right, so the conversion sees neither a null pointer nor an overlong
    // request.
    if (utf8 == nullptr || numBytes > (size_t) maxPathLength || outside_data::toText (utf8, numBytes, request).failed())
    {
        if (errorFunction)
            errorFunction ("WebView Resource request refused");

        return {};
    }

    return fetch (request);
}

// ==== Hosts =================================================================

void WebViewData::registerWebView (Host* host)
{
    // A host listed twice would run every script twice.
    for (auto& h : hosts)
        if (h.get() == host)
            return;

    hosts.add (host);
}

void WebViewData::deregisterWebView (Host* host)
{
    // Runs backwards because remove shifts the later entries down; entries of deleted hosts are
    // swept out on the way.
    for (int i = hosts.size(); --i >= 0;)
        if (hosts.getReference (i).get() == host || hosts.getReference (i).get() == nullptr)
            hosts.remove (i);
}

int WebViewData::getNumRegisteredHosts() const
{
    int n = 0;

    for (auto& h : hosts)
        n += h.get() != nullptr ? 1 : 0;

    return n;
}

// ==== Registry ==============================================================

WebViewRegistry& WebViewRegistry::getFor (GlobalScriptCompileBroadcaster& broadcaster)
{
    auto& slot = broadcaster.getWebViewSlot();
    // Held across the test and the creation, so two threads asking at once get the same registry.
    const juce::ScopedLock sl (slot.lock);

    if (slot.registry == nullptr)
        slot.registry = new WebViewRegistry();

    return *static_cast<WebViewRegistry*> (slot.registry.get());
}

WebViewData::Ptr WebViewRegistry::getOrCreate (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    return getOrCreateLocked (name);
}

WebViewData::Ptr WebViewRegistry::getOrCreateLocked (const juce::String& name)
{
    // names and entries are parallel arrays: index i in one belongs to index i in the other, so
    // they are only changed together and with the lock held by the caller.
    if (const auto i = names.indexOf (name); i >= 0)
        return entries[i];

    WebViewData::Ptr d (new WebViewData (root));
    names.add (name);
    entries.add (d);
    return d;
}

void WebViewRegistry::restoreWebViewResources (const juce::ValueTree& resources)
{
    // Gets one entry per child in child order, so restored[i] matches child i below. Children with
    // the same "ID" put the same object in twice.
    juce::ReferenceCountedArray<WebViewData> restored;

    {
        const juce::ScopedLock sl (lock);
        names.clear();
        entries.clear();

        for (const auto& child : resources)
            restored.add (getOrCreateLocked (child.getProperty ("ID").toString()));
    }

    // The data is read outside the lock: restoring touches only the data itself.
    for (int i = 0; i < restored.size(); ++i)
        restored[i]->restoreFromValueTree (resources.getChild (i));
}

int WebViewRegistry::getNumWebViews() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}

} // namespace quor
