// Copies of node trees for pasting and duplicating, and the renaming of references.

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

#include <unordered_set>

namespace nodeflow
{

namespace treecopies_detail
{
namespace ids = PropertyIds;

// Calls f with the tree and every tree below it, depth first, parents first, without
// recursion (hostile trees may nest deeply).
template <typename Function>
void forEachTree (juce::ValueTree root, Function&& f)
{
    juce::Array<juce::ValueTree> stack;
    stack.add (root);

    while (! stack.isEmpty())
    {
        auto t = stack.removeAndReturn (stack.size() - 1);
        f (t);

        for (int i = t.getNumChildren(); --i >= 0;)
            stack.add (t.getChild (i));
    }
}
} // namespace treecopies_detail

using namespace treecopies_detail;

juce::ValueTree DspNetwork::copyTreeWithUniqueIds (const juce::ValueTree& tree, juce::Array<IdChange>& idChanges,
                                                   bool updateReferences) const
{
    auto copy = tree.createCopy();

    forEachTree (copy, [] (juce::ValueTree& t) {
        if (t.hasProperty (ids::Automated) && (bool) t[ids::Automated])
            t.removeProperty (ids::Automated, nullptr);
    });

    juce::StringArray reserved;

    for (auto* n : getNodeList())
        reserved.add (n->getId());

    for (const auto& change : idChanges)
        reserved.add (change.second);

    // The ids the copy's nodes hold are reserved before any is changed: a tree from elsewhere
    // (another network's clipboard) may hold the id a renamed node would get ("g1" and "g2"
    // pasted where a "g1" is), and a hand-written one may hold an id twice.
    std::unordered_set<juce::String> copiedIds;

    forEachTree (copy, [&] (juce::ValueTree& t) {
        if (t.hasType (ids::Node) && copiedIds.insert (t[ids::ID].toString()).second)
            reserved.add (t[ids::ID].toString());
    });

    // A reference names the first node of its id: the references follow the renaming of a
    // node whose id the network has, not that of a later node of the same id in the copy.
    auto followed = idChanges;
    std::unordered_set<juce::String> met;

    forEachTree (copy, [&] (juce::ValueTree& t) {
        if (! t.hasType (ids::Node))
            return;

        const auto oldId = t[ids::ID].toString();
        const auto repeated = ! met.insert (oldId).second;

        if (oldId.isEmpty() || (! repeated && getNodeFromVar (oldId).isVoid()))
            return;

        const auto newId = makeNextNodeId (oldId, reserved);
        idChanges.add ({ oldId, newId });

        if (! repeated)
            followed.add ({ oldId, newId });

        t.setProperty (ids::ID, newId, nullptr);
    });

    // No new id is an id of the copy, so no renaming meets another's result.
    if (updateReferences)
        for (const auto& change : followed)
            updateIdReferences (copy, change.first, change.second);

    return copy;
}

void DspNetwork::updateIdReferences (juce::ValueTree tree, const juce::String& oldId, const juce::String& newId)
{
    static const juce::Identifier connectionProperty ("Connection"), modulationTarget ("ModulationTarget");

    forEachTree (tree, [&] (juce::ValueTree& t) {
        if (t.hasType (ids::Property) && t[ids::ID].toString() == connectionProperty.toString()
            && t[ids::Value].toString() == oldId)
            t.setProperty (ids::Value, newId, nullptr);
    });

    forEachTree (tree, [&] (juce::ValueTree& t) {
        if ((t.hasType (ids::Connection) || t.hasType (modulationTarget) || t.hasType (ids::SwitchTarget))
            && t[ids::NodeId].toString() == oldId)
            t.setProperty (ids::NodeId, newId, nullptr);
    });
}

} // namespace nodeflow
