#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <juce_events/juce_events.h>

namespace quor
{

/** Work that other threads ask the message thread to do (a reading only that thread may
    take), with at most one request waiting at a time: a burst of asks posts one message.

    The waiting mark never outlives its message. It clears when the work starts (an ask
    made while the work runs may come after the work read what it needs, so it posts
    again: no change is left unread), when the
    queue refuses the message (no message manager, or one that is shutting down), and when
    the message is destroyed without running (a queue discarded at shutdown); the next ask
    then posts again instead of waiting for a message that will never come.

    Thread contract: request() and isPending() from any thread but the audio thread (posting
    allocates). The work runs where the poster delivers it: on the message thread for
    juce::MessageManager::callAsync. Each message holds its own copy of the work, so the
    request object may go first; whatever the work refers to must outlive its messages.
*/
class MessageThreadRequest
{
public:
    /** Hands a message to a queue; false when the queue refused it. A refused message may be
        destroyed at once or later, but is never run. */
    using Poster = std::function<bool (std::function<void()>)>;

    explicit MessageThreadRequest (std::function<void()> workToRun, Poster posterToUse = &juce::MessageManager::callAsync)
        : work (std::move (workToRun)), poster (std::move (posterToUse))
    {
    }

    /** Posts the work unless a message posted earlier still waits. True if this call posted. */
    bool request()
    {
        if (pending->exchange (true))
            return false;

        std::shared_ptr<Ticket> ticket;

        try
        {
            ticket = std::make_shared<Ticket> (pending);
        }
        catch (...)
        {
            pending->store (false);
            throw;
        }

        try
        {
            // The ticket travels inside the message: whichever comes first of the work's
            // start and the message's destruction clears the mark.
            if (poster ([ticket, w = work] { ticket->finish(); w(); }))
                return true;
        }
        catch (...)
        {
            ticket->finish();
            throw;
        }

        ticket->finish();
        return false;
    }

    /** True from a posted request until its message starts to run or was dropped. */
    bool isPending() const noexcept { return pending->load(); }

private:
    /** One posted request. Clears the mark once, so a late destruction never clears the mark
        of a request made after this one. */
    struct Ticket
    {
        explicit Ticket (std::shared_ptr<std::atomic<bool>> mark) : pendingMark (std::move (mark)) {}
        ~Ticket() { finish(); }

        void finish() noexcept
        {
            if (! finished.exchange (true))
                pendingMark->store (false);
        }

        std::shared_ptr<std::atomic<bool>> pendingMark;
        std::atomic<bool> finished { false };
    };

    std::function<void()> work;
    Poster poster;
    std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE (MessageThreadRequest)
};

} // namespace quor
