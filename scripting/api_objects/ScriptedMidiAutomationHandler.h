#pragma once

#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "tools/events/SafeChangeBroadcaster.h"

namespace quor
{
class MainController;
class MidiControllerAutomationHandler;
}

namespace quor::ScriptingObjects
{

/** "MidiAutomationHandler" (Engine.createMidiAutomationHandler): the script's view of the
    controller's MIDI controller automation. It reads and replaces the whole automation as a
    list of plain objects (one per active entry, the keys of the stored "Controller" entries),
    sets the numbers and names the MIDI automation popup offers and the two switches, and
    tells a script function about every change.

    Every handler works on the controller's one automation handler; each with a live
    callback is told of every change with its own copy of the data.

    Bad input is refused whole with a located error before anything changes: a list longer
    than maxListSize, a controller number that is not a finite number. Numbers outside
    0 ... 127 are not offered by the popup and are skipped.

    Threads: script methods on the script's thread; change notices arrive on the message
    thread and only post the callback (low priority) to the scripting thread.
*/
class ScriptedMidiAutomationHandler : public ConstScriptingObject,
                                      public SafeChangeListener
{
public:
    static constexpr int maxListSize = 128 * 128;

    ScriptedMidiAutomationHandler (ScriptObjectOwner* owner, MainController* mc);
    ~ScriptedMidiAutomationHandler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MidiAutomationHandler"); return id; }

    juce::var getAutomationDataObject();
    void setAutomationDataFromObject (juce::var automationData);
    void setControllerNumbersInPopup (juce::var numberArray);
    void setExclusiveMode (bool shouldBeExclusive);
    void setUpdateCallback (juce::var callback);
    void setConsumeAutomatedControllers (bool shouldBeConsumed);
    void setControllerNumberNames (juce::String ccName, juce::var nameArray);

    void changeListenerCallback (SafeChangeBroadcaster*) override;

private:
    MidiControllerAutomationHandler* getHandler() const;

    juce::WeakReference<MainController> controller;
    ScriptCallbackSlot callback;

    JUCE_DECLARE_NON_COPYABLE (ScriptedMidiAutomationHandler)
};

} // namespace quor::ScriptingObjects
