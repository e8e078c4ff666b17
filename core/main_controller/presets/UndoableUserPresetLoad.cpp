/*
 * Runs one preset load forwards or backwards through UserPresetHandler::applyUserPresetTree, with
 * the two trees and the two files swapped between perform and undo.
 */
#include "core/main_controller/presets/UndoableUserPresetLoad.h"

#include "core/main_controller/MainController.h"

namespace quor
{

UserPresetHandler::UndoableUserPresetLoad::UndoableUserPresetLoad (MainController* mc, const juce::File& oldFile_, const juce::File& newFile_,
                                                                   const juce::ValueTree& newPreset_, const juce::ValueTree& oldPreset_)
    : ControlledObject (mc),
      oldPreset (oldPreset_),
      newPreset (newPreset_),
      oldFile (oldFile_),
      newFile (newFile_)
{
    if (! oldPreset.isValid())
        oldPreset = mc->getUserPresetHandler().buildPresetTree();
}

bool UserPresetHandler::UndoableUserPresetLoad::perform()
{
    // useUndo is false because true would make applyUserPresetTree open a transaction and perform
    // another action from inside this one.
    const auto r = getMainController()->getUserPresetHandler().applyUserPresetTree (newPreset, oldFile, newFile, false);

    if (r.failed())
        juce::Logger::writeToLog ("The preset load was not done: " + r.getErrorMessage());

    return true;
}

bool UserPresetHandler::UndoableUserPresetLoad::undo()
{
    const auto r = getMainController()->getUserPresetHandler().applyUserPresetTree (oldPreset, newFile, oldFile, false);

    if (r.failed())
        juce::Logger::writeToLog ("The preset load was not undone: " + r.getErrorMessage());

    // JUCE's UndoManager clears its whole history when an undo returns false, so a failure is only
    // logged.
    return true;
}

juce::UndoableAction* UserPresetHandler::UndoableUserPresetLoad::createCoalescedAction (juce::UndoableAction* nextAction)
{
    // Joining a load from A to B with one from B to C gives a single step from A to C.
    if (auto* next = dynamic_cast<UndoableUserPresetLoad*> (nextAction))
        return new UndoableUserPresetLoad (getMainController(), oldFile, next->newFile, next->newPreset, oldPreset);

    return nullptr;
}

} // namespace quor
