/*
 * Saves a processor with its subtree as a ValueTree and restores it, directly or from compressed
 * Base64 text. Saving recurses through each child's saveToValueTree. Restoring works in two passes
 * per level: a chain first creates its dynamic children with type and id only, then each child is
 * paired with its node and loads its own state from it, which leads back here one level deeper.
 * Nodes that can't be used are logged and passed over, so one bad node doesn't stop its siblings.
 */
#include "core/processors/ModuleTree.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/Processor.h"
#include "core/processors/TreeServices.h"
#include "tools/valuetree/ValueConversions.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

namespace quor
{

namespace module_tree_detail
{
// Counts the nested restoreBase calls of the current thread; being thread_local, it needs no lock,
// and restores on other threads don't add to it.
thread_local int restoreDepth = 0;

// Ties the count to a scope, so an early return or an exception lowers it again too.
struct ScopedDepth
{
    ScopedDepth() noexcept { ++restoreDepth; }
    ~ScopedDepth() { --restoreDepth; }
};

/** A part of the tree that is not restored: a line in the process log and in the console of
    the module's engine, where the user of a development tool reads it. */
void reportNotRestored (const Processor& owner, const juce::String& message)
{
    juce::Logger::writeToLog (message);

    // A processor without a main controller has no console, so its message goes to the process log
    // only.
    if (auto* mc = owner.getMainController())
        mc->getConsoleHandler().writeToConsole (message, 1);
}

void logSkipped (const Processor& owner, const juce::ValueTree& node, const juce::String& why)
{
    reportNotRestored (owner, "Module tree: " + owner.getId() + " skips child \"" + node[module_tree::ids::ID].toString()
                                  + "\" (" + node.getType().toString() + " of type \"" + node[module_tree::ids::Type].toString()
                                  + "\"): " + why);
}

// Tells by position and id together whether the node belongs to a built-in chain, which exists
// already and must not be created again. With two internal chains, only nodes 0 and 1 can qualify,
// in either order; a node at index 2 counts as a dynamic child even if it has a chain's id.
bool isInternalChainNode (const Processor& p, int nodeIndex, const juce::ValueTree& node)
{
    if (nodeIndex >= p.getNumInternalChains())
        return false;

    const auto nodeId = node[module_tree::ids::ID].toString();

    for (int i = 0; i < p.getNumInternalChains(); ++i)
        if (auto* c = p.getChildProcessor (i); c != nullptr && c->getId() == nodeId)
            return true;

    return false;
}

/** Why the node cannot become a child of the chain, or an empty text when it can. */
juce::String findCreationRefusal (FactoryType* factory, const juce::ValueTree& node)
{
    if (! node.hasType (module_tree::ids::Processor))
        return "not a processor node";

    if (factory == nullptr)
        return "the chain has no module factory";

    if (node[module_tree::ids::ID].toString().isEmpty())
        return "no id";

    const auto typeText = node[module_tree::ids::Type].toString();

    if (typeText.isEmpty())
        return "no type";

    // Built only after the check for empty text, since a juce::Identifier must not be made from an
    // empty string.
    const juce::Identifier type (typeText);

    if (factory->getProcessorTypeIndex (type) < 0)
        return "unknown type";

    if (! factory->allowType (type))
    {
        auto* c = factory->getConstrainer();
        return "refused here (" + (c != nullptr ? c->getDescription() : juce::String ("not allowed")) + ")";
    }

    return {};
}

/** The first node of the list that is not used yet and restores the child: same id, and
    the child's type when the node names one. */
int findNodeForChild (const Processor& child, const juce::ValueTree& childProcessors, juce::Array<bool>& used)
{
    for (int i = 0; i < childProcessors.getNumChildren(); ++i)
    {
        if (used[i])
            continue;

        const auto node = childProcessors.getChild (i);

        if (! node.hasType (module_tree::ids::Processor) || node[module_tree::ids::ID].toString() != child.getId())
            continue;

        // Marking the node lets children that share an id take their nodes in order: the first
        // child gets the first match, the second child the next one.
        used.set (i, true);
        return i;
    }

    return -1;
}
} // namespace module_tree_detail

namespace module_tree
{

juce::ValueTree saveBase (const Processor& p)
{
    juce::ValueTree v (ids::Processor);
    v.setProperty (ids::Type, p.getType().toString(), nullptr);
    v.setProperty (ids::ID, p.getId(), nullptr);
    v.setProperty (ids::Bypassed, p.isBypassed(), nullptr);

    // Each state as its text, set on the tree itself: a restored state may have any name, and
    // JUCE's conversion of an element reads a name starting "base64:" as a binary value,
    // reserving whatever its count claims.
    juce::ValueTree editorStates (ids::EditorStates);

    for (const auto& nv : p.getEditorStateValues())
        editorStates.setProperty (nv.name, nv.value.toString(), nullptr);

    v.addChild (editorStates, -1, nullptr);

    juce::ValueTree children (ids::ChildProcessors);

    // Each child writes itself through saveToValueTree, so whatever its class adds to the base
    // part is saved with it.
    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        if (auto* c = p.getChildProcessor (i))
            children.addChild (c->saveToValueTree(), -1, nullptr);

    v.addChild (children, -1, nullptr);
    return v;
}

void restoreBase (Processor& p, const juce::ValueTree& v)
{
    using namespace module_tree_detail;

    // The outermost call sees 0 here, so 64 nested levels pass and the 65th is turned away. That
    // processor returns before its bypass and editor states are read and stays as it was created.
    if (restoreDepth >= maxDepth)
    {
        reportNotRestored (p, "Module tree: " + p.getId() + " is nested deeper than " + juce::String (maxDepth) + " levels; its children are not restored");
        return;
    }

    // Lives until the end of the function, so the loads of the children below run with the raised
    // count.
    const ScopedDepth depth;

    p.setBypassed (static_cast<bool> (v.getProperty (ids::Bypassed, false)), dispatch::DispatchType::dontDispatch);
    p.loadEditorStates (v.getChildWithName (ids::EditorStates));

    const auto childProcessors = v.getChildWithName (ids::ChildProcessors);

    // Without a child list there is nothing to restore, and nothing to remove either.
    if (! childProcessors.isValid())
        return;

    // Has to come before the loop below, which pairs nodes with existing children and creates
    // none. The result isn't needed, as every skipped node has been logged by then.
    if (auto* chain = dynamic_cast<Chain*> (&p))
        restoreChainChildren (*chain, childProcessors);

    juce::Array<bool> used;
    // One flag per node, all false at first, so that no node restores two children.
    used.insertMultiple (0, false, childProcessors.getNumChildren());

    for (int i = 0; i < p.getNumChildProcessors(); ++i)
    {
        auto* child = p.getChildProcessor (i);

        if (child == nullptr)
            continue;

        const int nodeIndex = findNodeForChild (*child, childProcessors, used);

        if (nodeIndex < 0)
            continue;

        const auto node = childProcessors.getChild (nodeIndex);
        const auto nodeType = node[ids::Type].toString();

        // A node without a type is accepted on its id alone. A node of another type is logged and
        // stays used, and the child keeps its present state.
        if (nodeType.isNotEmpty() && nodeType != child->getType().toString())
        {
            logSkipped (p, node, "its type does not match " + child->getType().toString());
            continue;
        }

        child->loadFromValueTree (node);
    }
}

juce::ValueTree readStateFromBase64 (const juce::String& text)
{
    juce::MemoryBlock compressed;

    if (BoundedBase64::decode (text.trim(), compressed, maxImportBytes).failed())
        return {};

    // The stream reads the block in place without copying it, so compressed must outlive both
    // streams.
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream unzipper (source);
    juce::MemoryBlock expanded;
    char buffer[8192];

    while (! unzipper.isExhausted())
    {
        const int n = unzipper.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        // Checked before appending, so the expanded data never exceeds the limit however small the
        // compressed text is. With the 8192-byte buffer, 4096 full reads reach exactly 32 MB and
        // still pass; one more byte gives an invalid tree.
        if (expanded.getSize() + (size_t) n > maxImportBytes)
            return {};

        expanded.append (buffer, (size_t) n);
    }

    juce::ValueTree tree;

    // A refusal is only logged here; callers find out by testing the returned tree with isValid.
    if (const auto r = BoundedValueTreeReader::read (expanded, tree); r.failed())
        juce::Logger::writeToLog ("Module tree: a module state text was refused: " + r.getErrorMessage());

    return tree;
}

juce::Result importStateFromBase64 (Processor& p, const juce::String& text)
{
    const auto v = readStateFromBase64 (text);

    if (! v.isValid() || ! v.hasType (ids::Processor))
        return juce::Result::fail ("The module state of " + p.getId() + " can't be read");

    const auto type = v[ids::Type].toString();

    if (type != p.getType().toString())
        return juce::Result::fail ("The module state is of type \"" + type + "\", not \"" + p.getType().toString() + "\" like " + p.getId());

    // Held as a copy, so the setId below can't alter it before it is put back.
    const auto oldId = p.getId();
    const auto treeId = v[ids::ID].toString();

    if (treeId.isNotEmpty())
        p.setId (treeId);

    p.loadFromValueTree (v);
    p.setId (oldId);
    return juce::Result::ok();
}

} // namespace module_tree

bool restoreChainChildren (Chain& chain, const juce::ValueTree& childProcessors)
{
    using namespace module_tree_detail;

    // Chain and Processor are separate interfaces of the same object; the cast reaches the
    // processor side, which has the id, the live flag and the children.
    auto* p = dynamic_cast<Processor*> (&chain);
    auto* handler = chain.getHandler();

    if (p == nullptr || handler == nullptr)
        return false;

    const bool wasLive = p->isLive();
    handler->clearAsync (nullptr);

    // If emptying the chain changed its live flag, the earlier state is put back under the tree
    // lock before children are added, because the handler's add depends on whether the chain is
    // live.
    if (p->isLive() != wasLive)
    {
        tree_services::ScopedTreeChangeLock sl (*p->getMainController(), true);
        p->setLiveFlagRecursive (wasLive);
    }

    auto* factory = chain.getFactoryType();
    bool allCreated = true;
    int numCreated = 0;

    for (int i = 0; i < childProcessors.getNumChildren(); ++i)
    {
        const auto node = childProcessors.getChild (i);

        if (isInternalChainNode (*p, i, node))
            continue;

        // Counts created children only; internal chain nodes and skipped nodes don't use up the
        // limit. The loop goes on past the limit, so each surplus node is logged as well.
        if (numCreated >= module_tree::maxChildrenPerChain)
        {
            logSkipped (*p, node, "the chain holds " + juce::String (module_tree::maxChildrenPerChain) + " children already");
            allCreated = false;
            continue;
        }

        // Also covers a null factory and an unlisted type, so the code below can use the factory
        // and a valid type index without further checks.
        if (const auto refusal = findCreationRefusal (factory, node); refusal.isNotEmpty())
        {
            logSkipped (*p, node, refusal);
            allCreated = false;
            continue;
        }

        const juce::Identifier type (node[module_tree::ids::Type].toString());
        std::unique_ptr<Processor> created (factory->createProcessor (factory->getProcessorTypeIndex (type), node[module_tree::ids::ID].toString()));

        if (created == nullptr)
        {
            logSkipped (*p, node, "the factory made nothing");
            allCreated = false;
            continue;
        }

        // The handler takes the raw pointer over from the unique_ptr. Adding in node order keeps
        // the saved order of the children.
        handler->add (created.release(), nullptr);
        ++numCreated;
    }

    return allCreated;
}

juce::String exportStateAsBase64 (const juce::ValueTree& v)
{
    return valueTreeToBase64 (v);
}

} // namespace quor
