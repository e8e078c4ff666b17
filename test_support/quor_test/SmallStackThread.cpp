#include "quor_test/SmallStackThread.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace quor::test
{

void runOnThreadWithStack (size_t stackBytes, std::function<void()> work)
{
    struct WorkThread : public juce::Thread
    {
        WorkThread (size_t size, std::function<void()> w) : juce::Thread ("small stack test", size), job (std::move (w)) {}
        void run() override { job(); }
        std::function<void()> job;
    };

    WorkThread thread (stackBytes, std::move (work));
    ASSERT_TRUE (thread.startThread());
    thread.waitForThreadToExit (-1);
}

} // namespace quor::test
