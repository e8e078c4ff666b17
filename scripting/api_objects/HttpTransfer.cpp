/*
 * Sends HTTP requests through a libcurl that is loaded on first use, and hands the answer to a
 * receiver while it arrives. perform makes one exchange: it builds address, body and header list,
 * drives a multi handle on the caller's thread, and lets TransferState's callbacks fill the
 * HttpResult. performFollowing repeats it for redirects, asking a rule from its caller before it
 * contacts the next address. Another thread can end a running exchange through cancelRequested and
 * activeMulti, which activeLock ties together. Addresses are compared as HttpOrigin values, which
 * libcurl's own URL parser produces.
 */
#include "scripting/api_objects/HttpTransfer.h"

#include "scripting/api_objects/CurlLibrary.h"
#include "tools/text/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quor
{

namespace
{
/** The loaded library: called only where a handle of it exists or load() has succeeded. */
const CurlLibrary& curl()
{
    // Dereferences without a check, so code that may run first has to test load() for null, as
    // HttpOrigin::of and perform do.
    return *CurlLibrary::load();
}

// Owns a libcurl URL object for one scope. Constructing it already calls into the library, so
// load() must have succeeded before.
struct UrlHandle
{
    UrlHandle() : handle (curl().url()) {}
    ~UrlHandle() { curl().url_cleanup (handle); }

    // A handle that could not be allocated reports failure here. Setting a second text on a handle
    // that already holds an address resolves it against that address, which HttpOrigin::resolve
    // relies on. With flags 0, libcurl refuses a text without a scheme on an empty handle.
    bool set (const juce::String& text) { return handle != nullptr && curl().url_set (handle, CURLUPART_URL, text.toRawUTF8(), 0) == CURLUE_OK; }

    // A part that is absent or cannot be read gives an empty string, so callers test for emptiness
    // instead of an error code.
    juce::String get (CURLUPart part, unsigned int flags = 0) const
    {
        char* text = nullptr;

        if (curl().url_get (handle, part, &text, flags) != CURLUE_OK || text == nullptr)
            return {};

        // The text belongs to libcurl: it is copied first and then released with libcurl's own
        // free.
        const auto result = HttpTransfer::toText (text, std::strlen (text));
        curl().free (text);
        return result;
    }

    CURLU* handle;
};

/** The state libcurl's callbacks share during one perform. */
struct TransferState
{
    HttpBodyReceiver& receiver;
    CURL* easy = nullptr;
    HttpResult& result;
    // Counts the current response only; a new status line restarts it.
    size_t headerBytes = 0;
    // True only once the blank line of a final response has been seen. perform reports status 0
    // without it.
    bool headersDelivered = false;
    bool headersTooLarge = false;

    // Called by libcurl for one header line at a time, the status line and the closing blank line
    // included. Returning anything but the number of bytes given makes libcurl end the transfer,
    // so return 0 is the way to stop.
    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<TransferState*> (user);
        const auto numBytes = size * count;
        s.headerBytes += numBytes;

        // Checked before the line is converted or stored, so text beyond the limit is never kept.
        if (s.headerBytes > (size_t) HttpTransfer::maxHeaderBytes)
        {
            s.headersTooLarge = true;
            return 0;
        }

        // Trimming removes the line ending, which turns the closing line into an empty string.
        const auto line = HttpTransfer::toText (data, numBytes).trimEnd();

        if (line.startsWithIgnoreCase ("HTTP/"))
        {
            // A new response begins (after a 100 Continue, for example).
            s.result.headers.clear();
            s.headerBytes = numBytes;
            s.headersDelivered = false;
            return numBytes;
        }

        if (line.isNotEmpty())
        {
            // Splits at the first colon, so "Location: /a:b" gives the value "/a:b". Lines without
            // a name before a colon are skipped, and a repeated name keeps its last value.
            const auto colon = line.indexOfChar (':');

            if (colon > 0)
                s.result.headers.set (line.substring (0, colon).trim(), line.substring (colon + 1).trim());

            return numBytes;
        }

        // The blank line: this response's headers are complete.
        long status = 0;
        curl().easy_getinfo (s.easy, CURLINFO_RESPONSE_CODE, &status);

        // headersDelivered stays false here, so a connection that ends after a 100 counts as no
        // response.
        if (status >= 100 && status < 200)
            return numBytes; // informational: the real response follows

        // Stays negative when the server announces no length; receivers must expect that.
        curl_off_t length = -1;
        curl().easy_getinfo (s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        s.result.status = (int) status;
        s.result.contentLength = (juce::int64) length;
        s.headersDelivered = true;

        // The receiver can refuse before any body byte arrives. stoppedByReceiver records that the
        // write error libcurl then reports was intended, so perform does not turn it into an error
        // text.
        if (! s.receiver.responseStarted ((int) status, s.result.headers, (juce::int64) length))
        {
            s.result.stoppedByReceiver = true;
            return 0;
        }

        return numBytes;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<TransferState*> (user);
        const auto numBytes = size * count;

        // The receiver gets the pieces as they arrive, so nothing here limits or stores the body;
        // that is the receiver's task.
        if (! s.receiver.receive (data, numBytes))
        {
            s.result.stoppedByReceiver = true;
            return 0;
        }

        return numBytes;
    }
};

struct EasyDeleter { void operator() (CURL* c) const { curl().easy_cleanup (c); } };
struct MultiDeleter { void operator() (CURLM* m) const { curl().multi_cleanup (m); } };
struct ListDeleter { void operator() (curl_slist* l) const { curl().slist_free_all (l); } };
} // namespace

//==============================================================================
std::optional<HttpOrigin> HttpOrigin::of (const juce::String& address)
{
    // An unusable library looks the same as an invalid address here. performWithinOrigin tells the
    // two apart with getUnavailableError.
    if (address.isEmpty() || CurlLibrary::load() == nullptr)
        return std::nullopt;

    UrlHandle u;

    if (! u.set (address))
        return std::nullopt;

    HttpOrigin o;
    // Scheme and host are lowercased so that spelling does not matter: "HTTP" on host "A" without
    // a port and "http" on host "a" with port 80 both yield http, a, 80.
    o.scheme = u.get (CURLUPART_SCHEME).toLowerCase();
    o.host = u.get (CURLUPART_HOST).toLowerCase();
    // The flag supplies the scheme's port when the address names none, 80 for http and 443 for
    // https. Without it the text would be empty, the number 0, and the address refused below.
    o.port = u.get (CURLUPART_PORT, CURLU_DEFAULT_PORT).getIntValue();

    if ((o.scheme != "http" && o.scheme != "https") || o.host.isEmpty() || o.port <= 0)
        return std::nullopt;

    return o;
}

juce::String HttpOrigin::resolve (const juce::String& baseAddress, const juce::String& location)
{
    if (location.isEmpty() || CurlLibrary::load() == nullptr)
        return {};

    UrlHandle u;

    // The order matters: the base goes in first, then the location is applied to it. From a base
    // path /a/b, "c" becomes /a/c and "/c" becomes /c, while a complete address replaces the base.
    if ( ! u.set (baseAddress) || ! u.set (location))
        return {};

    return u.get (CURLUPART_URL);
}

//==============================================================================
bool HttpMemoryReceiver::responseStarted (int, const juce::StringPairArray&, juce::int64 contentLength)
{
    // One receiver can see several responses when redirects are followed, so only the last one's
    // body is kept.
    bytes.clear();
    // The limit is cast to a signed type so that an unknown length of -1 compares as smaller and
    // passes; receive then enforces the limit.
    tooLarge = contentLength > (juce::int64) maxBytes;
    return ! tooLarge;
}

bool HttpMemoryReceiver::receive (const void* data, size_t numBytes)
{
    // A piece that would pass the limit is refused whole. With a limit of 10 and 8 bytes held, 2
    // more are taken, but 3 more end the transfer and leave the 8.
    if (bytes.size() + numBytes > maxBytes)
    {
        tooLarge = true;
        return false;
    }

    auto* first = static_cast<const char*> (data);
    bytes.insert (bytes.end(), first, first + numBytes); // std::vector grows geometrically
    return true;
}

bool HttpStatusReceiver::responseStarted (int status, const juce::StringPairArray&, juce::int64)
{
    redirectBodyBytes = 0;
    // Any final answer other than a redirect ends at its headers, with the status already stored
    // in the result. Redirects must run to their end, because performFollowing goes on only from a
    // completed result.
    return HttpTransfer::isRedirect (status);
}

bool HttpStatusReceiver::receive (const void*, size_t numBytes)
{
    redirectBodyBytes += numBytes;
    // A redirect's body is counted and thrown away. Exactly 65536 bytes still pass; one more stops
    // the transfer, and the redirect is then not followed.
    return redirectBodyBytes <= 65536;
}

//==============================================================================
juce::String HttpTransfer::toText (const void* data, size_t numBytes, bool* hadInvalidBytes)
{
    juce::String text;

    if (hadInvalidBytes != nullptr)
        *hadInvalidBytes = false;

    // Text that decodes as a whole returns here; the repair below runs only when this fails.
    if (utf8::toText (data, numBytes, text).wasOk())
        return text;

    if (hadInvalidBytes != nullptr)
        *hadInvalidBytes = true;

    // JUCE's string class must never see malformed UTF-8: each byte that is not part of a
    // well-formed sequence (and each zero byte) becomes U+FFFD.
    juce::MemoryOutputStream out;
    auto* bytes = static_cast<const char*> (data);
    size_t pos = 0;

    while (pos < numBytes)
    {
        const auto d = utf8::decode (bytes + pos, numBytes - pos);

        // Moving on by a single byte lets decoding pick up again at the next good sequence: the
        // bytes 41 FF 42 become "A", U+FFFD, "B".
        if (d.numBytes == 0 || d.codePoint == 0)
        {
            out << juce::String::charToString ((juce::juce_wchar) 0xfffd);
            ++pos;
            continue;
        }

        out.write (bytes + pos, (size_t) d.numBytes);
        pos += (size_t) d.numBytes;
    }

    return out.toUTF8();
}

bool HttpTransfer::isRedirect (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl (and the TLS library under it) is initialised by the first request, not here: a
// transfer is made with every instance's server thread, and most instances never send a
// request, so they neither run the TLS library's set-up nor keep its pages and tables.
HttpTransfer::HttpTransfer() = default;

bool HttpTransfer::isLibraryInitialised() noexcept
{
    return CurlLibrary::isLoaded();
}

juce::String HttpTransfer::getUnavailableError()
{
    // This may load the library for the first time. An empty result means that it is usable.
    if (CurlLibrary::load() != nullptr)
        return {};

    // The loader's messages name files: bytes from outside, shown whatever they hold.
    const auto failure = CurlLibrary::getLoadFailure();
    return juce::String (CurlLibrary::unavailableError) + " (" + utf8::toTextReplacingInvalid (failure.data(), failure.size()) + ")";
}

HttpTransfer::~HttpTransfer() = default;

juce::String HttpTransfer::getAddress (const HttpRequest& request)
{
    // A GET carries its parameters in the address. For a POST they are left out, because getBody
    // writes them into the body.
    return request.url.toString (! request.isPost);
}

juce::MemoryBlock HttpTransfer::getBody (const HttpRequest& request)
{
    juce::MemoryOutputStream out;

    if (request.isPost)
    {
        // The form encoding juce::URL uses for the parameters of its own POST streams.
        const auto& names = request.url.getParameterNames();
        const auto& values = request.url.getParameterValues();

        for (int i = 0; i < names.size(); ++i)
        {
            if (i > 0)
                out << '&';

            out << juce::URL::addEscapeChars (names[i], true);

            // An empty value is written without an equals sign: a = 1 and an empty b give "a=1&b".
            if (values[i].isNotEmpty())
                out << '=' << juce::URL::addEscapeChars (values[i], true);
        }
    }

    // Raw post data is added for a GET too, which is how a GET comes to have a body.
    out << request.url.getPostDataAsMemoryBlock();
    return out.getMemoryBlock();
}

void HttpTransfer::cancel()
{
    // perform clears activeMulti under this lock before its multi handle is destroyed, so the
    // wake-up cannot reach a dead handle. If perform has not published the handle yet, the flag is
    // already set when its loop first checks it.
    const std::lock_guard<std::mutex> sl (activeLock);
    cancelRequested.store (true);

    if (activeMulti != nullptr)
        curl().multi_wakeup (static_cast<CURLM*> (activeMulti));
}

namespace
{
/** The request's header lines, and a form content type for a post that names none. False
    when libcurl could not take a line. */
bool makeHeaderList (const HttpRequest& request, std::unique_ptr<curl_slist, ListDeleter>& headers)
{
    bool hasContentType = false;

    for (const auto& line : request.headerLines)
    {
        if (line.trim().isEmpty())
            continue;

        hasContentType = hasContentType || line.trimStart().startsWithIgnoreCase ("content-type:");
        auto* appended = curl().slist_append (headers.get(), line.toRawUTF8());

        if (appended == nullptr)
            return false;

        // The append returns the head of the list, which is the same pointer once the list has an
        // entry. Ownership is released first because reset would otherwise free the list that it
        // is about to hold. After a failed append the old list is still owned and gets freed.
        headers.release();
        headers.reset (appended);
    }

    if (request.isPost && ! hasContentType)
    {
        if (auto* appended = curl().slist_append (headers.get(), "Content-Type: application/x-www-form-urlencoded"))
        {
            headers.release();
            headers.reset (appended);
        }
    }

    return true;
}

/** Everything the transfer needs told: the address, http and https only (redirects are
    followed by the caller, never by libcurl), no proxy from the environment, the time-outs,
    the callbacks, the headers and the body. */
void setTransferOptions (CURL* e, const HttpRequest& request, const juce::String& address, const juce::MemoryBlock& body,
                         TransferState& state, curl_slist* headers)
{
    curl().easy_setopt (e, CURLOPT_URL, address.toRawUTF8());
    curl().easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A 3xx answer thus completes like any other, and performFollowing can check the target and
    // drop credentials before anything is sent there.
    curl().easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt (e, CURLOPT_PROXY, ""); // never a proxy from the environment

    // The certificate authorities the curl program would trust instead of the system's.
    if (const auto* authorities = std::getenv ("CURL_CA_BUNDLE"); authorities != nullptr && *authorities != 0)
        curl().easy_setopt (e, CURLOPT_CAINFO, authorities);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process and
    // its other threads.
    curl().easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    // At least 1, because libcurl reads 0 as its own, much longer default.
    curl().easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, request.connectTimeoutMs));
    curl().easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds here, so the value is rounded up: 1500 ms becomes 2 and 10000
    // ms becomes 10. The minimum of 1 matters because 0 would turn the stall check off.
    curl().easy_setopt (e, CURLOPT_LOW_SPEED_TIME, (long) juce::jmax (1, (request.stallTimeoutMs + 999) / 1000));

    if (request.totalTimeoutMs > 0)
        curl().easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) request.totalTimeoutMs);

    curl().easy_setopt (e, CURLOPT_HEADERFUNCTION, &TransferState::onHeader);
    curl().easy_setopt (e, CURLOPT_HEADERDATA, &state);
    curl().easy_setopt (e, CURLOPT_WRITEFUNCTION, &TransferState::onBody);
    curl().easy_setopt (e, CURLOPT_WRITEDATA, &state);

    // libcurl keeps this pointer and does not copy the list, so the caller must hold the list
    // until the transfer is over.
    if (headers != nullptr)
        curl().easy_setopt (e, CURLOPT_HTTPHEADER, headers);

    if (request.isPost || body.getSize() > 0)
    {
        curl().easy_setopt (e, CURLOPT_POST, 1L);
        // The size has to be set before the body: CURLOPT_COPYPOSTFIELDS copies that many bytes,
        // and would otherwise stop at the first zero byte. An empty body passes "" because a null
        // pointer would make libcurl ask a read callback for data.
        curl().easy_setopt (e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
        curl().easy_setopt (e, CURLOPT_COPYPOSTFIELDS, body.getSize() > 0 ? static_cast<const char*> (body.getData()) : "");

        // The POST options are what attach a body; this puts the method name back to GET.
        if (! request.isPost)
            curl().easy_setopt (e, CURLOPT_CUSTOMREQUEST, "GET");
    }
}
} // namespace

