#include "components/script_display/WebKitBrowser.h"
#include "components/script_display/GtkThread.h"
#include "tools/events/MessageManagerGate.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/Utf8.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if QUOR_HAS_WEBKIT

// After every JUCE header (WebKitLibrary.h says why).
#include "components/script_display/WebKitLibrary.h"

#include <cstdlib>

namespace quor
{
namespace webkit_browser
{
namespace
{

/** The loaded library: every browser is made after GtkThread::get() loaded it. */
const WebKitLibrary& kit()
{
    static const WebKitLibrary& library = *WebKitLibrary::load();
    return library;
}

// The browser ==================================================================

constexpr const char* messageHandlerName = "quor";
constexpr int maxQueuedRequests = 100000;

/** The page side of the bound calls: each call posts {id, name, args} as JSON and gets a
    promise that the program settles. Defined once per document, before the page's scripts. */
constexpr const char* bridgeScript = R"JS((function() {
  if (window.__quor !== undefined) return;
  var pending = {}, next = 1;
  Object.defineProperty (window, '__quor', { value: {
    call: function (name, args) {
      return new Promise (function (resolve, reject) {
        var id = next++;
        pending[id] = [resolve, reject];
        try { window.webkit.messageHandlers.quor.postMessage (JSON.stringify ({ id: id, name: name, args: args })); }
        catch (e) { delete pending[id]; reject (e); }
      });
    },
    settle: function (id, ok, value) {
      var p = pending[id];
      if (p === undefined) return;
      delete pending[id];
      (ok ? p[0] : p[1]) (value);
    }
  }, writable: false, configurable: false });
})();)JS";

juce::String quoted (const juce::String& s) { return juce::JSON::toString (juce::var (s), true); }

/** What every page served here may load: its own data ("quor:"), inline scripts and styles, and
    data or blob addresses made in the page; nothing of another host, whatever asks for it (an
    image, fetch, XMLHttpRequest, a script or style sheet, a CSS url(), a WebSocket, a form, a
    frame, a beacon). Sent with every response, so that no page of the data can send what it
    holds anywhere. */
constexpr const char* contentSecurityPolicy = "default-src quor: data: blob: 'unsafe-inline' 'unsafe-eval'; "
                                              "connect-src quor:; form-action quor:; base-uri quor:";

/** The deepest nesting a call's arguments or a bound function's result may have on their way
    between the page and the program. */
constexpr int maxMessageDepth = outside_data::defaultJsonDepth;

/** True when the value nests more than levels arrays or objects deep (a value that contains
    itself does too). Recurses at most levels + 1 calls deep. */
bool nestsDeeperThan (const juce::var& value, int levels)
{
    if (levels < 0)
        return true;

    if (const auto* array = value.getArray())
    {
        for (const auto& v : *array)
            if (nestsDeeperThan (v, levels - 1))
                return true;
    }
    else if (auto* object = value.getDynamicObject())
    {
        for (const auto& p : object->getProperties())
            if (nestsDeeperThan (p.value, levels - 1))
                return true;
    }

    return false;
}

juce::String bindingScript (const juce::String& name)
{
    return "window[" + quoted (name) + "] = function() { return window.__quor.call (" + quoted (name)
           + ", Array.prototype.slice.call (arguments)); };";
}

struct Link;

/** What the GTK thread keeps of one browser. Made, used and closed on the GTK thread; the
    callbacks reach it through a weak pointer, so one that arrives after closing does nothing. */
struct Browser : public std::enable_shared_from_this<Browser>
{
    struct Request
    {
        WebKitURISchemeRequest* request = nullptr;
        juce::MemoryBlock path;
        bool refused = false;
    };

    std::shared_ptr<Link> link;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    unsigned long plugId = 0;
    bool closed = false;

    std::deque<Request> waiting;
    int requestsInFlight = 0;
    int callsQueued = 0;

    void open (bool debug);
    void close();
    void pumpRequests();
    void finish (WebKitURISchemeRequest* request, const WebViewData::Resource& r);
    void receive (const char* text, size_t length);
    void settle (int64_t id, bool ok, const juce::String& json);
    void run (const juce::String& code);
    void setScripts (const juce::StringArray& scripts);
};

