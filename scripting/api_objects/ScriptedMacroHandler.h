#pragma once

#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"

#include <optional>
#include <variant>

namespace quor
{
class MainController;
}

namespace quor::ScriptingObjects
{

/** "MacroHandler" (Engine.createMacroHandler): reads all connections of the root chain's
    eight macros as a list of plain objects ("MacroIndex", "Processor", "Attribute",
    "CustomAutomation", the full range "FullStart"/"FullEnd" and the parameter range
    "Start"/"End", with "Interval", "Skew" and "Inverted"), replaces them all from such a
    list, switches the macros' exclusive mode and tells a script function about changes.

    setMacroDataFromObject removes every connection, then adds one per element in order. An
    element that cannot be used is skipped and the others go on: one that is not an object
    or lacks "MacroIndex", "Attribute" or "Processor", a macro outside 0 ... 7, a module,
    attribute or custom automation slot that does not exist, or a range number that is not
    finite. Each distinct reason is written to the console once, with how many elements it
    skipped. Only a list longer than maxListSize is a located error that changes nothing.

    Threads: script methods on the script's thread; connection notices may come from any
    thread and only trigger the async updater, whose update (message thread) posts one
    low-priority callback with the final state.
*/
class ScriptedMacroHandler : public ConstScriptingObject,
                             public juce::AsyncUpdater,
                             public MacroControlBroadcaster::MacroConnectionListener
{
public:
    static constexpr int maxListSize = MacroControlBroadcaster::numMacros * MacroControlBroadcaster::maxRestoredConnections;

    ScriptedMacroHandler (ScriptObjectOwner* owner, MainController* mc);
    ~ScriptedMacroHandler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MacroHandler"); return id; }

    juce::var getMacroDataObject();
    void setMacroDataFromObject (juce::var jsonData);
    void setUpdateCallback (juce::var callback);
    void setExclusiveMode (bool shouldBeExclusive);

    void onMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override;
    void handleAsyncUpdate() override;

private:
    struct Connection;

    MacroControlBroadcaster* getMacros() const;
    /** The connection an element describes; nothing (reported) for an element that is skipped;
        throws for an element that makes the whole list unusable. */
    /** The connection of the element, or the reason it is skipped. */
    std::variant<Connection, juce::String> readConnection (const juce::var& element) const;
    void addConnection (MacroControlBroadcaster& macros, const Connection& c);

    juce::WeakReference<MainController> controller;
    juce::WeakReference<MacroControlBroadcaster> registeredWith;
    ScriptCallbackSlot callback;
    std::atomic<juce::Thread::ThreadID> applyingListOnThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ScriptedMacroHandler)
};

} // namespace quor::ScriptingObjects