// Makes one exchange and blocks until it ends. A redirect status counts as completed here, and
// following it is left to performFollowing.
HttpResult HttpTransfer::perform (const HttpRequest& request, HttpBodyReceiver& receiver)
{
    HttpResult result;

    // Tested before the library is loaded, so a cancelled transfer does not cause the load.
    if (cancelRequested.load())
    {
        result.cancelled = true;
        return result;
    }

    if (CurlLibrary::load() == nullptr)
    {
        result.error = getUnavailableError();
        return result;
    }

    std::unique_ptr<CURL, EasyDeleter> easy (curl().easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi (curl().multi_init());

    if (easy == nullptr || multi == nullptr)
    {
        result.error = "libcurl could not be initialised";
        return result;
    }

    // The callbacks write into result through this object, so both must stay in place until the
    // easy handle is removed from the multi handle.
    TransferState state { receiver, easy.get(), result };
    const auto address = getAddress (request);
    const auto body = getBody (request);
    auto* e = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;

    if (! makeHeaderList (request, headers))
    {
        result.error = "out of memory";
        return result;
    }

    setTransferOptions (e, request, address, body, state, headers.get());

    curl().multi_add_handle (multi.get(), e);

    {
        const std::lock_guard<std::mutex> sl (activeLock);
        activeMulti = multi.get();
    }

    // Starts at 1 so that the loop is entered and the cancel flags are read before any network
    // work.
    int running = 1;
    CURLcode outcome = CURLE_OK;

    while (running > 0)
    {
        if (cancelRequested.load() || (request.abortFlag != nullptr && request.abortFlag->load()))
        {
            result.cancelled = true;
            break;
        }

        if (curl().multi_perform (multi.get(), &running) != CURLM_OK)
        {
            result.error = "libcurl failed";
            break;
        }

        // cancel() wakes this wait at once, but setting abortFlag does not. With such a flag the
        // wait is therefore at most 100 ms, which bounds how late the flag is noticed.
        if (running > 0)
            curl().multi_poll (multi.get(), nullptr, 0, request.abortFlag != nullptr ? 100 : 500, nullptr);
    }

    {
        const std::lock_guard<std::mutex> sl (activeLock);
        activeMulti = nullptr;
    }

    int numMessages = 0;

    // The transfer's own result comes only through these messages, and they must be read before
    // the handle is removed. After a break there may be none, and outcome stays CURLE_OK, which is
    // why cancelled and error are tested separately below.
    while (auto* message = curl().multi_info_read (multi.get(), &numMessages))
        if (message->msg == CURLMSG_DONE && message->easy_handle == e)
            outcome = message->data.result;

    curl().multi_remove_handle (multi.get(), e);

    if (! state.headersDelivered)
        result.status = 0; // no complete response

    // Comes first because libcurl itself would report only a general write error for the refused
    // header.
    if (state.headersTooLarge)
        result.error = "the response headers are too large";
    else if (outcome != CURLE_OK && ! result.stoppedByReceiver && result.error.isEmpty() && ! result.cancelled)
        result.error = curl().easy_strerror (outcome);

    result.completed = ! result.cancelled && ! result.stoppedByReceiver && outcome == CURLE_OK && result.error.isEmpty()
                       && state.headersDelivered;
    return result;
}

HttpResult HttpTransfer::performWithinOrigin (HttpRequest request, const HttpOrigin& origin, HttpBodyReceiver& receiver,
                                              int* numFollowed)
{
    // Checked before anything is sent, so a request for another origin makes no connection at all.
    const auto here = HttpOrigin::of (getAddress (request));

    if (! here.has_value() || *here != origin)
    {
        HttpResult refused;
        refused.error = getUnavailableError();

        if (refused.error.isEmpty())
            refused.error = "the address is not on the configured host";

        return refused;
    }

    // Every hop is compared with the origin passed in, not with the previous hop.
    return performFollowing (std::move (request), receiver, numFollowed, [&origin] (const juce::String&, const juce::String& next) {
        const auto nextOrigin = HttpOrigin::of (next);
        return nextOrigin.has_value() && *nextOrigin == origin;
    });
}

HttpResult HttpTransfer::performFollowingRedirects (HttpRequest request, HttpBodyReceiver& receiver, int* numFollowed)
{
    return performFollowing (std::move (request), receiver, numFollowed, &mayFollowRedirect);
}

bool HttpTransfer::mayFollowRedirect (const juce::String& from, const juce::String& to)
{
    const auto here = HttpOrigin::of (from);
    const auto next = HttpOrigin::of (to);

    if (! here.has_value() || ! next.has_value())
        return false; // file://, data: and every other scheme are never followed

    // An https target is accepted from any http or https origin, another host included. Of the
    // plain http targets, one on the same host but on port 8080 instead of 80 is refused.
    if (next->scheme == "https")
        return true;

    // Plain http only where it already was, on the same host and port: never a downgrade.
    return here->scheme == "http" && *here == *next;
}

namespace
{
/** Removes the header lines that carry credentials: they were meant for the first origin. */
void dropCredentialHeaders (HttpRequest& request)
{
    static const juce::StringArray credentialNames { "Authorization", "Cookie", "Proxy-Authorization" };

    // Runs backwards so that removing a line does not shift those still to be checked.
    for (int i = request.headerLines.size(); --i >= 0;)
    {
        // libcurl's own forms: "Name: value", "Name;" (sent empty) and "Name:" (not sent).
        const auto& line = request.headerLines[i];
        // "Cookie: a=b" and "Cookie;" both give "Cookie". The comparison below ignores case and
        // also covers the names the request itself marks as secret.
        const auto name = line.initialSectionNotContaining (":;").trim();

        if (credentialNames.contains (name, true) || request.secretHeaderNames.contains (name, true))
            request.headerLines.remove (i);
    }
}
} // namespace

HttpResult HttpTransfer::performFollowing (HttpRequest request, HttpBodyReceiver& receiver, int* numFollowed,
                                           const std::function<bool (const juce::String&, const juce::String&)>& mayFollow)
{
    for (int followed = 0;; ++followed)
    {
        // Set before each exchange, so the count is right on whichever path the loop is left.
        if (numFollowed != nullptr)
            *numFollowed = followed;

        const auto address = getAddress (request);
        auto result = perform (request, receiver);

        if (! result.completed || ! isRedirect (result.status))
            return result;

        // With maxRedirects at 5, up to six exchanges run, and a redirect in the sixth ends here.
        // The result keeps its 3xx status and completed flag next to the error text.
        if (followed >= maxRedirects)
        {
            result.error = "more than " + juce::String (maxRedirects) + " redirects";
            return result;
        }

        // A relative Location is resolved against the address just requested, which is why it was
        // taken before the request is changed below.
        const auto next = HttpOrigin::resolve (address, result.headers.getValue ("Location", {}));

        if (next.isEmpty() || ! mayFollow (address, next))
        {
            // The server chooses this address, so only its first 200 characters go into the
            // message.
            result.error = next.isEmpty() ? "a redirect without a usable address" : "a redirect that is not followed: " + next.substring (0, 200);
            return result;
        }

        // The lines are removed from the request itself, so they stay away even if a later
        // redirect leads back to the first origin.
        if (HttpOrigin::of (address) != HttpOrigin::of (next))
            dropCredentialHeaders (request);

        // A 303 turns any request into a GET, while 301 and 302 do so only for a POST: a POST
        // answered with 302 goes on as a GET, one answered with 307 stays a POST.
        const bool asGet = result.status == 303 || ((result.status == 301 || result.status == 302) && request.isPost);
        juce::URL nextUrl (next);

        if (asGet)
        {
            // nextUrl was built from the Location alone, so the form parameters and the body are
            // dropped here.
            request.isPost = false;
        }
        else
        {
            // 307 and 308 repeat the request: a POST's form parameters and any body go along
            // (a GET's parameters are the query, which the Location replaces).
            if (request.isPost)
            {
                const auto& names = request.url.getParameterNames();
                const auto& values = request.url.getParameterValues();

                for (int i = 0; i < names.size(); ++i)
                    nextUrl = nextUrl.withParameter (names[i], values[i]);
            }

            if (request.url.getPostDataAsMemoryBlock().getSize() > 0)
                nextUrl = nextUrl.withPOSTData (request.url.getPostDataAsMemoryBlock());
        }

        // Only the URL is replaced; the remaining header lines, the time-outs and the abort flag
        // apply to the next exchange too, and its total time starts anew.
        request.url = nextUrl;
    }
}

} // namespace quor