/** The message thread's end: the backend while it lives (set to nullptr when it goes). */
struct Link
{
    class Backend* owner = nullptr;
};

// The backend (message thread) =================================================

class Backend : public WebViewBackend
{
public:
    Backend (WebViewData::Ptr d, std::shared_ptr<Browser> b) : data (std::move (d)), browser (std::move (b)), link (browser->link)
    {
        link->owner = this;
        host = std::make_unique<juce::XEmbedComponent> (browser->plugId, true, false);
        scriptOrder.add ("\x01" "bridge");
        scripts.set ("\x01" "bridge", bridgeScript);
    }

    ~Backend() override
    {
        link->owner = nullptr;

        if (host != nullptr)
            host->removeClient();

        host.reset();
        GtkThread::get()->post ([b = browser] { b->close(); });
    }

    bool showsPages() const override { return true; }

    void evaluate (const juce::String& code) override
    {
        GtkThread::get()->post ([b = browser, code] { b->run (code); });
    }

    void setDocumentScript (const juce::String& key, const juce::String& code) override
    {
        if (! scripts.containsKey (key))
            scriptOrder.add (key);

        scripts.set (key, code);
        sendScripts();
    }

    void bind (const juce::String& name, std::function<juce::var (const juce::var&)> f) override
    {
        bound[name] = std::move (f);
        const auto key = "\x02" + name;

        if (! scripts.containsKey (key))
            scriptOrder.add (key);

        scripts.set (key, bindingScript (name));
        sendScripts();

        if (pageRequested)
            evaluate (bindingScript (name));
    }

    void showFirstPage() override
    {
        pageRequested = true;
        GtkThread::get()->post ([b = browser]
        {
            if (! b->closed)
                kit().webkit_web_view_load_uri (b->view, "quor://app/");
        });
    }

    juce::Component* getNativeHost() override { return host.get(); }

    /** A resource for the page: nothing in mode 0, else the data's (confined to its root). */
    WebViewData::Resource fetch (const Browser::Request& r)
    {
        if (r.refused || data->getResourceMode() == WebViewData::NothingServed)
            return {};

        return data->fetchRequest (r.path.getData(), r.path.getSize());
    }

    /** Answers a call the page posted ({id, name, args} as JSON text): true with the bound
        function's result as JSON; false with the reason as a JSON string when the text is not
        JSON the door reads, the name is not bound, or the result nests too deeply. The two
        last but one are written to the console too. */
    bool answer (const juce::String& message, juce::String& json)
    {
        juce::var parsed;

        if (const auto r = outside_data::parseJson (message, maxMessageDepth, parsed); r.failed())
            return refuse ("the page's message: " + r.getErrorMessage(), json);

        const auto name = parsed.getProperty ("name", {}).toString();
        auto args = parsed.getProperty ("args", {});

        if (! args.isArray())
            args = juce::Array<juce::var>();

        const auto it = bound.find (name);

        if (it == bound.end() || ! it->second)
        {
            json = quoted ("no function named " + name.substring (0, 200) + " is bound");
            return false;
        }

        juce::var result;

        try
        {
            result = it->second (args);
        }
        catch (...)
        {
            result = juce::var();
        }

        if (nestsDeeperThan (result, maxMessageDepth))
            return refuse ("the result of " + name.substring (0, 200) + " is nested deeper than " + juce::String (maxMessageDepth) + " levels", json);

        json = result.isVoid() || result.isUndefined() ? juce::String ("undefined") : juce::JSON::toString (result, true);
        return true;
    }

private:
    bool refuse (const juce::String& reason, juce::String& json)
    {
        data->reportError ("WebView call refused: " + reason);
        json = quoted (reason);
        return false;
    }

    void sendScripts()
    {
        juce::StringArray ordered;

        for (const auto& k : scriptOrder)
            ordered.add (scripts[k]);

        GtkThread::get()->post ([b = browser, ordered] { b->setScripts (ordered); });
    }

    WebViewData::Ptr data;
    std::shared_ptr<Browser> browser;
    std::shared_ptr<Link> link;
    std::unique_ptr<juce::XEmbedComponent> host;
    std::map<juce::String, std::function<juce::var (const juce::var&)>> bound;
    juce::StringArray scriptOrder;
    juce::StringPairArray scripts { false };
    bool pageRequested = false;
};

