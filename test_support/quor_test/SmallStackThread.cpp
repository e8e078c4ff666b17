#include "quor_test/SmallStackThread.h"
#include "quor_test/MessagePump.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
 #include <pthread.h>
 #include <thread>
#endif

namespace quor::test
{

#if defined(__SANITIZE_THREAD__)
namespace
{
// The bytes between the top of a thread's stack block and its first frame (its static TLS).
size_t measureTlsAtTheTopOfAThreadsStack()
{
    size_t measured = 0;

    std::thread ([&measured]
    {
        pthread_attr_t attributes;

        if (pthread_getattr_np (pthread_self(), &attributes) != 0)
            return;

        void* lowest = nullptr;
        size_t size = 0;

        if (pthread_attr_getstack (&attributes, &lowest, &size) == 0 && lowest != nullptr)
        {
            const auto* top = static_cast<const char*> (lowest) + size;
            const auto* here = static_cast<const char*> (__builtin_frame_address (0));

            if (here < top)
                measured = (size_t) (top - here);
        }

        pthread_attr_destroy (&attributes);
    }).join();

    return measured;
}
} // namespace
#endif

size_t stackSizeFor (size_t stackBytes)
{
   #if defined(__SANITIZE_THREAD__)
    static const size_t tls = measureTlsAtTheTopOfAThreadsStack();
    return stackBytes + tls;
   #else
    return stackBytes;
   #endif
}

void runOnThreadWithStack (size_t stackBytes, std::function<void()> work)
{
    struct WorkThread : public juce::Thread
    {
        WorkThread (size_t size, std::function<void()> w) : juce::Thread ("small stack test", size), job (std::move (w)) {}
        void run() override { job(); }
        std::function<void()> job;
    };

    WorkThread thread (stackSizeFor (stackBytes), std::move (work));
    ASSERT_TRUE (thread.startThread());

    // Work that hands something to the message thread (a script processor's compile delivers
    // its result there) would wait for ever on a message thread that only waits.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        while (thread.isThreadRunning())
            pumpMessages (5);

    thread.waitForThreadToExit (-1);
}

} // namespace quor::test
