#include "scripting/content/PanelComplexDataUndoEvent.h"

#include "scripting_base/builtins/ScriptValueGraph.h"

namespace quor
{

PanelComplexDataUndoEvent::PanelComplexDataUndoEvent (ScriptComponent* p, int index, const juce::var& oldV, const juce::var& newV)
    : oldValue (ScriptValueGraph::copyDeeply (oldV)), newValue (ScriptValueGraph::copyDeeply (newV)), panel (p), componentIndex (index)
{
}

bool PanelComplexDataUndoEvent::perform() { return apply (newValue); }
bool PanelComplexDataUndoEvent::undo() { return apply (oldValue); }

bool PanelComplexDataUndoEvent::apply (const juce::var& value)
{
    auto* p = panel.get();

    if (p == nullptr)
        return false;

    // The panel gets a copy of its own: a script that changes the value later does not
    // change what undo restores.
    p->setValue (ScriptValueGraph::copyDeeply (value));
    p->changed();
    return true;
}

} // namespace quor
