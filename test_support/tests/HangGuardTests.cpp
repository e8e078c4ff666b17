// The guard that lets a test show a call returned before what it must not wait for was
// released: dismissed in time it never acts; past its grace it releases the wait, again and
// again, and says so.
#include "quor_test/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using quor::test::HangGuard;

TEST (HangGuard, ActsOnlyWhenTheWaitOutlastsItsGrace)
{
    struct Case
    {
        const char* what;
        bool waitEndsByItself;
        int graceMs;
    };

    const Case cases[] = {
        { "a wait that ends by itself", true, quor::test::hangTimeoutMs },
        { "a wait only the rescue ends", false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::atomic<bool> released { false };
        std::atomic<int> rescues { 0 };

        {
            HangGuard guard ([&] { released = true; ++rescues; }, c.graceMs);

            if (c.waitEndsByItself)
                released = true;

            while (! released.load())
                std::this_thread::yield();

            guard.dismiss();
            EXPECT_EQ (guard.hasFired(), ! c.waitEndsByItself);
        }

        EXPECT_EQ (rescues.load() > 0, ! c.waitEndsByItself);
    }
}
