#include "scripting/api_objects/ScriptingApiThreads.h"

#include "core/main_controller/KillStateHandler.h"
#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "tools/locks/LockHelpers.h"

namespace quor::ScriptingApi
{

using api_wrapper::add;
using api_wrapper::addFallback;
using api_wrapper::Fallback;

namespace
{
enum ScriptThread { UI = 0, Scripting = 1, Loading = 2, Audio = 4, Unknown = 5, Free = 6 };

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

bool isLockType (int lockType) { return juce::isPositiveAndBelow (lockType, (int) LockHelpers::numLockTypes); }
} // namespace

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
    addFallback (*this, "isCurrentlyExporting", 0, Fallback::falseValue);
    add<&T::isLockedByCurrentThread> (*this, "isLockedByCurrentThread");
    add<&T::getLockerThread> (*this, "getLockerThread");
    add<&T::isLocked> (*this, "isLocked");
    addFallback (*this, "killVoicesAndCall", 1, Fallback::falseValue);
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

bool Threads::isLocked (int lockType) const
{
    return getLockerThread (lockType) != Free;
}

juce::String Threads::toString (int thread) const
{
    switch (thread)
    {
        case Audio:     return "Audio";
        case Scripting: return "Scripting";
        case Loading:   return "Loading";
        case UI:        return "UI";
        case Unknown:   return "Unknown";
        case Free:      return "Free";
        default:        return {};
    }
}

juce::String Threads::getCurrentThreadName() const
{
    return toString (getCurrentThread());
}

} // namespace quor::ScriptingApi
