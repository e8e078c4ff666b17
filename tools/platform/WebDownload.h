#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace quor
{

/** One GET of a web address for the tools' own downloads (documentation pictures, cache
    files, hash files). */
struct WebRequest
{
    juce::URL url;
    juce::int64 maxBytes = (juce::int64) 16 * 1024 * 1024; ///< a longer body fails (tooLarge)
    int timeoutMs = 20000;                  ///< the whole transfer, connection included
    const std::atomic<bool>* abort = nullptr; ///< set from any thread: the transfer ends within about 100 ms

    /** Bytes received so far and the announced length (-1 when unknown), on the transfer's thread. */
    std::function<void (juce::int64 received, juce::int64 total)> progress;
};

/** How a download ended. */
struct WebReply
{
    int status = 0;           ///< the HTTP status of the final response; 0 when none arrived
    bool completed = false;   ///< the whole body arrived
    bool aborted = false;
    bool tooLarge = false;
    juce::String error;       ///< the transfer's own text when it failed

    /** A complete 2xx response within the byte cap. */
    bool succeeded() const noexcept { return completed && ! aborted && ! tooLarge && status >= 200 && status < 300; }

    /** A short text for logs and status lines. */
    juce::String describe() const;
};

/** The download entry point of the lower areas. The tools have no HTTP client of their own:
    the engine's one transfer layer (libcurl, in scripting) is registered here at start-up
    (quor::registerWebDownloadTransfer, called from the product's start-up and by tests);
    without it every download fails with "No web transfer is available".

    Downloaded bytes are only ever stored or decoded, never run. toFile writes into a hidden
    sibling of the target that replaces it only after a complete 2xx reply, so a failed,
    aborted or oversized download never leaves a file that later loads.

    Thread contract: setTransfer runs at start-up (or in a test's set-up); the transfer is
    copied under a lock for each call, so downloads may run on any thread but the audio thread.
*/
class WebDownload
{
public:
    /** Receives a piece of the final response's body; false ends the transfer. */
    using Sink = std::function<bool (const void* data, size_t numBytes)>;

    /** Performs the request and hands the body of the final (non-redirect) response to the
        sink; it honours the request's time-out and abort flag. */
    using Transfer = std::function<WebReply (const WebRequest& request, const Sink& receiveBody)>;

    static void setTransfer (Transfer newTransfer);
    static bool hasTransfer();

    /** The registered transfer, with the byte cap and the abort flag enforced on the body. */
    static WebReply perform (const WebRequest& request, const Sink& receiveBody);

    /** Downloads into the target through a hidden sibling file renamed on success; the old
        target stays on any failure (the reply then says why, error holds the file's fault). */
    static WebReply toFile (const WebRequest& request, const juce::File& target);

    /** Downloads the body into memory (up to the request's cap). */
    static WebReply toMemory (const WebRequest& request, juce::MemoryBlock& body);
};

} // namespace quor