// The browser (GTK thread) =====================================================

/** The GTK thread outlives the message manager (it runs until the program ends), so its posts
    go through the gate: from the manager's shutdown on they are dropped, which leaves a request
    or a call that was on its way unanswered (nothing is there to answer it). */
void postToMessageThread (std::function<void()> f)
{
    MessageManagerGate::post (std::move (f));
}

void Browser::open (bool debug)
{
    context = kit().webkit_web_context_new_ephemeral();
    auto* security = kit().webkit_web_context_get_security_manager (context);
    kit().webkit_security_manager_register_uri_scheme_as_secure (security, "quor");
    kit().webkit_security_manager_register_uri_scheme_as_cors_enabled (security, "quor");

    auto* weak = new std::weak_ptr<Browser> (shared_from_this());
    kit().webkit_web_context_register_uri_scheme (context, "quor", [] (WebKitURISchemeRequest* request, gpointer p)
    {
        auto self = static_cast<std::weak_ptr<Browser>*> (p)->lock();

        if (self == nullptr || self->closed || (int) self->waiting.size() >= maxQueuedRequests)
        {
            GError* e = kit().g_error_new_literal (kit().g_io_error_quark(), G_IO_ERROR_NOT_FOUND, "not served");
            kit().webkit_uri_scheme_request_finish_error (request, e);
            kit().g_error_free (e);
            return;
        }

        Request r;
        // In parentheses: GLib also defines g_object_ref as a macro.
        r.request = static_cast<WebKitURISchemeRequest*> ((kit().g_object_ref) (request));

        // The page's path, its escapes undone (an escaped NUL is refused by GLib).
        if (auto* unescaped = kit().g_uri_unescape_string (kit().webkit_uri_scheme_request_get_path (request), nullptr))
        {
            r.path.append (unescaped, strlen (unescaped));
            kit().g_free (unescaped);
        }
        else
        {
            r.refused = true;
        }

        self->waiting.push_back (std::move (r));
        self->pumpRequests();
    }, weak, [] (gpointer p) { delete static_cast<std::weak_ptr<Browser>*> (p); });

    content = kit().webkit_user_content_manager_new();
    kit().connect (content, "script-message-received::quor", G_CALLBACK (+[] (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer p)
    {
        auto* self = static_cast<Browser*> (p);
        auto* value = kit().webkit_javascript_result_get_js_value (result);

        if (! kit().jsc_value_is_string (value))
            return;

        auto* text = kit().jsc_value_to_string (value);
        self->receive (text, strlen (text));
        kit().g_free (text);
    }), this);
    kit().webkit_user_content_manager_register_script_message_handler (content, messageHandlerName);

    view = static_cast<WebKitWebView*> (kit().g_object_new (kit().webkit_web_view_get_type(), "web-context", context, "user-content-manager", content, nullptr));

    auto* settings = kit().webkit_web_view_get_settings (view);
    kit().webkit_settings_set_enable_developer_extras (settings, debug);
    kit().webkit_settings_set_allow_file_access_from_file_urls (settings, false);
    kit().webkit_settings_set_allow_universal_access_from_file_urls (settings, false);
    kit().webkit_settings_set_javascript_can_open_windows_automatically (settings, false);
    kit().webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    kit().webkit_settings_set_user_agent (settings, "");

    // Only the data's own pages: a navigation or a new window to any other scheme is refused.
    kit().connect (view, "decide-policy", G_CALLBACK (+[] (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) -> gboolean
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return false;

        auto* action = kit().webkit_navigation_policy_decision_get_navigation_action (reinterpret_cast<WebKitNavigationPolicyDecision*> (decision));
        const char* uri = kit().webkit_uri_request_get_uri (kit().webkit_navigation_action_get_request (action));

        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && strncmp (uri, "quor:", 5) == 0)
            kit().webkit_policy_decision_use (decision);
        else
            kit().webkit_policy_decision_ignore (decision);

        return true;
    }), nullptr);

    // The plug is shown once the display has embedded it, never as a window of its own.
    plug = kit().gtk_plug_new (0);
    kit().gtk_container_add (reinterpret_cast<GtkContainer*> (plug), reinterpret_cast<GtkWidget*> (view));
    kit().gtk_widget_show (reinterpret_cast<GtkWidget*> (view));
    kit().gtk_widget_realize (plug);
    kit().connect (plug, "embedded", G_CALLBACK (+[] (GtkPlug* p, gpointer) { kit().gtk_widget_show (reinterpret_cast<GtkWidget*> (p)); }), nullptr);

    // When the display's window goes before close() runs here, X tells the plug that its
    // embedder is gone, and GTK would then destroy the plug and the view in it: close() would
    // end a freed view's process (a use after free), and the page's process would outlive its
    // display. The plug stays until close() ends the process and destroys it, hidden, so that
    // without its embedder it never shows as a window of its own.
    kit().connect (plug, "delete-event", G_CALLBACK (+[] (GtkWidget* w, GdkEvent*, gpointer) -> gboolean
    {
        kit().gtk_widget_hide (w);
        return TRUE;
    }), nullptr);

    // Whatever else destroys the plug or the view before close() (X destroying the plug's
    // window, say), the browser forgets it, so that close() never touches a freed widget.
    kit().connect (plug, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer p) { static_cast<Browser*> (p)->plug = nullptr; }), this);
    kit().connect (view, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer p) { static_cast<Browser*> (p)->view = nullptr; }), this);
    plugId = (unsigned long) kit().gtk_plug_get_id (reinterpret_cast<GtkPlug*> (plug));

    // The display reads the plug's embedding properties through its own X connection next.
    kit().gdk_display_sync (kit().gdk_display_get_default());
}

