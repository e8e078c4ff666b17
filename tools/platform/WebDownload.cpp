/*
 * Runs downloads through a transfer function registered at run time and adds the checks that do
 * not depend on it. toFile and toMemory both go through perform, which wraps their sink in one
 * that counts bytes and watches the abort flag, then merges what that sink saw into the reply. The
 * registered function is the state all callers share, kept in one slot behind a mutex.
 */
#include "tools/platform/WebDownload.h"

#include "tools/platform/SiblingFileWriter.h"

#include <mutex>

namespace quor
{

namespace
{
struct TransferSlot
{
    std::mutex lock;
    WebDownload::Transfer transfer;
};

TransferSlot& getSlot()
{
    static TransferSlot slot;
    return slot;
}
} // namespace

juce::String WebReply::describe() const
{
    // The order picks which cause is named: a 200 reply cut off at the cap reads as too large, not
    // as incomplete.
    if (succeeded())
        return "HTTP " + juce::String (status);

    if (aborted)
        return "aborted";

    if (tooLarge)
        return "the reply is too large";

    if (error.isNotEmpty())
        return error;

    if (status == 0)
        return "no reply";

    if (status < 200 || status >= 300)
        return "HTTP " + juce::String (status);

    return "the reply is incomplete";
}

void WebDownload::setTransfer (Transfer newTransfer)
{
    auto& slot = getSlot();
    std::lock_guard<std::mutex> g (slot.lock);
    slot.transfer = std::move (newTransfer);
}

bool WebDownload::hasTransfer()
{
    auto& slot = getSlot();
    std::lock_guard<std::mutex> g (slot.lock);
    return slot.transfer != nullptr;
}

WebReply WebDownload::perform (const WebRequest& request, const Sink& receiveBody)
{
    // The call is made on a copy, outside the lock, so a long download holds up no other, and a
    // new setTransfer leaves a running one alone.
    Transfer transfer;

    {
        auto& slot = getSlot();
        std::lock_guard<std::mutex> g (slot.lock);
        transfer = slot.transfer;
    }

    WebReply reply;

    if (transfer == nullptr)
    {
        reply.error = "No web transfer is available";
        return reply;
    }

    if (request.abort != nullptr && request.abort->load())
    {
        reply.aborted = true;
        return reply;
    }

    juce::int64 received = 0;
    bool tooLarge = false, aborted = false;

    const Sink bounded = [&] (const void* data, size_t numBytes)
    {
        if (request.abort != nullptr && request.abort->load())
        {
            aborted = true;
            return false;
        }

        // A piece that would pass the cap is refused whole: with a cap of 100 and 90 received, a
        // piece of 10 goes through and one of 20 ends the body at 90.
        if (received + (juce::int64) numBytes > request.maxBytes)
        {
            tooLarge = true;
            return false;
        }

        received += (juce::int64) numBytes;
        return receiveBody (data, numBytes);
    };

    reply = transfer (request, bounded);
    reply.tooLarge = reply.tooLarge || tooLarge;
    // The flag is read once more because an abort before the first piece, or between two, is not
    // seen by the sink.
    reply.aborted = reply.aborted || aborted || (request.abort != nullptr && request.abort->load());

    if (reply.tooLarge || reply.aborted)
        reply.completed = false;

    return reply;
}

WebReply WebDownload::toFile (const WebRequest& request, const juce::File& target)
{
    WebReply reply;

    const auto written = SiblingFileWriter::write (target, [&] (juce::OutputStream& out)
    {
        // The writer only learns true or false, so the reply is kept outside. False for a 404
        // keeps its body from replacing the target.
        reply = perform (request, [&out] (const void* data, size_t numBytes) { return out.write (data, numBytes); });
        return reply.succeeded();
    });

    // A target that is refused before any transfer (not a regular file) says so too.
    if (written.failed() && (reply.succeeded() || reply.error.isEmpty()))
    {
        // The file's reason fills in when the reply itself was good or gave no text; a transfer's
        // own error is kept.
        reply.completed = false;
        reply.error = written.getErrorMessage();
    }

    return reply;
}

WebReply WebDownload::toMemory (const WebRequest& request, juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    const auto reply = perform (request, [&out] (const void* data, size_t numBytes) { return out.write (data, numBytes); });
    // The body gets whatever arrived, also after a failure, so the reply has to be looked at
    // first.
    body = out.getMemoryBlock();
    return reply;
}

} // namespace quor
