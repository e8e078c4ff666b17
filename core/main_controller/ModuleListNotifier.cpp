#include "ModuleListNotifier.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"

namespace quor
{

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

    // The call owns the processor; dropping the call (a cleared queue) still tells the
    // delete listeners and frees it, on the message thread that clears the queue.
    std::shared_ptr<Processor> owned (p, [] (Processor* dying) {
        dying->sendDeleteMessage();
        delete dying;
    });

    juce::WeakReference<Processor> formerParent (p->getParentProcessor());

    dispatcher.runOnMessageThread (p, [owned, formerParent] (Dispatchable*) mutable {
        owned.reset();

        if (auto* parent = formerParent.get())
            parent->postPendingChangeMessage();

        return Dispatchable::OK;
    });
}

} // namespace quor