void Browser::close()
{
    if (closed)
        return;

    closed = true;
    kit().disconnectAll (content, this);

    for (auto& r : waiting)
    {
        finish (r.request, {});
    }

    waiting.clear();

    // A page whose script never returns keeps its web process busy: that process would not
    // notice the closed connection and would outlive its display until WebKit's own watchdog
    // ends it seconds later. Closing the display ends the page's process at once.
    if (view != nullptr)
    {
        kit().webkit_web_view_terminate_web_process (view);
        kit().disconnectAll (view, this);
    }

    // A plug that something destroyed already is not destroyed again.
    if (plug != nullptr)
    {
        kit().disconnectAll (plug, this);
        kit().gtk_widget_destroy (plug);
    }

    kit().g_object_unref (content);
    kit().g_object_unref (context);
    plug = nullptr;
    view = nullptr;
}

void Browser::pumpRequests()
{
    while (! closed && requestsInFlight < maxRequestsInFlight && ! waiting.empty())
    {
        auto r = std::make_shared<Request> (std::move (waiting.front()));
        waiting.pop_front();
        ++requestsInFlight;

        postToMessageThread ([self = shared_from_this(), r]
        {
            WebViewData::Resource resource;

            if (auto* owner = self->link->owner)
                resource = owner->fetch (*r);

            GtkThread::get()->post ([self, r, resource]
            {
                --self->requestsInFlight;
                self->finish (r->request, resource);
                self->pumpRequests();
            });
        });
    }
}

void Browser::finish (WebKitURISchemeRequest* request, const WebViewData::Resource& r)
{
    if (r.found && ! closed)
    {
        auto* bytes = kit().g_bytes_new (r.data.getData(), r.data.getSize());
        auto* stream = kit().g_memory_input_stream_new_from_bytes (bytes);
        auto* response = kit().webkit_uri_scheme_response_new (stream, (gint64) r.data.getSize());
        kit().webkit_uri_scheme_response_set_content_type (response, r.mimeType.isNotEmpty() ? r.mimeType.toRawUTF8() : "application/octet-stream");

        // The response owns the headers from here on.
        auto* headers = kit().soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
        kit().soup_message_headers_append (headers, "Content-Security-Policy", contentSecurityPolicy);
        kit().webkit_uri_scheme_response_set_http_headers (response, headers);

        kit().webkit_uri_scheme_request_finish_with_response (request, response);
        kit().g_object_unref (response);
        kit().g_object_unref (stream);
        kit().g_bytes_unref (bytes);
    }
    else
    {
        GError* e = kit().g_error_new_literal (kit().g_io_error_quark(), G_IO_ERROR_NOT_FOUND, "not found");
        kit().webkit_uri_scheme_request_finish_error (request, e);
        kit().g_error_free (e);
    }

    kit().g_object_unref (request);
}

