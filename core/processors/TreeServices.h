#pragma once

#include "core/main_controller/Dispatchable.h"

#include <memory>

namespace quor
{
class MainController;
class PooledUIUpdater;
class Processor;

namespace dispatch::library
{
class ProcessorHandler;
}

/** What the processor tree uses of its main controller, in one place. */
namespace tree_services
{
dispatch::library::ProcessorHandler& getProcessorHandler (MainController& mc);
PooledUIUpdater* getUIUpdater (MainController& mc);

/** The root of the module tree (MainController::getRootProcessor). */
Processor* getRootProcessor (const MainController& mc);

/** Whether the calling thread is the controller's audio thread. */
bool isAudioThread (const MainController& mc);

/** Makes another processor the root (tests, fuzzer); null returns to the main synth chain. */
void setRootProcessor (MainController& mc, Processor* root);

/** A weak reference to the controller (a processor deleted by a late message may outlive it). */
juce::WeakReference<MainController> makeControllerReference (MainController* mc);

/** Removes every macro connection to the processor (MacroManager::removeMacroControlsFor);
    called by the processor's destructor, nothing once the controller is gone. */
void removeMacroControlsFor (const juce::WeakReference<MainController>& mc, Processor* p);

/** Runs the function at once on the message thread, else queues it for the message thread
    with a weak reference to the target. */
void runOnMessageThread (MainController& mc, Dispatchable* target, const Dispatchable::Function& f);

/** Takes the iterator lock and then the audio lock for a scope (nothing when disabled or
    already held by the calling thread). */
class ScopedTreeChangeLock
{
public:
    ScopedTreeChangeLock (MainController& mc, bool enabled);
    ~ScopedTreeChangeLock();

private:
    struct Locks;
    std::unique_ptr<Locks> locks; // tree changes never run on the audio thread
};

/** Hands a processor that left the tree to its controller's module-list notifier, which
    marks its subtree pending delete, then on the message thread tells its delete listeners,
    posts a child-list change on its former parent when that still lives, and deletes it. */
void processorRemoved (Processor* p);

/** Removed processors not deleted yet (all controllers). */
int getNumPendingDeletions() noexcept;
} // namespace tree_services

} // namespace quor
