#pragma once

#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** A panel value change that the control undo manager can undo, for values that are arrays
    or objects (setPanelValueWithUndo; plain numbers take an UndoableControlEvent of the
    processor attribute instead). It keeps copies of both values: perform sets the new one
    and runs the panel's control callback (changed), undo does the same with the old one.
    Both fail, doing nothing, once the panel is gone.

    Threads: runs on the thread that performs or undoes it (the scripting thread through the
    script's undo calls, or whoever drives the undo manager). */
class PanelComplexDataUndoEvent : public juce::UndoableAction
{
public:
    PanelComplexDataUndoEvent (ScriptComponent* panel, int componentIndex, const juce::var& oldValue, const juce::var& newValue);

    bool perform() override;
    bool undo() override;

    int getComponentIndex() const noexcept { return componentIndex; }

private:
    bool apply (const juce::var& value);

    const juce::var oldValue, newValue;
    juce::WeakReference<ScriptComponent> panel;
    const int componentIndex;
};

} // namespace quor