void Browser::receive (const char* text, size_t length)
{
    // The id is read here, so that a refused call still settles its promise.
    int64_t id = 0;

    if (const char* p = strstr (text, "\"id\":"))
        id = (int64_t) std::strtoll (p + 5, nullptr, 10);

    if (length > maxMessageBytes)
    {
        settle (id, false, quoted ("the call's arguments are larger than " + juce::String ((int) maxMessageBytes) + " bytes"));
        return;
    }

    if (callsQueued >= maxQueuedCalls)
    {
        settle (id, false, quoted ("too many calls are waiting"));
        return;
    }

    juce::String message;

    if (utf8::toText (text, length, message).failed())
    {
        settle (id, false, quoted ("the call's arguments are not UTF-8 text"));
        return;
    }

    ++callsQueued;

    postToMessageThread ([self = shared_from_this(), message, id]
    {
        juce::String json;
        bool ok = false;

        if (auto* owner = self->link->owner)
            ok = owner->answer (message, json);


        GtkThread::get()->post ([self, id, ok, json]
        {
            --self->callsQueued;
            self->settle (id, ok, json);
        });
    });
}

void Browser::settle (int64_t id, bool ok, const juce::String& json)
{
    run ("window.__quor.settle(" + juce::String (id) + ", " + (ok ? "true" : "false") + ", " + json + ");");
}

void Browser::run (const juce::String& code)
{
    if (closed)
        return;

    kit().webkit_web_view_evaluate_javascript (view, code.toRawUTF8(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Browser::setScripts (const juce::StringArray& scripts)
{
    if (closed)
        return;

    kit().webkit_user_content_manager_remove_all_scripts (content);

    for (const auto& s : scripts)
    {
        auto* script = kit().webkit_user_script_new (s.toRawUTF8(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        kit().webkit_user_content_manager_add_script (content, script);
        kit().webkit_user_script_unref (script);
    }
}

} // namespace

bool isBuiltIn() { return true; }

juce::String getLibraryName()
{
    const auto* library = WebKitLibrary::getLoaded();
    // The name may come from an environment variable: bytes from outside, shown whatever they hold.
    return library != nullptr ? quor::utf8::toTextReplacingInvalid (library->libraryName.data(), library->libraryName.size()) : juce::String();
}

juce::StringArray getLibraryNamesTried()
{
    juce::StringArray names;

    for (const auto& n : WebKitLibrary::candidateNames())
        names.add (quor::utf8::toTextReplacingInvalid (n.data(), n.size()));

    return names;
}

juce::String getLoadFailure()
{
    // The loader's messages name files: bytes from outside, shown whatever they hold.
    const auto failure = WebKitLibrary::getLoadFailure();
    return quor::utf8::toTextReplacingInvalid (failure.data(), failure.size());
}

bool isAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && GtkThread::get() != nullptr;
}

std::unique_ptr<WebViewBackend> create (WebViewData::Ptr data)
{
    if (data == nullptr || ! isAvailable())
        return {};

    // Before the browser's first post to the message thread.
    MessageManagerGate::open();

    auto browser = std::make_shared<Browser>();
    browser->link = std::make_shared<Link>();
    const bool debug = data->isDebugEnabled();

    if (! GtkThread::get()->callAndWait ([browser, debug] { browser->open (debug); }, 20000) || browser->plugId == 0)
    {
        GtkThread::get()->post ([browser] { if (browser->context != nullptr) browser->close(); });
        return {};
    }

    return std::make_unique<Backend> (std::move (data), std::move (browser));
}

} // namespace webkit_browser
} // namespace quor

#else

namespace quor::webkit_browser
{
bool isBuiltIn() { return false; }
bool isAvailable() { return false; }
juce::String getLibraryName() { return {}; }
juce::StringArray getLibraryNamesTried() { return {}; }
juce::String getLoadFailure() { return {}; }
std::unique_ptr<WebViewBackend> create (WebViewData::Ptr) { return {}; }
} // namespace quor::webkit_browser

#endif
