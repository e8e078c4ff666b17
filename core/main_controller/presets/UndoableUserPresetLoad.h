#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/presets/UserPresetHandler.h"

namespace quor
{

/** One preset load from a file as an undo step of the control undo manager: perform loads
    the new preset and makes its file current; undo loads the state from before the load
    and makes the old file current again. Consecutive loads coalesce into one step that
    spans the first old state and the last new one.

    Thread contract: message thread (the undo manager's thread); the loads it starts run
    like any other load.
*/
class UserPresetHandler::UndoableUserPresetLoad : public ControlledObject,
                                                  public juce::UndoableAction
{
public:
    /** Without an old preset the state before the load is built now (buildPresetTree). */
    UndoableUserPresetLoad (MainController* mc, const juce::File& oldFile, const juce::File& newFile,
                            const juce::ValueTree& newPreset, const juce::ValueTree& oldPreset = {});

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

    const juce::ValueTree& getOldPreset() const noexcept { return oldPreset; }

private:
    juce::ValueTree oldPreset, newPreset;
    juce::File oldFile, newFile;
};

} // namespace quor
