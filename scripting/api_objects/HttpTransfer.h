#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quor
{

/** Where a request may go: the scheme, host and port of a URL, as libcurl itself reads them
    (so what is checked is what is connected to). Only "http" and "https" URLs have one. */
struct HttpOrigin
{
    juce::String scheme, host;
    int port = 0;

    bool operator== (const HttpOrigin& other) const noexcept
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }

    bool operator!= (const HttpOrigin& other) const noexcept { return ! operator== (other); }

    /** The origin of an absolute http or https address; nothing for other schemes, for
        texts libcurl cannot read as a URL and for URLs without a host. */
    static std::optional<HttpOrigin> of (const juce::String& address);

    /** The absolute address a Location header names, read relative to the address that
        answered with it; empty when it cannot be resolved. */
    static juce::String resolve (const juce::String& baseAddress, const juce::String& location);
};

/** One HTTP request: the URL (its address, its parameters and its body as juce::URL holds
    them), the method and the extra header lines. A GET sends the parameters as the query,
    a POST as a form-encoded body (as juce::URL's own streams do); a body set with
    juce::URL::withPOSTData follows them. */
struct HttpRequest
{
    juce::URL url;
    bool isPost = false;
    juce::StringArray headerLines;

    /** Names of header lines that carry secrets besides Authorization, Cookie and
        Proxy-Authorization (an API key's line, say): a redirect that leaves the request's
        origin drops all of them, as libcurl drops its own credentials on a host change. */
    juce::StringArray secretHeaderNames;

    int connectTimeoutMs = 10000;
    int stallTimeoutMs = 10000; ///< a transfer that receives nothing for this long fails
    int totalTimeoutMs = 0;     ///< 0: no limit on the whole transfer

    /** Set from any thread, it ends the transfer as cancel() does (within about 100 ms); not owned. */
    const std::atomic<bool>* abortFlag = nullptr;
};

/** What receives the responses of a transfer. Every response (a redirect's too) starts with
    responseStarted, then its body arrives in pieces. */
class HttpBodyReceiver
{
public:
    virtual ~HttpBodyReceiver() = default;

    /** The status line and headers are complete. False ends the transfer here (a probe that
        only wants the status); the result then says stoppedByReceiver. */
    virtual bool responseStarted (int status, const juce::StringPairArray& headers, juce::int64 contentLength) = 0;

    /** A piece of the body; false ends the transfer (stoppedByReceiver). */
    virtual bool receive (const void* data, size_t numBytes) = 0;
};

/** The outcome of a transfer. status is 0 when no response arrived. */
struct HttpResult
{
    int status = 0;
    juce::StringPairArray headers;
    juce::int64 contentLength = -1;
    bool cancelled = false;
    bool stoppedByReceiver = false;
    bool completed = false; ///< the whole response arrived (no error, no stop)
    juce::String error;     ///< libcurl's text when the transfer failed

    bool connected() const noexcept { return status > 0; }
};

/** Performs HTTP requests over libcurl, one at a time, on the calling thread, and lets
    another thread end the request in flight at once.

    Only http and https are spoken; libcurl follows no redirects (performWithinOrigin does,
    on one origin only). Response headers are limited to maxHeaderBytes per response and the
    body to the request's maxBodyBytes; a connection attempt to the request's connection
    time-out, a stalled transfer to its stall time-out; the receiver bounds the body. Proxies
    named in the environment are not used (the engine talks only to the hosts scripts name),
    and no content encoding is asked for (nothing is decompressed). HTTPS peers are checked
    against the system's certificate authorities, or those of the file CURL_CA_BUNDLE names,
    as the curl program does.

    Threads: perform on one thread at a time; cancel from any thread. A cancel is sticky: it
    ends the request in flight within milliseconds (libcurl's wait is woken) and makes every
    later perform return at once, cancelled, until reset().
*/
class HttpTransfer
{
public:
    static constexpr int maxHeaderBytes = 65536;
    static constexpr int maxRedirects = 5;

    HttpTransfer();
    ~HttpTransfer();

    HttpResult perform (const HttpRequest& request, HttpBodyReceiver& receiver);

