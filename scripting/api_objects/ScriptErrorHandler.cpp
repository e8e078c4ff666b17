#include "scripting/api_objects/ScriptErrorHandler.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

ScriptErrorHandler::ScriptErrorHandler (ScriptObjectOwner* owner, MainController* mc)
    : ConstScriptingObject (owner, 7),
      controller (mc),
      callback (owner, this, 2)
{
    using B = OverlayMessageBroadcaster;
    addConstant ("AppDataDirectoryNotFound", (int) B::AppDataDirectoryNotFound);
    addConstant ("CriticalCustomErrorMessage", (int) B::CriticalCustomErrorMessage);
    addConstant ("SamplesNotInstalled", (int) B::SamplesNotInstalled);
    addConstant ("SamplesNotFound", (int) B::SamplesNotFound);
    addConstant ("IllegalBufferSize", (int) B::IllegalBufferSize);
    addConstant ("CustomErrorMessage", (int) B::CustomErrorMessage);
    addConstant ("CustomInformation", (int) B::CustomInformation);

    using E = ScriptErrorHandler;
    api_wrapper::add<&E::setErrorCallback> (*this, "setErrorCallback");
    api_wrapper::add<&E::setCustomMessageToShow> (*this, "setCustomMessageToShow");
    api_wrapper::add<&E::clearErrorLevel> (*this, "clearErrorLevel");
    api_wrapper::add<&E::clearAllErrors> (*this, "clearAllErrors");
    api_wrapper::add<&E::getErrorMessage> (*this, "getErrorMessage");
    api_wrapper::add<&E::getNumActiveErrors> (*this, "getNumActiveErrors");
    api_wrapper::add<&E::getCurrentErrorLevel> (*this, "getCurrentErrorLevel");
    api_wrapper::add<&E::simulateErrorEvent> (*this, "simulateErrorEvent");

    if (mc != nullptr)
        mc->addOverlayListener (this);
}

ScriptErrorHandler::~ScriptErrorHandler()
{
    if (auto* mc = controller.get())
        mc->removeOverlayListener (this);
}

int ScriptErrorHandler::toState (const juce::var& v, const char* method)
{
    const double d = v.isString() ? 0.0 : parser_text::toDouble (v);

    if (! std::isfinite (d) || d < 0.0 || d >= (double) maxStates)
        throw juce::String (method) + ": the state must be a number from 0 to " + juce::String (maxStates - 1);

    return (int) d;
}

void ScriptErrorHandler::setErrorCallback (juce::var errorCallback)
{
    callback.set (getOwner(), this, errorCallback, 2, "onErrorCallback", true);
}

void ScriptErrorHandler::setCustomMessageToShow (juce::var state, juce::String messageToShow)
{
    const int s = toState (state, "setCustomMessageToShow");
    const juce::ScopedLock sl (stateLock);
    customMessages[s] = messageToShow;
}

void ScriptErrorHandler::clearErrorLevel (int stateToClear)
{
    {
        const juce::ScopedLock sl (stateLock);

        if (! juce::isPositiveAndBelow (stateToClear, maxStates) || ! activeStates[stateToClear])
            return;

        activeStates.clearBit (stateToClear);

        if (activeStates.isZero())
            return;
    }

    notifyCallback();
}

void ScriptErrorHandler::clearAllErrors()
{
    const juce::ScopedLock sl (stateLock);
    activeStates.clear();
}

juce::String ScriptErrorHandler::getErrorMessage() const
{
    const juce::ScopedLock sl (stateLock);
    return getMessageForLocked (getCurrentLevelLocked());
}

int ScriptErrorHandler::getNumActiveErrors() const
{
    const juce::ScopedLock sl (stateLock);
    return activeStates.countNumberOfSetBits();
}

int ScriptErrorHandler::getCurrentErrorLevel() const
{
    const juce::ScopedLock sl (stateLock);
    return getCurrentLevelLocked();
}

void ScriptErrorHandler::simulateErrorEvent (juce::var state)
{
    const int s = toState (state, "simulateErrorEvent");

    if (auto* mc = controller.get())
        mc->postOverlayMessage (s, {});
}

void ScriptErrorHandler::overlayMessageSent (int state, const juce::String& message)
{
    if (! juce::isPositiveAndBelow (state, maxStates))
        return;

    {
        const juce::ScopedLock sl (stateLock);
        activeStates.setBit (state);

        // These states carry their own text; every other state keeps its custom text.
        if (state == OverlayMessageBroadcaster::CriticalCustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomInformation)
            customMessages[state] = message;
    }

    notifyCallback();
}

int ScriptErrorHandler::getCurrentLevelLocked() const
{
    return activeStates.findNextSetBit (0);
}

juce::String ScriptErrorHandler::getMessageForLocked (int state) const
{
    if (state < 0)
        return {};

    if (auto it = customMessages.find (state); it != customMessages.end() && it->second.isNotEmpty())
        return it->second;

    return OverlayMessageBroadcaster::getOverlayTextMessage (state);
}

void ScriptErrorHandler::notifyCallback()
{
    auto holder = callback.getLive (getOwner());

    if (holder == nullptr)
        return;

    juce::var args[2];

    {
        const juce::ScopedLock sl (stateLock);
        const int level = getCurrentLevelLocked();
        args[0] = level;
        args[1] = getMessageForLocked (level);
    }

    holder->call (args, 2);
}

} // namespace quor::ScriptingObjects
