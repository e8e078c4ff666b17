// The GTK thread's task queue: tasks posted from several threads reach the GTK thread with
// everything they captured, each poster's in its order, and a task posted from a task runs
// after it (never inside it).

#include "components/script_display/GtkThread.h"

#include "quor_test/HangGuard.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quor
{
namespace
{

TEST (GtkThreadQueue, TasksFromTwoThreadsArriveWithWhatTheyCapturedInEachPostersOrder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    auto* gtk = GtkThread::get();
    ASSERT_NE (gtk, nullptr) << "GTK opens the display";

    constexpr int tasksPerPoster = 2000;

    // Each task carries a block its poster filled just before posting, and the GTK thread
    // writes what it read into plain (unguarded) records: only the queue orders the two sides.
    struct Record { int poster = -1, index = -1; long sum = 0; bool onGtkThread = false; };
    std::vector<Record> arrivals;
    arrivals.reserve (2 * tasksPerPoster);

    auto postAll = [&] (int poster)
    {
        for (int i = 0; i < tasksPerPoster; ++i)
        {
            auto block = std::make_unique<std::vector<int>> (64);

            for (int k = 0; k < 64; ++k)
                (*block)[(size_t) k] = poster * 100000 + i + k;

            gtk->post ([&arrivals, gtk, poster, i, block = std::shared_ptr<std::vector<int>> (std::move (block))]
            {
                long sum = 0;

                for (auto v : *block)
                    sum += v;

                arrivals.push_back ({ poster, i, sum, gtk->isGtkThread() });
            });
        }
    };

    std::thread worker ([&] { postAll (1); });
    postAll (0);
    worker.join();

    // Every task posted before this one ran before it.
    ASSERT_TRUE (gtk->callAndWait ([] {}, test::hangTimeoutMs));

    ASSERT_EQ ((int) arrivals.size(), 2 * tasksPerPoster);
    int next[2] = { 0, 0 };

    for (const auto& r : arrivals)
    {
        ASSERT_TRUE (r.poster == 0 || r.poster == 1);
        EXPECT_TRUE (r.onGtkThread);
        EXPECT_EQ (r.index, next[r.poster]) << "poster " << r.poster << "'s tasks arrive in their order";
        next[r.poster] = r.index + 1;
        EXPECT_EQ (r.sum, 64L * (r.poster * 100000 + r.index) + 63 * 64 / 2) << "the task reads the block its poster filled";
    }
}

TEST (GtkThreadQueue, ATaskPostedFromTheGtkThreadRunsAfterThePostingTaskAndTheTasksBeforeIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    auto* gtk = GtkThread::get();
    ASSERT_NE (gtk, nullptr);

    std::vector<std::string> steps;

    ASSERT_TRUE (gtk->callAndWait ([&]
    {
        gtk->post ([&] { steps.push_back ("inner"); });
        steps.push_back ("outer returns");
    }, test::hangTimeoutMs));

    ASSERT_TRUE (gtk->callAndWait ([&] { steps.push_back ("posted after"); }, test::hangTimeoutMs));

    EXPECT_EQ (steps, (std::vector<std::string> { "outer returns", "inner", "posted after" }));
}

TEST (GtkThreadQueue, ATaskThatThrowsEndsThereAndTheNextTasksStillRun)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    auto* gtk = GtkThread::get();
    ASSERT_NE (gtk, nullptr);

    int ran = 0;
    gtk->post ([] { throw std::runtime_error ("a failing task"); });
    gtk->post ([&] { ++ran; });
    ASSERT_TRUE (gtk->callAndWait ([&] { ++ran; }, test::hangTimeoutMs));
    EXPECT_EQ (ran, 2);
}

} // namespace
} // namespace quor
