#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace nodeflow
{

class DspNetwork;
class NodeBase;

/** The registry of one node family: its node ids and a creator for each. A node's
    type path ("FactoryPath") is the family id, a dot and the node id.

    Filled in the family's constructor and read afterwards, on the thread that
    builds networks, under the network's locks; it holds no lock of its own. The
    network owns its factories and outlives them, so the network pointer is
    plain; others refer to a factory through weak references.
*/
class NodeFactory
{
public:
    using CreateFunction = std::function<NodeBase* (DspNetwork*, juce::ValueTree)>;

    struct Item
    {
        CreateFunction createFunction;
        juce::Identifier id;
    };

    explicit NodeFactory (DspNetwork* network);
    virtual ~NodeFactory();

    /** The family id ("container", "core", "project"...). */
    virtual juce::Identifier getId() const = 0;

    /** Points the factory at the network that asks next. */
    void setNetwork (DspNetwork* newNetwork) noexcept { network = newNetwork; }
    DspNetwork* getNetwork() const noexcept { return network; }

    /** Appends a node type with one variant. */
    void registerNode (const juce::Identifier& id, CreateFunction monoCreator);

    /** Appends a node type with a polyphonic variant: the polyphonic item first,
        then the monophonic one under the same id. */
    void registerPolyNode (const juce::Identifier& id, CreateFunction polyCreator, CreateFunction monoCreator);

    /** Builds the node of the tree's "FactoryPath" when the path names this family
        and a registered id (the polyphonic variant first when asked); else null. */
    NodeBase* createNode (juce::ValueTree nodeTree, bool createPolyIfPossible) const;

    /** "family.id" of every monophonic item, in order. */
    juce::StringArray getModuleList() const;

    /** The ids of the polyphonic items, in order. */
    juce::StringArray getPolyphonicIds() const;

protected:
    /** Sorts both lists (each when it holds two items or more) by id in natural order
        (juce::String::compareNatural: case-insensitive, digit runs by value). */
    void sortItemsById();

    juce::Array<Item> monoNodes;
    juce::Array<Item> polyNodes;

private:
    static const Item* findItem (const juce::Array<Item>& items, const juce::String& nodeId);

    DspNetwork* network = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeFactory)
    JUCE_DECLARE_NON_COPYABLE (NodeFactory)
};

} // namespace nodeflow
