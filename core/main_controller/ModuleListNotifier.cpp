#include "ModuleListNotifier.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"

#include <atomic>

namespace quor
{

namespace
{
std::atomic<int> numPendingDeletions { 0 };

void deleteRemoved (Processor* dying)
{
    dying->sendDeleteMessage();
    delete dying;
    numPendingDeletions.fetch_sub (1);
}
} // namespace

int ModuleListNotifier::getNumPendingDeletions() noexcept
{
    return numPendingDeletions.load();
}

void ModuleListNotifier::processorInsertedOrRemoved (Processor* p, bool wasInserted)
{
    if (p == nullptr)
        return;

    auto& dispatcher = mc.getLockFreeDispatcher();

    if (wasInserted)
    {
        dispatcher.runOnMessageThread (p, [] (Dispatchable* target) {
            if (auto* parent = static_cast<Processor*> (target)->getParentProcessor())
                parent->postPendingChangeMessage();

            return Dispatchable::OK;
        });

        return;
    }

    p->markPendingDeleteRecursive();
    numPendingDeletions.fetch_add (1);

    // The controller is going away: nothing would run the queued call any more.
    if (mc.isBeingDeleted())
    {
        deleteRemoved (p);
        return;
    }

    // The call owns the processor; dropping the call (a cleared queue) still tells the
    // delete listeners and frees it, on the message thread that clears the queue.
    std::shared_ptr<Processor> owned (p, &deleteRemoved);
    juce::WeakReference<Processor> formerParent (p->getParentProcessor());

    dispatcher.queueForMessageThread (p, [owned, formerParent] (Dispatchable*) mutable {
        owned.reset();

        if (auto* parent = formerParent.get())
            parent->postPendingChangeMessage();

        return Dispatchable::OK;
    });
}

} // namespace quor
