#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor { class PooledUIUpdater; }

namespace nodeflow
{

class NodeBase;

/** The one table through which the network finds the graph editor's components without
    including them: the editor area fills it at start-up (or on first use of its boxes), the
    product builds and runs without it.

    Three kinds of entries, each keyed by factory path ("core.gain", "container.split"):
    - node components: the box of a node that is not a container;
    - container components: the box of a container;
    - extra editors: the component a node of that path shows inside its box, made from the
      hosted object's address (the node types without an editor of their own ask here, so an
      editor added later needs no change to the node library).
    The empty path is the default entry of the node and container kinds.

    Thread contract: any thread may register or look up (a lock guards the table; it is
    never touched by the audio thread). Creators run on the calling thread, which for the
    components is the message thread. */
class NodeEditorRegistry
{
public:
    /** Makes the box of the node; owned by the caller. */
    using ComponentCreator = std::function<juce::Component* (NodeBase* node)>;

    /** Makes the extra editor of the hosted object (address already offset); owned by the caller. */
    using ExtraEditorCreator = std::function<juce::Component* (void* object, quor::PooledUIUpdater* updater)>;

    static void registerNodeComponent (const juce::String& factoryPath, ComponentCreator creator);
    static void registerContainerComponent (const juce::String& factoryPath, ComponentCreator creator);
    static void registerExtraEditor (const juce::String& factoryPath, ExtraEditorCreator creator);

    /** Removes the entries of the path from all three kinds. */
    static void unregister (const juce::String& factoryPath);

    static bool hasExtraEditor (const juce::String& factoryPath);

    /** The box for the node: the entry of its path in the container or node kind (by
        whether the node is a container), else that kind's default entry; null when neither
        exists (no editor is registered). */
    static juce::Component* createComponent (NodeBase* node);

    /** The extra editor of the path for the object; null without an entry. */
    static juce::Component* createExtraEditor (const juce::String& factoryPath, void* object, quor::PooledUIUpdater* updater);
};

} // namespace nodeflow
