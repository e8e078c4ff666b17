#pragma once

#include "node_network/core/NodeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nodeflow
{

/** A typed setting of a node that is not automated (a smoothing time, a mode name, a
    cable name...). It stores its value as one "Property" child ("ID", "Value") of the
    node's "Properties" tree, so it is saved, copied and undone with the network.

    initialise binds the property to a node: the "Property" child is found by id, or made
    with the default value. The typed subclass then follows the tree's "Value".

    The property keeps only a weak reference to the node's network: an owner that outlives
    the network (an editor whose node was removed with it) stores nothing after it went, as
    the network's undo manager went with it.

    Thread contract: bound, changed and notified on the thread that edits the network.
*/
class NodeProperty
{
public:
    NodeProperty (const juce::Identifier& id, const juce::var& defaultValue);
    virtual ~NodeProperty();

    /** Binds the property to the node (see the class comment). Returns true. */
    bool initialise (NodeBase* node);

    /** The id text (empty before binding). */
    juce::String getId() const { return idText; }

    juce::ValueTree getPropertyTree() const { return propertyTree; }

    /** A value whose source is the tree's "Value", with the network's undo manager (none
        once the network went). */
    juce::Value asJuceValue();

    /** True when the property was bound to a node of a network that has been freed since. */
    bool hasLostItsNetwork() const noexcept;

    /** The bound network's undo manager (null while undo is off, before binding, and once the
        network went). */
    juce::UndoManager* getNetworkUndoManager() const;

    const juce::Identifier& getIdentifier() const noexcept { return id; }
    const juce::var& getDefaultValue() const noexcept { return defaultValue; }

protected:
    /** Called at the end of initialise: the typed subclass starts following the tree. */
    virtual void postInit (NodeBase* node) = 0;

    juce::WeakReference<DspNetwork> network;
    bool boundToNetwork = false;
    juce::ValueTree propertyTree;
    juce::String idText;
    const juce::Identifier id;
    const juce::var defaultValue;

    JUCE_DECLARE_NON_COPYABLE (NodeProperty)
};

/** A node property of type int, juce::String or bool with a cached value.

    The cache follows every change of the tree's "Value" that reaches the property's tree
    listener: changes from widgets, scripts and other properties bound to the same tree,
    undo and redo alike, also a change back to an earlier value. A value stored through
    storeValue updates the cache at once and does not call the property's own change
    callback; every other change calls it with ("Value", the new value).
*/
template <typename T>
class NodePropertyT : public NodeProperty,
                      private juce::ValueTree::Listener
{
public:
    using ChangeCallback = std::function<void (juce::Identifier, juce::var)>;

    NodePropertyT (const juce::Identifier& id, const T& defaultValue);
    ~NodePropertyT() override;

    /** Writes the tree's "Value" (when bound) through the undo manager and sets the cache.
        Once the bound network went, only the cache is set (the undo manager is gone). */
    void storeValue (const T& newValue, juce::UndoManager* um);

    /** The cached value: what the owning node reads as its setting. */
    T getValue() const { return value; }

    /** Called with ("Value", new value) for every change not made by storeValue; once at
        binding, with the stored value. */
    void setAdditionalCallback (const ChangeCallback& callback) { changeCallback = callback; }

private:
    void postInit (NodeBase* node) override;
    void update (const juce::var& newValue);
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    static T fromVar (const juce::var& v);

    ChangeCallback changeCallback;
    T value;
    bool storing = false;
};

extern template class NodePropertyT<int>;
extern template class NodePropertyT<juce::String>;
extern template class NodePropertyT<bool>;

/** A combo box that edits a string property of a node (a mode such as "Linear Ramp").

    initModes fills it once with the mode names and binds the property; later calls change
    nothing. A change of the box stores its text into the property (with the network's undo
    manager of that moment); once the network went (the box outlives its node), a change of
    the box writes nothing. Any other change of the property shows its new text later on the
    message thread (dropped once the box is gone).

    The look-and-feel is a plain one of its own until the node editors' combo-box look
    exists.
*/
class ComboBoxWithModeProperty : public juce::ComboBox,
                                 private juce::ComboBox::Listener
{
public:
    ComboBoxWithModeProperty (const juce::String& defaultMode, const juce::Identifier& propertyId);
    ~ComboBoxWithModeProperty() override;

    void initModes (const juce::StringArray& modes, NodeBase* node);

    NodePropertyT<juce::String>& getModeProperty() noexcept { return mode; }
    bool isInitialised() const noexcept { return initialised; }

private:
    void modeChanged (const juce::Identifier& id, const juce::var& newValue);
    void comboBoxChanged (juce::ComboBox* box) override;

    bool initialised = false;
    NodePropertyT<juce::String> mode;
    juce::LookAndFeel_V4 lookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboBoxWithModeProperty)
};

} // namespace nodeflow
