/*
 * Carries a download request over to the HTTP layer and copies the outcome into a reply.
 * transfer() refuses an address that has no web origin, then runs the request with a SinkReceiver,
 * which passes body bytes to the caller's sink and reports progress. The receiver holds references
 * to the request and the sink, so both must outlive it.
 */
#include "scripting/api_objects/WebDownloadTransfer.h"

#include "scripting/api_objects/HttpTransfer.h"
#include "tools/platform/WebDownload.h"

namespace quor
{

namespace
{
/** Hands the body of the final response to the sink; a redirect's body is read (bounded) so
    that it can be followed, a response that is neither 2xx nor a redirect ends at its headers. */
class SinkReceiver : public HttpBodyReceiver
{
public:
    SinkReceiver (const WebRequest& r, const WebDownload::Sink& s) : request (r), sink (s) {}

    bool responseStarted (int status, const juce::StringPairArray&, juce::int64 contentLength) override
    {
        // The state is set anew for each response, so a redirect's byte count never carries over
        // to the next one.
        redirect = HttpTransfer::isRedirect (status);
        total = contentLength;
        redirectBytes = 0;
        return redirect || (status >= 200 && status < 300);
    }

    bool receive (const void* data, size_t numBytes) override
    {
        // Exactly 65536 bytes still pass; the chunk that takes the sum beyond that gives false.
        if (redirect)
            return (redirectBytes += numBytes) <= 65536;

        if (! sink (data, numBytes))
            return false;

        received += (juce::int64) numBytes;

        if (request.progress)
            request.progress (received, total);

        return true;
    }

private:
    const WebRequest& request;
    const WebDownload::Sink& sink;
    bool redirect = false;
    size_t redirectBytes = 0;
    juce::int64 received = 0, total = -1;
};

WebReply transfer (const WebRequest& request, const WebDownload::Sink& sink)
{
    WebReply reply;
    const auto address = request.url.toString (true);
    if (! HttpOrigin::of (address).has_value())
    {
        reply.error = HttpTransfer::getUnavailableError();

        if (reply.error.isEmpty())
            reply.error = "Not a web address: " + address;

        return reply;
    }

    HttpRequest r;
    r.url = request.url;
    // A time-out of 0 or less becomes 1 ms. With 30000 the connect and stall limits are 10000,
    // with 4000 both are 4000.
    r.totalTimeoutMs = juce::jmax (1, request.timeoutMs);
    r.connectTimeoutMs = juce::jmin (r.totalTimeoutMs, 10000);
    r.stallTimeoutMs = juce::jmin (r.totalTimeoutMs, 10000);
    r.abortFlag = request.abort;

    SinkReceiver receiver (request, sink);
    HttpTransfer http;
    const auto result = http.performFollowingRedirects (r, receiver);

    reply.status = result.status;
    reply.completed = result.completed;
    reply.aborted = result.cancelled;
    reply.error = result.error;
    return reply;
}
} // namespace

void registerWebDownloadTransfer()
{
    WebDownload::setTransfer (transfer);
}

} // namespace quor
