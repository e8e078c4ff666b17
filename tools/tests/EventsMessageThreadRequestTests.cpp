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
