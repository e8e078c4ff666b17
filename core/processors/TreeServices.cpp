#include "core/processors/TreeServices.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"

#include <atomic>

namespace quor::tree_services
{

namespace tree_services_detail
{
std::atomic<int> numPendingDeletions { 0 };

/** Deletes the processor it holds, wherever the message ends. */
struct DeferredDeletion
{
    explicit DeferredDeletion (Processor* p) noexcept : processor (p) { ++numPendingDeletions; }
    ~DeferredDeletion()
    {
        processor.reset();
        --numPendingDeletions;
    }

    std::unique_ptr<Processor> processor;
};
} // namespace tree_services_detail

int getNumPendingDeletions() noexcept
{
    return tree_services_detail::numPendingDeletions.load();
}

dispatch::library::ProcessorHandler& getProcessorHandler (MainController& mc)
{
    return mc.getProcessorHandler();
}

PooledUIUpdater* getUIUpdater (MainController& mc)
{
    return mc.getGlobalUIUpdater();
}

Processor* getRootProcessor (const MainController& mc)
{
    return mc.getRootProcessor();
}

void setRootProcessor (MainController& mc, Processor* root)
{
    mc.setRootProcessor (root);
}

juce::WeakReference<MainController> makeControllerReference (MainController* mc)
{
    return juce::WeakReference<MainController> (mc);
}

void removeMacroControlsFor (const juce::WeakReference<MainController>& mc, Processor* p)
{
    if (auto* controller = mc.get())
        controller->getMacroManager().removeMacroControlsFor (p);
}

void runOnMessageThread (MainController& mc, Dispatchable* target, const Dispatchable::Function& f)
{
    mc.getLockFreeDispatcher().runOnMessageThread (target, f);
}

struct ScopedTreeChangeLock::Locks
{
    Locks (MainController& mc, bool enabled)
        : iterator (mc, LockHelpers::IteratorLock, enabled),
          audio (mc, LockHelpers::AudioLock, enabled)
    {
    }

    LockHelpers::ScopedTypeLock iterator;
    LockHelpers::ScopedTypeLock audio;
};

ScopedTreeChangeLock::ScopedTreeChangeLock (MainController& mc, bool enabled)
{
    if (enabled)
        locks = std::make_unique<Locks> (mc, true);
}

ScopedTreeChangeLock::~ScopedTreeChangeLock() = default;

void removeProcessorAsync (Processor* p)
{
    if (p == nullptr)
        return;

    p->markPendingDeleteRecursive();

    auto finish = [] (Processor& dying, juce::WeakReference<Processor> formerParent) {
        dying.sendDeleteMessage();

        if (auto* parent = formerParent.get())
            parent->postPendingChangeMessage();
    };

    juce::WeakReference<Processor> formerParent (p->getParentProcessor());
    auto* mc = p->getMainController();

    if (mc == nullptr || mc->isBeingDeleted())
    {
        finish (*p, formerParent);
        delete p;
        return;
    }

    // The message owns the processor, so it is freed even when the message never runs.
    auto owned = std::make_shared<tree_services_detail::DeferredDeletion> (p);

    juce::MessageManager::callAsync ([owned, formerParent, finish]() mutable {
        finish (*owned->processor, formerParent);
        owned.reset();
    });
}

} // namespace quor::tree_services
