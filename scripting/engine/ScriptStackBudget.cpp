#include "scripting/engine/ScriptStackBudget.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <pthread.h>
#endif

namespace quor
{

namespace stack_budget
{
    /** A stack of unknown bounds is taken to reach this far below the first check. */
    static constexpr size_t assumedStackSize = 512 * 1024;

    struct StackBounds
    {
        const char* lowest = nullptr;
        size_t size = 0;
    };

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
        auto* top = static_cast<const char*> (pthread_get_stackaddr_np (pthread_self()));
        const auto size = pthread_get_stacksize_np (pthread_self());
        bounds = { top - size, size };
       #endif

        if (bounds.lowest == nullptr)
        {
            auto* here = static_cast<const char*> (__builtin_frame_address (0));
            bounds = { here - assumedStackSize, assumedStackSize };
        }

        return bounds;
    }
}

const char* ScriptStackBudget::findStackLimit() noexcept
{
    const auto bounds = stack_budget::readStackBounds();
    reserveBytes = juce::jlimit (minimumReserve, maximumReserve, bounds.size / 4);
    stackLimit = bounds.lowest + reserveBytes;
    return stackLimit;
}

size_t ScriptStackBudget::getRemainingBytes() noexcept
{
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
