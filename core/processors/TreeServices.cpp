/*
 * Forwards the processor tree's requests to the main controller, so that callers need only forward
 * declarations of it. Beyond plain forwarding, it holds the two locks for a tree change and
 * decides how a removed processor is deleted.
 */
#include "core/processors/TreeServices.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"

#include <atomic>

namespace quor::tree_services
{


int getNumPendingDeletions() noexcept
{
    return ModuleListNotifier::getNumPendingDeletions();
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

bool isAudioThread (const MainController& mc)
{
    return mc.getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread;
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
    // The weak reference turns null when the controller is deleted, so a processor destroyed later
    // skips this step.
    if (auto* controller = mc.get())
        controller->getMacroManager().removeMacroControlsFor (p);
}

void runOnMessageThread (MainController& mc, Dispatchable* target, const Dispatchable::Function& f)
{
    mc.getLockFreeDispatcher().runOnMessageThread (target, f);
}

// The member order sets the lock order: iterator is taken first and audio second, and they are
// released in reverse. Swapping the declarations would swap the locking order, whatever the
// initialiser list says.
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
    // When disabled, nothing is allocated and the destructor has nothing to release.
    if (enabled)
        locks = std::make_unique<Locks> (mc, true);
}

ScopedTreeChangeLock::~ScopedTreeChangeLock() = default;

// Takes over the processor: the caller must not use or delete it afterwards, as without a
// controller it is already gone on return.
void processorRemoved (Processor* p)
{
    if (p == nullptr)
        return;

    if (auto* mc = p->getMainController())
    {
        mc->getModuleListNotifier().processorInsertedOrRemoved (p, false);
        return;
    }

    // Without a controller there is no message-thread queue: the processor goes now.
    p->markPendingDeleteRecursive();
    // Listeners are told while the object is still whole.
    p->sendDeleteMessage();
    delete p;
}

} // namespace quor::tree_services
