/*
 * Keeps a node's settings in step with "Property" children of its value tree and lets a combo box
 * edit one of them. Binding finds or makes the child, then postInit attaches the typed class as a
 * listener, so edits from elsewhere run through update into the cached value and on to the change
 * callback. Writes go the other way through storeValue, which raises a flag so that its own edit
 * does not come back as a callback. The weak network reference decides whether a write still
 * reaches the tree.
 */
#include "node_network/properties/NodeProperty.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueTreeHelpers.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace nodeflow
{

namespace nodeproperty_detail
{
namespace ids = PropertyIds;
} // namespace nodeproperty_detail

using namespace nodeproperty_detail;

//==============================================================================
NodeProperty::NodeProperty (const juce::Identifier& propertyId, const juce::var& defaultVar)
    : id (propertyId),
      defaultValue (defaultVar)
{
}

NodeProperty::~NodeProperty() = default;

bool NodeProperty::initialise (NodeBase* node)
{
    if (node == nullptr)
        return true;

    idText = id.toString();
    network = node->getRootNetwork();
    boundToNetwork = network != nullptr;
    auto* undoManager = getNetworkUndoManager();

    auto nodeTree = node->getValueTree();
    auto properties = nodeTree.getOrCreateChildWithName (ids::Properties, undoManager);
    propertyTree = properties.getChildWithProperty (ids::ID, idText);

    if (! propertyTree.isValid())
    {
        // The child is filled without undo while it is still detached, so only the append below is
        // undoable and an undo takes the child away whole.
        propertyTree = juce::ValueTree (ids::Property);
        propertyTree.setProperty (ids::ID, idText, nullptr);
        propertyTree.setProperty (ids::Value, defaultValue, nullptr);
        properties.appendChild (propertyTree, undoManager);
    }

    postInit (node);
    return true;
}

juce::Value NodeProperty::asJuceValue()
{
    return propertyTree.getPropertyAsValue (ids::Value, getNetworkUndoManager());
}

bool NodeProperty::hasLostItsNetwork() const noexcept
{
    // The weak reference is null both before binding and after the network is freed; the flag set
    // by initialise tells the two apart.
    return boundToNetwork && network == nullptr;
}

juce::UndoManager* NodeProperty::getNetworkUndoManager() const
{
    if (auto* n = network.get())
        return n->getUndoManager();

    return nullptr;
}

//==============================================================================
template <typename T>
T NodePropertyT<T>::fromVar (const juce::var& v)
{
    if constexpr (std::is_same_v<T, int>)
    {
        // A text holding a number reads as that number; anything that is no finite number
        // reads as 0, numbers beyond int are limited to it.
        const auto d = v.isString() ? quor::parser_text::readNumber (v.toString().trim()) : quor::parser_text::toDouble (v);
        // The limit comes before the cast because casting a double beyond int is undefined: 3e9
        // becomes 2147483647, while 2.9 is cut to 2.
        return std::isfinite (d) ? (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d) : 0;
    }
    else if constexpr (std::is_same_v<T, bool>)
    {
        return (bool) v;
    }
    else
    {
        return v.toString();
    }
}

template <typename T>
NodePropertyT<T>::NodePropertyT (const juce::Identifier& propertyId, const T& defaultValueToUse)
    : NodeProperty (propertyId, juce::var (defaultValueToUse)),
      value (defaultValueToUse)
{
}

template <typename T>
NodePropertyT<T>::~NodePropertyT()
{
    propertyTree.removeListener (this);
}

template <typename T>
void NodePropertyT<T>::postInit (NodeBase*)
{
    propertyTree.addListener (this);
    // A callback set before initialise gets the stored value here; one set afterwards, as in
    // initModes, misses it and needs a first call of its own.
    update (propertyTree[ids::Value]);
}

template <typename T>
void NodePropertyT<T>::update (const juce::var& newValue)
{
    value = fromVar (newValue);

    if (changeCallback && ! storing)
        changeCallback (ids::Value, newValue);
}

template <typename T>
void NodePropertyT<T>::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == propertyTree && property == ids::Value)
        update (tree[ids::Value]);
}

template <typename T>
void NodePropertyT<T>::storeValue (const T& newValue, juce::UndoManager* um)
{
    if (propertyTree.isValid() && ! hasLostItsNetwork())
    {
        // The tree calls its listeners inside setProperty, so update runs while the flag is up: it
        // refreshes the cache but skips the callback. The setter restores the flag on leaving the
        // scope.
        const juce::ScopedValueSetter<bool> svs (storing, true);
        quor::valuetree::Helpers::setProperty (propertyTree, ids::Value, juce::var (newValue), um);
    }

    value = newValue;
}

// The template bodies live in this file, so another value type needs a line here and an extern one
// in the header.
template class NodePropertyT<int>;
template class NodePropertyT<juce::String>;
template class NodePropertyT<bool>;

//==============================================================================
ComboBoxWithModeProperty::ComboBoxWithModeProperty (const juce::String& defaultMode, const juce::Identifier& propertyId)
    : mode (propertyId, defaultMode)
{
    setLookAndFeel (&lookAndFeel);
    addListener (this);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
}

ComboBoxWithModeProperty::~ComboBoxWithModeProperty()
{
    removeListener (this);
    // The look-and-feel is a member and dies before the ComboBox base, which must not keep a
    // pointer to it.
    setLookAndFeel (nullptr);
    masterReference.clear();
}

void ComboBoxWithModeProperty::initModes (const juce::StringArray& modes, NodeBase* node)
{
    if (initialised)
        return;

    clear (juce::dontSendNotification);
    addItemList (modes, 1);

    mode.initialise (node);
    mode.setAdditionalCallback ([this] (juce::Identifier id, juce::var v) { modeChanged (id, v); });
    modeChanged (ids::Value, mode.getValue());

    initialised = true;
}

void ComboBoxWithModeProperty::modeChanged (const juce::Identifier&, const juce::var& newValue)
{
    juce::WeakReference<ComboBoxWithModeProperty> weakThis (this);
    const auto text = newValue.toString();

    // The text travels by copy, since the property may change again before the message runs.
    // Setting it without notification keeps the box from storing it back.
    juce::MessageManager::callAsync ([weakThis, text] {
        if (auto* box = weakThis.get())
            box->setText (text, juce::dontSendNotification);
    });
}

void ComboBoxWithModeProperty::comboBoxChanged (juce::ComboBox*)
{
    // The undo manager is the network's of this moment: a box that outlived its network
    // (an editor kept after its node went) writes nothing.
    if (initialised && ! mode.hasLostItsNetwork())
        mode.storeValue (getText(), mode.getNetworkUndoManager());
}

} // namespace nodeflow
