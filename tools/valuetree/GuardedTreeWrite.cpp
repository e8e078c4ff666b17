#include "GuardedTreeWrite.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <vector>

namespace quor::valuetree
{

namespace
{
struct ThreadQueue
{
    int depth = 0;
    std::vector<std::function<void()>> pending;
};

ThreadQueue& threadQueue()
{
    thread_local ThreadQueue queue;
    return queue;
}
} // namespace

GuardedTreeWrite::GuardedTreeWrite (ReadWriteSpinLock& lockOfTheTree)
{
    ++threadQueue().depth;
    write.emplace (lockOfTheTree);
}

GuardedTreeWrite::~GuardedTreeWrite() noexcept (false)
{
    write.reset();
    auto& queue = threadQueue();

    if (--queue.depth > 0)
        return;

    // Calls kept by writes that the deliveries make are delivered by those writes themselves
    // (each is outermost then); the loop only takes what is left.
    while (! queue.pending.empty())
    {
        std::vector<std::function<void()>> taken;
        taken.swap (queue.pending);

        // Unwinding from an exception already: a second one would end the process.
        if (std::uncaught_exceptions() > 0)
        {
            try
            {
                for (auto& call : taken)
                    call();
            }
            catch (...)
            {
                juce::Logger::writeToLog ("A tree listener threw while an earlier error unwound: the listeners after it were not told");
                queue.pending.clear();
                return;
            }
        }
        else
        {
            for (auto& call : taken)
                call();
        }
    }
}

bool GuardedTreeWrite::isDeferring() noexcept
{
    return threadQueue().depth > 0;
}

void GuardedTreeWrite::deferDelivery (std::function<void()> deliver)
{
    auto& queue = threadQueue();

    if (queue.depth > 0)
        queue.pending.push_back (std::move (deliver));
    else
        deliver();
}

} // namespace quor::valuetree
