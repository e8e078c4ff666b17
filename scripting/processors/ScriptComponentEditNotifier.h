#pragma once

#include "scripting/processors/EditableScriptComponent.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

class Processor;

/** Shows the interface designer's selection: told when it changes and when a property of
    the selected components changes. A listener only hears about the processor it shows. */
class ScriptComponentEditListener
{
public:
    explicit ScriptComponentEditListener (Processor* shownProcessor) : processor (shownProcessor) {}
    virtual ~ScriptComponentEditListener() = default;

    virtual void selectionChanged() = 0;
    virtual void propertyChanged (EditableScriptComponent* c, const juce::Identifier& id, const juce::var& newValue) = 0;

    Processor* getShownProcessor() const { return processor.get(); }

private:
    juce::WeakReference<Processor> processor;
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComponentEditListener)
};

/** The main controller's record of which script components are being edited: the current
    selection (in selection order), the processor it belongs to, the designer's undo manager
    (30,000 units, at least 30 transactions) and the listeners that show the selection.

    Selection rules: adding a component whose parent is selected changes nothing; adding the
    parent of selected components replaces them. A compilation and a processor's deletion
    empty the selection. Dead listeners are dropped at the next message.

    Threads: message thread only; no lock of its own.
*/
class ScriptComponentEditNotifier
{
public:
    using Selection = juce::ReferenceCountedArray<EditableScriptComponent>;

    ScriptComponentEditNotifier();
    ~ScriptComponentEditNotifier();

    void addListener (ScriptComponentEditListener* l);
    void removeListener (ScriptComponentEditListener* l);
    int getNumListeners() const noexcept { return listeners.size(); }

    void sendSelectionChange();
    void sendPropertyChange (const juce::Identifier& id, const juce::var& newValue);

    /** Swaps in the new selection unless it equals the current one; the argument is emptied. */
    void setSelection (Selection& newSelection);
    void clearSelection (bool sendMessage);
    void selectOnly (EditableScriptComponent* c);
    void addToSelection (EditableScriptComponent* c);
    Selection getSelection() const { return selection; }

    bool isCurrentProcessor (Processor* p) const { return currentProcessor.get() == p; }

    /** Sets the property (with the model's notification) and tells the listeners when asked. */
    void setComponentProperty (EditableScriptComponent* c, const juce::Identifier& id, const juce::var& value, bool notifyListeners);

    /** An undoable change of one property over the selection; undo restores each old value. */
    bool performUndoablePropertyChange (const juce::Identifier& id, const juce::var& newValue, bool notifyListeners);

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

private:
    class PropertyChange;

    template <typename F>
    void forEachListenerOfCurrentProcessor (F&& f);

    juce::WeakReference<Processor> currentProcessor;
    juce::UndoManager undoManager { 30000, 30 };
    juce::Array<juce::WeakReference<ScriptComponentEditListener>> listeners;
    Selection selection;

    JUCE_DECLARE_NON_COPYABLE (ScriptComponentEditNotifier)
};

} // namespace quor
