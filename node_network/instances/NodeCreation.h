#pragma once

#include "node_network/core/NetworkIds.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/InterpretedNode.h"

#include <type_traits>

namespace quor { class PooledUIUpdater; }

/** The create functions of the node library: one template per host kind, instantiated
    per node class T (a plain object class hosted through an opaque node).

    Each builds, in this order: the host node (with the network and the node tree), for a
    cable node the function that finds T's output holder, the opaque node's object (T)
    with its callback table, flags and parameter descriptions, the editor's byte offset
    when the editor works on T's complex-data holder, the initialise call, the node
    parameters, and the editor factory (E::createExtraComponent; NoEditor for node types
    without one). The node that is returned is complete; the caller owns it.

    Runs on the thread that builds the network; no lock is taken here.
*/
namespace nodeflow::instances
{

/** The editor factory of node types without an editor of their own: their box shows what
    the graph editor registered for their factory path (NodeEditorRegistry), so an editor
    added later needs no change here. createExtraComponent alone never makes one. */
struct NoEditor
{
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater*) { return nullptr; }

    /** The creator that asks the registry for the path's extra editor when it runs. */
    static WrapperNode::ExtraComponentCreator forPath (const juce::String& factoryPath)
    {
        return [factoryPath] (void* object, quor::PooledUIUpdater* updater) {
            return NodeEditorRegistry::createExtraEditor (factoryPath, object, updater);
        };
    }

    /** Sets the node's creator to the registry lookup of its factory path. */
    static void attachTo (WrapperNode& n)
    {
        n.setExtraComponentCreator (forPath (n.getValueTree()[PropertyIds::FactoryPath].toString()));
    }
};

namespace detail
{
template <typename T, typename = void> struct hasDataHolderOffset : std::false_type {};
template <typename T> struct hasDataHolderOffset<T, std::void_t<decltype (int (T::getDataHolderOffset()))>> : std::true_type {};

/** The rest of every create function once the opaque node holds T: the offset that
    points the editor at T's data holder (T::getDataHolderOffset()) when the editor edits
    it, the initialise call and the parameters, then the editor factory. */
template <typename T, typename Editor, bool EditorUsesDataHolder, typename HostType>
NodeBase* finish (std::unique_ptr<HostType> n)
{
    if constexpr (EditorUsesDataHolder)
    {
        static_assert (hasDataHolderOffset<T>::value, "a node whose editor edits its data holder tells where the holder is");
        n->setObjectOffset (T::getDataHolderOffset());
    }

    n->finishCreation();

    if constexpr (std::is_same_v<Editor, NoEditor>)
        NoEditor::attachTo (*n);
    else
        n->setExtraComponentCreator (&Editor::createExtraComponent);

    return n.release();
}
} // namespace detail

/** A signal node (InterpretedNode) hosting T. */
template <typename T, typename Editor = NoEditor, bool EditorUsesDataHolder = false>
NodeBase* createSignalNode (DspNetwork* network, juce::ValueTree tree)
{
    auto n = std::make_unique<InterpretedNode> (network, tree);
    n->getOpaqueNode().template create<T>();
    return detail::finish<T, Editor, EditorUsesDataHolder> (std::move (n));
}

/** A modulation node (InterpretedModNode) hosting T: T's modulation query feeds the
    node's output after each callback. */
template <typename T, typename Editor = NoEditor, bool EditorUsesDataHolder = false>
NodeBase* createModNode (DspNetwork* network, juce::ValueTree tree)
{
    auto n = std::make_unique<InterpretedModNode> (network, tree);
    n->getOpaqueNode().template create<T>();
    return detail::finish<T, Editor, EditorUsesDataHolder> (std::move (n));
}

/** The output holder inside T (T derives from mothernode and has getParameter()); the
    address it is given is the node's object address, T's mothernode part. */
template <typename T>
parameter::dynamic_base_holder* getSingleHolder (void* object)
{
    static_assert (std::is_base_of_v<mothernode, T>);
    return &static_cast<T*> (static_cast<mothernode*> (object))->getParameter();
}

/** A cable node (InterpretedCableNode) hosting T, which owns its outputs. WithHolder: T
    has a single output holder that the node reports; without, the node reports none (T
    has several outputs or none). */
template <typename T, bool WithHolder, typename Editor = NoEditor, bool EditorUsesDataHolder = false>
NodeBase* createCableNode (DspNetwork* network, juce::ValueTree tree)
{
    auto n = std::make_unique<InterpretedCableNode> (network, tree);

    if constexpr (WithHolder)
        n->setHolderLocator (&getSingleHolder<T>);

    n->getOpaqueNode().template create<T>();
    return detail::finish<T, Editor, EditorUsesDataHolder> (std::move (n));
}

/** The creator of node types whose own issue has not landed yet: no node (the network
    reports the path as one it can't create). */
inline NodeBase* createUnavailable (DspNetwork*, juce::ValueTree) { return nullptr; }

} // namespace nodeflow::instances
