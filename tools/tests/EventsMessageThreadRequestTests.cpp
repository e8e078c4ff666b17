#include "tools/events/MessageThreadRequest.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace events_message_thread_request_tests
{
using quor::MessageThreadRequest;

TEST (EventsMessageThreadRequest, ABurstOfAsksFromManyThreadsPostsOneMessageAndTheNextAskPostsAgain)
{
    std::atomic<int> runs { 0 };
    MessageThreadRequest request ([&runs] { runs.fetch_add (1); });
    std::atomic<int> posted { 0 };

    auto burst = [&]
    {
        std::vector<std::thread> askers;

        for (int i = 0; i < 8; ++i)
            askers.emplace_back ([&] { posted.fetch_add (request.request() ? 1 : 0); });

        for (auto& t : askers)
            t.join();
    };

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE (round);
        burst();
        EXPECT_EQ (posted.load(), round) << "one ask of the burst posted";
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! request.isPending(); }, 5000));
        EXPECT_EQ (runs.load(), round);
    }
}

// The work reads what changed when it starts; an ask made while it runs may report a change
// it has not read, so that ask posts a message of its own instead of being folded into the
// one that runs.
TEST (EventsMessageThreadRequest, AnAskWhileTheWorkRunsPostsAgain)
{
    std::vector<std::function<void()>> kept;
    int runs = 0;
    bool askedInside = false, postedInside = false;
    MessageThreadRequest* self = nullptr;

    MessageThreadRequest request ([&]
    {
        ++runs;

        if (! askedInside)
        {
            askedInside = true;
            postedInside = self->request();
        }
    }, [&kept] (std::function<void()> m)
    {
        kept.push_back (std::move (m));
        return true;
    });

    self = &request;
    ASSERT_TRUE (request.request());
    auto first = kept.front();
    kept.clear();
    first();

    EXPECT_TRUE (postedInside) << "the ask made while the work ran was folded into that run";
    ASSERT_EQ (kept.size(), 1u);
    kept.front()();
    EXPECT_EQ (runs, 2);
    EXPECT_FALSE (request.isPending());
}

TEST (EventsMessageThreadRequest, EveryLostMessageClearsTheMarkOnceAndOnlyItsOwn)
{
    std::vector<std::function<void()>> kept;
    enum class Queue { keeps, refuses, throws } queue = Queue::keeps;
    int runs = 0;

    MessageThreadRequest request ([&runs] { ++runs; }, [&] (std::function<void()> m)
    {
        if (queue == Queue::throws)
            throw std::runtime_error ("queue full");

        if (queue == Queue::refuses)
            return false;

        kept.push_back (std::move (m));
        return true;
    });

    // A refused message and a poster that throws leave nothing waiting.
    queue = Queue::refuses;
    EXPECT_FALSE (request.request());
    EXPECT_FALSE (request.isPending());

    queue = Queue::throws;
    EXPECT_THROW (request.request(), std::runtime_error);
    EXPECT_FALSE (request.isPending());

    // A message destroyed unrun clears its mark.
    queue = Queue::keeps;
    ASSERT_TRUE (request.request());
    EXPECT_FALSE (request.request()) << "one waits already";
    kept.clear();
    EXPECT_FALSE (request.isPending());

    // A message that ran clears its mark; when its last copy goes later, after a newer
    // request was posted, the newer one still waits.
    ASSERT_TRUE (request.request());
    auto ranEarlier = kept.front();
    kept.clear();
    ranEarlier();
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (request.isPending());

    ASSERT_TRUE (request.request());
    ranEarlier = nullptr;
    EXPECT_TRUE (request.isPending()) << "the old message's end left the newer mark alone";
    EXPECT_FALSE (request.request());

    kept.front()();
    EXPECT_EQ (runs, 2);
    EXPECT_FALSE (request.isPending());
}

} // namespace events_message_thread_request_tests