    /** Follows redirects (301, 302, 303, 307, 308 with a Location) up to maxRedirects, each
        only when it stays on the origin; a redirect elsewhere, or one more than allowed,
        ends with that 3xx response. 303 and a redirected POST of 301/302 continue as GET
        without body, as browsers do. numFollowed (optional) receives how many were followed. */
    HttpResult performWithinOrigin (HttpRequest request, const HttpOrigin& origin, HttpBodyReceiver& receiver,
                                    int* numFollowed = nullptr);

    /** Follows redirects for downloads: an https address on any host, a plain http address
        only from http on the same host and port (never a downgrade), no other scheme (file://
        is never followed), at most maxRedirects. A redirect that is not followed ends with its
        3xx response and says why in error; the caller checks the final status.

        Every way of following drops the credential header lines (see HttpRequest's
        secretHeaderNames) once a redirect leads to another scheme, host or port, and they
        stay dropped for the hops after it. */
    HttpResult performFollowingRedirects (HttpRequest request, HttpBodyReceiver& receiver, int* numFollowed = nullptr);

    /** Whether a download's redirect from one address to the next is followed (see above). */
    static bool mayFollowRedirect (const juce::String& from, const juce::String& to);

    static bool isRedirect (int status) noexcept;

    /** True once this process initialised libcurl: the first request (or the first address
        read through it) does that, making a transfer does not. */
    static bool isLibraryInitialised() noexcept;

    /** Empty where HTTP works; where libcurl cannot be loaded (it is opened on first use, never
        linked), the error every request fails with: "HTTP is not available: libcurl could not
        be loaded (why)". Every address check fails there too, so a caller that checks an
        address first reports this instead of a bad address. */
    static juce::String getUnavailableError();

    /** The text of bytes a peer sent: well-formed UTF-8 as it is, otherwise with U+FFFD for
        every byte that is not part of a well-formed sequence (and for zero bytes);
        hadInvalidBytes (optional) says which. */
    static juce::String toText (const void* data, size_t numBytes, bool* hadInvalidBytes = nullptr);

    void cancel();
    void reset() noexcept { cancelRequested.store (false); }
    bool isCancelled() const noexcept { return cancelRequested.load(); }

    /** The address and the body libcurl is given for the request (the body only for POST or
        a URL with a body). */
    static juce::String getAddress (const HttpRequest& request);
    static juce::MemoryBlock getBody (const HttpRequest& request);

private:
    HttpResult performFollowing (HttpRequest request, HttpBodyReceiver& receiver, int* numFollowed,
                                 const std::function<bool (const juce::String& from, const juce::String& to)>& mayFollow);

    std::atomic<bool> cancelRequested { false };

    // The multi handle of the request in flight, for cancel's wake-up: set and cleared by
    // perform, read by cancel, both under the mutex.
    std::mutex activeLock;
    void* activeMulti = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HttpTransfer)
};

/** Collects a response body in memory up to a limit (responses of calls). The storage
    grows geometrically: a body arrives in pieces of 16 KB, and growing by each piece would
    copy a 16 MB body a thousand times. */
class HttpMemoryReceiver : public HttpBodyReceiver
{
public:
    explicit HttpMemoryReceiver (size_t maxBytesToKeep) : maxBytes (maxBytesToKeep) {}

    bool responseStarted (int, const juce::StringPairArray&, juce::int64 contentLength) override;
    bool receive (const void* data, size_t numBytes) override;

    /** The body of the last response. */
    juce::MemoryBlock getBody() const { return juce::MemoryBlock (bytes.data(), bytes.size()); }

    bool tooLarge = false;

private:
    std::vector<char> bytes;
    size_t maxBytes;
};

/** Learns a response's status and length without its body: the body of a redirect is read
    (up to 64 KB) so that it can be followed, any other response ends the transfer at its
    headers. */
class HttpStatusReceiver : public HttpBodyReceiver
{
public:
    bool responseStarted (int status, const juce::StringPairArray&, juce::int64) override;
    bool receive (const void* data, size_t numBytes) override;

private:
    size_t redirectBodyBytes = 0;
};

} // namespace quor
