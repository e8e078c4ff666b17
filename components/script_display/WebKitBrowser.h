#pragma once

#include "components/script_display/WebViewDisplay.h"

#include <memory>

namespace quor
{

/** The web view display's browser on Linux: a WebKitGTK view inside a GTK plug that the display
    embeds as a child window (XEmbed).

    WebKitGTK (4.1, else 4.0) is opened with dlopen when the first browser is wanted, never
    linked (WebKitLibrary.h), so a program that shows no page never loads it.

    GTK runs on one thread of its own for the whole program (started on the first browser), so
    the message thread never waits for a page: every GTK and WebKit call is posted there. The
    page lives in its own WebKit process, so a page that never ends its script stalls only
    itself.

    What the page gets:
    - Its resources from the web view data alone, under the private scheme "quor" (the first
      page is "quor://app/", the data's index file): each request is fetched on the message
      thread; at most maxRequestsInFlight wait there at once per browser, the rest queue here.
      Navigation to any other scheme is refused, and file access from pages is off. Every
      response carries a Content-Security-Policy that lets a page load nothing from another
      host (images, fetch, XMLHttpRequest, scripts, style sheets, CSS url(), WebSockets ...).
    - A global function for each bound name: its arguments travel as one array to the bound
      callable on the message thread and its promise resolves with the result (JSON). A
      message above maxMessageBytes, a call to a name that is not bound and calls beyond
      maxQueuedCalls are refused (the promise rejects) without reaching the message thread.
      A message the door's JSON reader refuses (nested too deeply ...) and a result that
      nests too deeply are refused as well, each with a line to the data's error function.
    - Document scripts (run at the start of every document, one per key, in the order of their
      keys' first use) and scripts evaluated in the current document.

    Message thread: construction, every method, destruction.
*/
namespace webkit_browser
{

/** The most bytes one call of the page may post; larger ones are refused. */
constexpr size_t maxMessageBytes = 2u * 1024u * 1024u;

/** Resource requests of one browser that wait on the message thread at once. */
constexpr int maxRequestsInFlight = 32;

/** Bound calls of one browser that may wait (on the way to the message thread or there). */
constexpr int maxQueuedCalls = 256;

/** True when this build has the browser (WebKitGTK's headers were there when it was built). */
bool isBuiltIn();

/** True when WebKitGTK could be loaded and GTK could open the display (asked once; loads the
    library and starts the GTK thread). */
bool isAvailable();

/** The WebKitGTK library the browsers run on ("libwebkit2gtk-4.1.so.0" or
    "libwebkit2gtk-4.0.so.37"), once isAvailable() has loaded it; else empty. */
juce::String getLibraryName();

/** The WebKitGTK libraries a load tries, in order ("libwebkit2gtk-4.1.so.0", then
    "libwebkit2gtk-4.0.so.37"; the one a test names in QUOR_WEBKIT_LIBRARY instead). */
juce::StringArray getLibraryNamesTried();

/** What was missing when WebKitGTK could not be loaded (the libraries tried, or a function);
    empty when it loaded or was never asked for. */
juce::String getLoadFailure();

/** A browser showing the data, or nullptr when GTK or the browser cannot be had. The
    backend's native host is the component the display shows. */
std::unique_ptr<WebViewBackend> create (WebViewData::Ptr data);

} // namespace webkit_browser
} // namespace quor
