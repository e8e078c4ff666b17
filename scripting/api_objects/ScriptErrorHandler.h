#pragma once

#include "core/main_controller/OverlayMessageBroadcaster.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"

#include <map>

namespace quor
{
class MainController;
}

namespace quor::ScriptingObjects
{

/** "ErrorHandler" (Engine.createErrorHandler): lets a script take part in the engine's
    overlay messages (a missing application folder, samples not found, an unsuitable buffer
    size, custom errors). It keeps the set of states reported and not cleared, tells a script
    function about the most important one (the lowest state number), lets the script replace
    the texts, clear states and post a state itself.

    Each state has its own custom text; an empty custom text means the broadcaster's default
    text. States are 0 ... maxStates - 1; other numbers are ignored (a state above that from
    a script is a located error, as is a state that is not a finite number).

    Threads: deliveries arrive on the message thread, script methods on the script's thread;
    the active states, the texts and the callback holder are shared by both under stateLock.
    The callback is queued as a high-priority job and runs on the scripting thread; the
    handler never waits for it.
*/
class ScriptErrorHandler : public ConstScriptingObject,
                           public OverlayMessageBroadcaster::Listener
{
public:
    static constexpr int maxStates = 256;

    ScriptErrorHandler (ScriptObjectOwner* owner, MainController* mc);
    ~ScriptErrorHandler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("ErrorHandler"); return id; }

    void setErrorCallback (juce::var errorCallback);
    void setCustomMessageToShow (juce::var state, juce::String messageToShow);
    void clearErrorLevel (int stateToClear);
    void clearAllErrors();
    juce::String getErrorMessage() const;
    int getNumActiveErrors() const;
    int getCurrentErrorLevel() const;
    void simulateErrorEvent (juce::var state);

    void overlayMessageSent (int state, const juce::String& message) override;

private:
    /** The state number of a script argument; throws for NaN or a number outside the states. */
    static int toState (const juce::var& v, const char* method);

    int getCurrentLevelLocked() const;
    juce::String getMessageForLocked (int state) const;
    void notifyCallback();

    juce::WeakReference<MainController> controller;
    mutable juce::CriticalSection stateLock;
    juce::BigInteger activeStates;
    std::map<int, juce::String> customMessages;
    ScriptCallbackSlot callback;

    JUCE_DECLARE_NON_COPYABLE (ScriptErrorHandler)
};

} // namespace quor::ScriptingObjects
