/*
 * Answers a script's questions about the running thread, the audio state and the lock table, and
 * hands over a function to be run while the audio is silent. Queries go from the owner processor
 * to the main controller and its kill-state handler, and thread kinds coming back pass through one
 * mapping into the numbers scripts see. killVoicesAndCall also notes which compiled engine the
 * function belongs to, and compares that again under the script lock before calling it.
 */
#include "scripting/api_objects/ScriptingApiThreads.h"

#include "core/main_controller/KillStateHandler.h"
#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/Processor.h"
#include "tools/locks/LockHelpers.h"

#include <memory>

namespace quor::ScriptingApi
{

using api_wrapper::add;

namespace
{
// Scripts see these numbers as constants, so changing one breaks scripts that stored or compared
// the plain number. 3 is left out here, though toString still has a text for it.
enum ScriptThread { UI = 0, Scripting = 1, Loading = 2, Audio = 4, Unknown = 5, Free = 6 };

// Serves both the current thread and a lock's holder. A kind without a case becomes Unknown (5),
// not Free (6), so isLocked still counts such a holder as holding the lock.
int toScriptThread (int kind)
{
    switch (kind)
    {
        case KillStateHandler::MessageThread:       return UI;
        case KillStateHandler::SampleLoadingThread: return Loading;
        case KillStateHandler::AudioThread:         return Audio;
        case KillStateHandler::ScriptingThread:     return Scripting;
        case KillStateHandler::Free:                return Free;
        default:                                    return Unknown;
    }
}

// The upper bound is exclusive: 0 passes, while -1 and numLockTypes itself fail.
bool isLockType (int lockType) { return juce::isPositiveAndBelow (lockType, (int) LockHelpers::numLockTypes); }
} // namespace

// The 6 given to ApiClass matches the six constants added below; keep the two in step.
Threads::Threads (ProcessorWithScriptingContent* owner)
    : ApiClass (6),
      ScriptingObject (owner)
{
    addConstant ("Audio", (int) Audio);
    addConstant ("Scripting", (int) Scripting);
    addConstant ("Loading", (int) Loading);
    addConstant ("UI", (int) UI);
    addConstant ("Unknown", (int) Unknown);
    addConstant ("Free", (int) Free);

    using T = Threads;
    add<&T::getCurrentThread> (*this, "getCurrentThread");
    add<&T::isAudioRunning> (*this, "isAudioRunning");
    add<&T::isCurrentlyExporting> (*this, "isCurrentlyExporting");
    add<&T::isLockedByCurrentThread> (*this, "isLockedByCurrentThread");
    add<&T::getLockerThread> (*this, "getLockerThread");
    add<&T::isLocked> (*this, "isLocked");
    add<&T::killVoicesAndCall> (*this, "killVoicesAndCall");
    add<&T::toString> (*this, "toString");
    add<&T::getCurrentThreadName> (*this, "getCurrentThreadName");
}

Threads::~Threads() = default;

int Threads::getCurrentThread() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr ? toScriptThread ((int) mc->getKillStateHandler().getCurrentThread()) : (int) Unknown;
}

bool Threads::isAudioRunning() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr && mc->getKillStateHandler().isAudioRunning();
}

bool Threads::isCurrentlyExporting() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr && mc->getKillStateHandler().isExporting();
}

// The range test comes before the handler call, so a lock type out of range gives false without
// reaching the lock table.
bool Threads::isLockedByCurrentThread (int lockType) const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr && isLockType (lockType) && mc->getKillStateHandler().isLockHeldByCurrentThread (lockType);
}

int Threads::getLockerThread (int lockType) const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    // Lock types outside the controller's table have no holder.
    if (mc == nullptr || ! isLockType (lockType))
        return Free;

    return toScriptThread (mc->getKillStateHandler().getLockHolderKind (lockType));
}

// Inherits the fallbacks of getLockerThread: no controller or a bad lock type gives Free, hence
// false.
bool Threads::isLocked (int lockType) const
{
    return getLockerThread (lockType) != Free;
}

// Returns false at once if the owner lacks a needed role or the argument is not callable;
// otherwise the result is the handler's.
bool Threads::killVoicesAndCall (juce::var function)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* processor = api_owner::asProcessor (getOwnerProcessor());
    auto* jp = dynamic_cast<JavascriptProcessor*> (getOwnerProcessor());

    if (mc == nullptr || processor == nullptr || jp == nullptr || ! ScriptingObjects::isCallableFunction (function))
        return false;

    // Shared ownership lets the lambda keep the holder alive after this method has returned.
    auto holder = std::make_shared<WeakCallbackHolder> (getOwner(), this, function, 0);
    holder->holdStrongReference();

    // Under the script lock a processor is neither deleted nor compiled, so the handle and the
    // generation tell whether the function's engine is still the one that runs.
    const auto handle = jp->getTaskHandle();
    // Read now and compared later: if it is 7 here and a recompile has made it 8 by the time the
    // task runs, the task is cancelled.
    const auto generation = jp->getCompileGeneration();

    return mc->getKillStateHandler().runOnThreadWhenSilent (processor, [mc, holder, handle, generation] (Dispatchable*)
    {
        // Taken before the checks and held through the call, so their outcome still applies while
        // the function runs.
        LockHelpers::ScopedTypeLock sl (*mc, LockHelpers::ScriptLock);

        // Goes through the handle rather than the captured-from processor pointer, which may no
        // longer be valid by now.
        if (handle->get() == nullptr || handle->compileGeneration.load() != generation || ! holder->canCallNow())
            return Dispatchable::Status::Cancelled;

        holder->callSync (nullptr, 0); // the function's errors are its own
        return Dispatchable::Status::OK;
    }, KillStateHandler::SampleLoadingThread);
}

// Unknown (5) has no case of its own and shares the default with numbers such as 42 or -1.
juce::String Threads::toString (int thread) const
{
    switch (thread)
    {
        case UI:        return "Message Thread";
        case Scripting: return "Scripting Thread";
        case Loading:   return "Sample Thread";
        case 3:         return "Iterator Thread (never used)";
        case Audio:     return "Audio Thread";
        case Free:      return "Free (unlocked)";
        default:        return "Unknown Thread";
    }
}

juce::String Threads::getCurrentThreadName() const
{
    return toString (getCurrentThread());
}

} // namespace quor::ScriptingApi
