/*
 * Finds how far the calling thread's stack may grow, from the platform's stack bounds or, where
 * those can't be had, from an assumed size, and stores that limit with its reserve per thread. The
 * inline checks in the header come here only while the limit is null. A thread that must not
 * allocate has to store the assumed limit before its first check, which would otherwise read the
 * real bounds.
 */
#include "scripting_base/engine/ScriptStackBudget.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <pthread.h>
#endif

namespace quor
{

namespace stack_budget
{
    struct StackBounds
    {
        const char* lowest = nullptr;
        size_t size = 0;
    };

    static StackBounds assumeBoundsFromHere() noexcept
    {
        auto* here = static_cast<const char*> (__builtin_frame_address (0));
        return { here - ScriptStackBudget::assumedStackSize, ScriptStackBudget::assumedStackSize };
    }

    static StackBounds readStackBounds() noexcept
    {
        StackBounds bounds;

       #if JUCE_LINUX || JUCE_BSD
        pthread_attr_t attributes;

        if (pthread_getattr_np (pthread_self(), &attributes) == 0)
        {
            void* address = nullptr;
            size_t size = 0;

            if (pthread_attr_getstack (&attributes, &address, &size) == 0 && address != nullptr && size > 0)
                bounds = { static_cast<const char*> (address), size };

            pthread_attr_destroy (&attributes);
        }
       #elif JUCE_MAC
        // This call gives the highest address of the stack, so the size is subtracted; the Linux
        // call above gives the lowest.
        auto* top = static_cast<const char*> (pthread_get_stackaddr_np (pthread_self()));
        const auto size = pthread_get_stacksize_np (pthread_self());
        bounds = { top - size, size };
       #endif

        if (bounds.lowest == nullptr)
            bounds = assumeBoundsFromHere();

        return bounds;
    }
}

const char* ScriptStackBudget::findStackLimit() noexcept
{
    const auto bounds = stack_budget::readStackBounds();
    // A 32 MB stack has a quarter of 8 MB, cut to 1 MB; the assumed 512 KB gives exactly the 128
    // KB minimum and leaves 384 KB to use.
    reserveBytes = juce::jlimit (minimumReserve, maximumReserve, bounds.size / 4);
    stackLimit = bounds.lowest + reserveBytes;
    return stackLimit;
}

void ScriptStackBudget::assumeBoundsWithoutAllocating() noexcept
{
    if (stackLimit != nullptr)
        return;

    const auto bounds = stack_budget::assumeBoundsFromHere();
    reserveBytes = juce::jlimit (minimumReserve, maximumReserve, bounds.size / 4);
    stackLimit = bounds.lowest + reserveBytes;
}

size_t ScriptStackBudget::getRemainingBytes() noexcept
{
    // Also finds the limit on a thread's first use, and keeps the subtraction below from going
    // negative and wrapping to a huge size_t.
    if (isExhausted())
        return 0;

    return (size_t) (static_cast<const char*> (__builtin_frame_address (0)) - stackLimit);
}

size_t ScriptStackBudget::getReserveBytes() noexcept
{
    if (stackLimit == nullptr)
        findStackLimit();

    return reserveBytes;
}

} // namespace quor
