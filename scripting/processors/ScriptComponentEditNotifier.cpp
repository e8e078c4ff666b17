/*
 * Tracks which script components the interface designer has selected and passes selection and
 * property changes to the listeners showing the same processor. Changes to the selection end in
 * sendSelectionChange, property writes go through setComponentProperty, and both messages share
 * one filter that compares each listener's processor with currentProcessor. Undoable edits wrap
 * setComponentProperty in an action that the undo manager owns and replays.
 */
#include "scripting/processors/ScriptComponentEditNotifier.h"

#include "core/processors/Processor.h"

namespace quor
{

// Holds the components selected when the action was made, so undo and redo reach those even after
// the selection has changed.
class ScriptComponentEditNotifier::PropertyChange : public juce::UndoableAction
{
public:
    PropertyChange (ScriptComponentEditNotifier& n, const Selection& s, const juce::Identifier& i, const juce::var& v, bool notify)
        : notifier (n), id (i), newValue (v), notifyListeners (notify)
    {
        for (auto* c : s)
            components.add (c);
    }

    bool perform() override
    {
        // Redo calls perform() again; without clearing, the values would be appended and undo()
        // would read the outdated ones at the front.
        oldValues.clear();

        for (auto& c : components)
        {
            auto* live = c.get();

            if (live == nullptr)
                return false;

            // Read before the write below, and added once per component, so that oldValues[i]
            // belongs to components[i] in undo().
            oldValues.add (live->getScriptProperty (id));
            notifier.setComponentProperty (live, id, newValue, notifyListeners);
        }

        return true;
    }

    bool undo() override
    {
        for (int i = 0; i < components.size(); ++i)
        {
            auto* live = components.getReference (i).get();

            // Returning false makes the juce::UndoManager clear its whole history.
            if (live == nullptr)
                return false;

            notifier.setComponentProperty (live, id, oldValues[i], notifyListeners);
        }

        return true;
    }

private:
    ScriptComponentEditNotifier& notifier;
    // Weak, so that the undo history doesn't keep removed components alive.
    juce::Array<juce::WeakReference<EditableScriptComponent>> components;
    juce::Array<juce::var> oldValues;
    juce::Identifier id;
    juce::var newValue;
    bool notifyListeners;
};

ScriptComponentEditNotifier::ScriptComponentEditNotifier() = default;

ScriptComponentEditNotifier::~ScriptComponentEditNotifier()
{
    selection.clear();
}

void ScriptComponentEditNotifier::addListener (ScriptComponentEditListener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void ScriptComponentEditNotifier::removeListener (ScriptComponentEditListener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

// Also drops expired listeners on the way. When currentProcessor is null, the listeners that show
// no processor are the ones called.
template <typename F>
void ScriptComponentEditNotifier::forEachListenerOfCurrentProcessor (F&& f)
{
    for (int i = 0; i < listeners.size();)
    {
        auto* l = listeners.getReference (i).get();

        if (l == nullptr)
        {
            // The next entry moves to index i, so i must not advance here.
            listeners.remove (i);
            continue;
        }

        if (l->getShownProcessor() == currentProcessor.get())
            f (*l);

        ++i;
    }
}

void ScriptComponentEditNotifier::sendSelectionChange()
{
    forEachListenerOfCurrentProcessor ([] (ScriptComponentEditListener& l) { l.selectionChanged(); });
}

void ScriptComponentEditNotifier::sendPropertyChange (const juce::Identifier& id, const juce::var& newValue)
{
    forEachListenerOfCurrentProcessor ([&] (ScriptComponentEditListener& l)
    {
        for (auto* c : selection)
            if (c != nullptr)
                l.propertyChanged (c, id, newValue);
    });
}

void ScriptComponentEditNotifier::setSelection (Selection& newSelection)
{
    bool same = newSelection.size() == selection.size();

    // Compares by position: the same components in another order count as a new selection.
    for (int i = 0; same && i < selection.size(); ++i)
        same = newSelection.getObjectPointer (i) == selection.getObjectPointer (i);

    if (! same)
    {
        selection.swapWith (newSelection);
        sendSelectionChange();
    }

    newSelection.clear();
}

void ScriptComponentEditNotifier::clearSelection (bool sendMessage)
{
    // currentProcessor stays set, so the message below still reaches the listeners of the
    // processor whose selection was emptied.
    selection.clear();

    if (sendMessage)
        sendSelectionChange();
}

void ScriptComponentEditNotifier::selectOnly (EditableScriptComponent* c)
{
    if (c == nullptr)
    {
        clearSelection (true);
        return;
    }

    // Cleared without a message, because addToSelection sends one for the finished selection.
    selection.clear();
    addToSelection (c);
}

void ScriptComponentEditNotifier::addToSelection (EditableScriptComponent* c)
{
    if (c == nullptr)
        return;

    for (int i = 0; i < selection.size();)
    {
        auto* s = selection.getObjectPointer (i);

        if (s == c || s == c->getParentScriptComponent())
            return;

        // With knobA, label and knobB selected, adding the panel that is the parent of both knobs
        // leaves label, panel.
        if (s->getParentScriptComponent() == c)
        {
            selection.remove (i);
            continue;
        }

        ++i;
    }

    selection.add (c);
    // Must be set before the message, which is filtered by it.
    currentProcessor = c->getOwningProcessor();
    sendSelectionChange();
}

void ScriptComponentEditNotifier::setComponentProperty (EditableScriptComponent* c, const juce::Identifier& id,
                                                        const juce::var& value, bool notifyListeners)
{
    if (c == nullptr)
        return;

    c->setScriptProperty (id, value);

    if (notifyListeners)
        sendPropertyChange (id, value);
}

bool ScriptComponentEditNotifier::performUndoablePropertyChange (const juce::Identifier& id, const juce::var& newValue, bool notifyListeners)
{
    // The undo manager takes ownership of the action and performs it at once. Calls without a
    // beginNewTransaction() between them are undone in one step.
    return undoManager.perform (new PropertyChange (*this, selection, id, newValue, notifyListeners));
}

} // namespace quor
