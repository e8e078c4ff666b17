/*
 * Keeps a network's node as an object over a value tree: ids, properties, parent links and
 * connections are read from the tree and written to it, while listeners on the tree carry changes
 * of bypass, id and freezing back into the object. The network is held weakly, so a node can
 * outlive it; methods that need the network look it up first and return early or give a neutral
 * result without it. Scripts reach the same C++ methods through functions registered in the
 * constructor. Moving a node takes its tree out of one parent and adds it to another.
 */
#include "node_network/core/NodeBase.h"

#include "core/processors/Processor.h"
#include "node_network/containers/CloneNode.h"
#include "node_network/containers/NodeContainer.h"
#include "node_network/containers/SerialNode.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/HelpManager.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "tools/valuetree/ValueTreeHelpers.h"

#include <utility>

namespace nodeflow
{

namespace nodebase_detail
{
namespace ids = PropertyIds;

/** Levels of "Node" trees in the subtree, the tree itself included. */
int getSubtreeHeight (const juce::ValueTree& t, int limit)
{
    if (limit <= 0)
        return 0;

    int height = 0;

    for (const auto& c : t)
        height = juce::jmax (height, getSubtreeHeight (c, limit - 1));

    // Trees of other types pass the height of their children on without adding to it: a node whose
    // "Nodes" child holds two childless nodes has the height 2.
    return height + (t.hasType (ids::Node) ? 1 : 0);
}

// The cast is unchecked: the functions that use it are registered by a node on itself, so the
// object they get is a NodeBase.
NodeBase* castNode (quor::ApiClass* o) { return static_cast<NodeBase*> (o); }

/** What a node without network reads as its profiling switch. */
const std::atomic<bool> profilingOff { false };
} // namespace nodebase_detail

using namespace nodebase_detail;

//==============================================================================
NodeBase::Holder::~Holder()
{
    root = nullptr;
    clearNodeList();
    masterReference.clear();
}

void NodeBase::Holder::removeNodeFromList (int index)
{
    // The version goes up before the list changes. Removing an entry may drop the last reference
    // to a node, and code run by its destructor then sees the new version already.
    ++nodeListVersion;
    nodes.remove (index);
}

void NodeBase::Holder::clearNodeList()
{
    ++nodeListVersion;
    nodes.clear();
}

void NodeBase::Holder::replaceNodeList (juce::ReferenceCountedArray<NodeBase>& newList)
{
    // The swap leaves the old nodes in newList, so none is destroyed here; the caller decides when
    // their references are dropped.
    ++nodeListVersion;
    nodes.swapWith (newList);
}

//==============================================================================
NodeBase::NodeBase (DspNetwork* rootNetwork, juce::ValueTree nodeTree)
    : ConstScriptingObject (rootNetwork != nullptr && rootNetwork->getParentHolder() != nullptr
                                ? rootNetwork->getParentHolder()->getScriptObjectOwner() : nullptr, 8),
      data (nodeTree),
      parentNetwork (rootNetwork),
      profilingFlag (rootNetwork != nullptr ? &rootNetwork->cpuProfiling : &profilingOff)
{
    jassert (rootNetwork != nullptr);
    owningHolder = rootNetwork->getCurrentNodeHolder();
    cachedId = data[ids::ID].toString();

    auto* um = getUndoManager();

    // Bypassed and Name are filled in before the listeners are set, so the first bypass report
    // finds a value in the tree. A node without a name gets its id as the name.
    if (! data.hasProperty (ids::Bypassed))
        data.setProperty (ids::Bypassed, false, um);

    if (! data.hasProperty (ids::Name))
        quor::valuetree::Helpers::setProperty (data, ids::Name, data[ids::ID], um);

    bypassListener.setCallback (data, { ids::Bypassed }, quor::valuetree::AsyncMode::Synchronously,
                                [this] (juce::Identifier, juce::var v) { setBypassed ((bool) v); });

    // The first report (made at once) is the id the node is made with; later ones are renames.
    idListener.setCallback (data, { ids::ID }, quor::valuetree::AsyncMode::Synchronously,
                            [this, isFirstReport = true] (juce::Identifier, juce::var) mutable {
                                if (! std::exchange (isFirstReport, false))
                                    if (auto* n = parentNetwork.get())
                                        n->nodeIdChanged();
                            });

    setDefaultValue (ids::NodeColour, 0);
    setDefaultValue (ids::Comment, "");

    registerScriptMethods();
    addPropertyConstants();
}

// The profiling flag points at a member of the network. A node that outlives the network has to be
// turned to the static switch before that member goes, or its next read would touch freed memory.
void NodeBase::forgetNetworkSwitches() noexcept
{
    profilingFlag.store (&profilingOff);
}

NodeBase::~NodeBase()
{
    // Weak references are cut first, so nobody reaches the node through one while its parameters
    // are being released.
    masterReference.clear();
    parameters.clear();
}

juce::Identifier NodeBase::getObjectName() const
{
    static const juce::Identifier name ("Node");
    return name;
}

void NodeBase::registerScriptMethods()
{
    using V = juce::var;
    using A = quor::ApiClass;

    addFunction ("reset", [] (A* o) -> V { castNode (o)->reset(); return {}; });

    // Without a network and its holder the call does nothing and raises no script error; "get" and
    // "isBypassed" return an undefined value in that case.
    addFunction2 ("set", [] (A* o, V id, V value) -> V {
        auto* n = castNode (o);

        if (n->checkParentNetwork())
            n->setNodePropertyValue (id.toString(), value);

        return {};
    });

    addFunction1 ("get", [] (A* o, V id) -> V {
        auto* n = castNode (o);
        return n->checkParentNetwork() ? n->getNodePropertyValue (id.toString()) : V();
    });

    addFunction1 ("setBypassed", [] (A* o, V b) -> V { castNode (o)->setBypassed ((bool) b); return {}; });

    addFunction ("isBypassed", [] (A* o) -> V {
        auto* n = castNode (o);
        return n->checkParentNetwork() ? V (n->isBypassed()) : V();
    });

    addFunction2 ("setParent", [] (A* o, V parent, V index) -> V {
        auto* n = castNode (o);
        const auto r = n->setParent (parent, (int) index);

        // setParent() reports failure as a Result, for C++ callers too; here it becomes a script
        // error.
        if (r.failed())
            n->raiseScriptError (r.getErrorMessage());

        return {};
    });

    addFunction1 ("getParameter", [] (A* o, V indexOrId) -> V { return castNode (o)->getScriptParameter (indexOrId); });

    // A target that is no Parameter object gives an undefined value rather than a script error.
    addFunction2 ("connectTo", [] (A* o, V target, V source) -> V {
        if (auto* p = dynamic_cast<Parameter*> (target.getObject()))
            return castNode (o)->addModulationConnection (source, p);

        return {};
    });

    addFunction1 ("connectToBypass", [] (A* o, V source) -> V { castNode (o)->connectToBypass (source); return V::undefined(); });

    addFunction3 ("setComplexDataIndex", [] (A* o, V type, V slot, V index) -> V {
        return castNode (o)->setComplexDataIndex (type.toString(), (int) slot, (int) index);
    });

    addFunction ("getNumParameters", [] (A* o) -> V { return castNode (o)->getNumParameters(); });

    addFunction1 ("getChildNodes", [] (A* o, V recursive) -> V {
        juce::Array<juce::var> result;

        for (auto* c : castNode (o)->getChildNodes ((bool) recursive))
            result.add (juce::var (c));

        return result;
    });
}

// Each entry of the property tree with an id becomes a constant whose value is that id: an entry
// "Mode" gives a constant Mode holding "Mode", which a script can pass to get() and set().
void NodeBase::addPropertyConstants()
{
    for (const auto& p : getPropertyTree())
    {
        const auto id = p[ids::ID];

        if (id.toString().isNotEmpty())
            addConstant (id.toString(), id);
    }
}

//==============================================================================
void NodeBase::prepare (PlaybackSpecs specs)
{
    // Zero channels stands for a node not prepared yet. Its bypass state is then applied once
    // more. A node without network leaves before the specs are stored, so the next call takes this
    // path again.
    if (lastSpecs.numChannels == 0)
    {
        if (! checkParentNetwork())
            return;

        setBypassed (isBypassed());
    }

    lastSpecs = specs;
    cpuUsage.store (0.0);

    // Values are sent again once the new specs are stored. Parameters marked as automated are left
    // out, so preparing doesn't write over what their connection supplies.
    for (auto* p : parameters)
        if (! (bool) p->getTreeWithValue().getProperty (ids::Automated, false))
            p->setValueNow (p->getValue());
}

void NodeBase::reportProcessingLoad (double, int numSamples)
{
    lastNumSamples.store (numSamples);
}

// Sets the flag of the running node, not the property in the tree. A change of the property
// arrives here through the bypass listener.
void NodeBase::setBypassed (bool shouldBeBypassed)
{
    if (! checkParentNetwork())
        return;

    bypassed.store (shouldBeBypassed);
}

//==============================================================================
juce::String NodeBase::getId() const
{
    return data[ids::ID].toString();
}

HelpManager& NodeBase::getHelpManager()
{
    if (helpManager == nullptr)
        helpManager = std::make_unique<HelpManager> (*this, data);

    return *helpManager;
}

juce::Rectangle<int> NodeBase::getHelpArea() const
{
    // Measuring doesn't create the help manager: until getHelpManager() has been called the area
    // is empty, and the layout methods below add or subtract nothing.
    if (helpManager == nullptr)
        return {};

    return helpManager->getHelpSize().toNearestInt();
}

juce::Rectangle<int> NodeBase::getGraphBounds (juce::Rectangle<int> box) const
{
    // The title sets a minimum width: a title 50 pixels wide needs 146, one of 20 pixels falls
    // back to 128.
    const auto titleWidth = juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (getTitleText()));
    const auto width = juce::jmax (128, titleWidth + 96);

    if ((bool) data[ids::Folded])
        box = box.withHeight (24);

    box.setWidth (juce::jmax (box.getWidth(), width));

    const auto help = getHelpArea();

    if (help.getWidth() > 0 && help.getHeight() > 0)
    {
        // Help below adds to the height, help beside it to the width, and the other side grows
        // only if the help is larger. A 200 x 100 box with 150 x 80 help becomes 200 x 180 with
        // the help below and 350 x 100 with it beside.
        if (helpManager != nullptr && helpManager->isHelpBelow())
        {
            box.setWidth (juce::jmax (box.getWidth(), help.getWidth()));
            box.setHeight (box.getHeight() + help.getHeight());
        }
        else
        {
            box.setWidth (box.getWidth() + help.getWidth());
            box.setHeight (juce::jmax (box.getHeight(), help.getHeight()));
        }
    }

    // A node with an error is at least 150 high. The cast is needed because the registry is asked
    // with a non-const pointer from this const method.
    if (auto* network = getRootNetwork())
        if (network->getErrorRegistry().getErrorMessage (const_cast<NodeBase*> (this)).isNotEmpty())
            box.setHeight (juce::jmax (box.getHeight(), 150));

    return box;
}

juce::Rectangle<int> NodeBase::getBoundsWithoutHelp (juce::Rectangle<int> box) const
{
    if ((bool) data[ids::Folded])
        return box.withHeight (24);

    const auto help = getHelpArea();

    // Takes off what getGraphBounds() added along the side of the help: 200 x 180 with 150 x 80
    // help below gives 200 x 100. The other side stays as it is, and a box smaller than its help
    // ends at zero, not below.
    if (help.getWidth() > 0 && help.getHeight() > 0)
    {
        if (helpManager != nullptr && helpManager->isHelpBelow())
            box.setHeight (juce::jmax (0, box.getHeight() - help.getHeight()));
        else
            box.setWidth (juce::jmax (0, box.getWidth() - help.getWidth()));
    }

    return box;
}

juce::String NodeBase::getCpuUsageText() const
{
    if (lastSpecs.sampleRate <= 0.0 || lastSpecs.blockSize <= 0)
        return {};

    // The usage counts as milliseconds and is set against the duration of a block: 480 samples at
    // 48000 Hz last 0.01 s, so a usage of 1.0 gives " - 10.0%". The check above keeps the
    // divisions away from zero.
    const auto blockSeconds = (double) lastSpecs.blockSize / lastSpecs.sampleRate;
    const auto percent = getCpuUsage() * 0.001 / blockSeconds * 100.0;
    return " - " + juce::String (percent, 1) + "%";
}

juce::Colour NodeBase::getColour() const
{
    if (auto* network = getRootNetwork())
    {
        // The root node stands for the whole network and takes the colour of its processor.
        // Without a holder or processor it goes on to the rules for other nodes.
        if (network->getRootNode() == this)
        {
            if (auto* holder = network->getParentHolder())
                if (auto* p = holder->getNetworkProcessor())
                    return p->getColour();
        }
    }

    // A colour with zero alpha counts as not set, here and in findNodeColour(), so the node's own
    // property is used instead.
    if (auto* container = dynamic_cast<const NodeContainer*> (this))
        if (const auto c = juce::Colour (container->getContainerColour()); c.getAlpha() != 0)
            return c;

    return parseNodeColour (data[ids::NodeColour]);
}

juce::Colour NodeBase::findNodeColour (const juce::ValueTree& tree)
{
    // Takes the nearest colour that is set, from the tree upwards. A tree without parent isn't
    // read, so the topmost tree is left out and a detached tree gives transparent.
    for (auto t = tree; t.isValid() && t.getParent().isValid(); t = t.getParent())
        if (const auto c = parseNodeColour (t[ids::NodeColour]); c.getAlpha() != 0)
            return c;

    return juce::Colour (0x00000000);
}

juce::Colour NodeBase::parseNodeColour (const juce::var& value)
{
    // Goes through a 64 bit integer so that the low 32 bits survive for signed and unsigned forms
    // alike: -16777216 and 4278190080 both give 0xff000000.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return juce::Colour ((juce::uint32) (juce::int64) value);

    const auto text = value.toString().trim();

    if (text.startsWith ("#"))
        return juce::Colour ((juce::uint32) text.substring (1).getHexValue64());

    if (text.startsWithIgnoreCase ("0x"))
        return juce::Colour ((juce::uint32) text.substring (2).getHexValue64());

    // Decimal text may carry a minus sign, as a colour stored as a signed int does. The sign is
    // dropped for the check only; the conversion reads the full text. Other text gives
    // transparent.
    const auto digits = text.startsWith ("-") ? text.substring (1) : text;

    if (digits.isNotEmpty() && digits.containsOnly ("0123456789"))
        return juce::Colour ((juce::uint32) text.getLargeIntValue());

    return juce::Colour (0x00000000);
}

juce::String NodeBase::getTitleText() const
{
    const auto name = data[ids::Name].toString();
    return name.isNotEmpty() ? name : cachedId;
}

juce::String NodeBase::getPathWithNamespaceSeparator() const
{
    // Turns the dots of a factory path into C++ scopes: "a.b" becomes "a::b".
    return data[ids::FactoryPath].toString().replace (".", "::");
}

DspNetwork* NodeBase::getRootNetwork() const
{
    return parentNetwork.get();
}

DspNetwork* NodeBase::getEmbeddedNetwork() const
{
    return embeddedNetwork.get();
}

// Without a network this returns null, which value trees accept: the change is still made, but
// can't be undone.
juce::UndoManager* NodeBase::getUndoManager (bool evenDuringUndo) const
{
    if (auto* n = getRootNetwork())
        return n->getUndoManager (evenDuringUndo);

    return nullptr;
}

bool NodeBase::checkParentNetwork() const
{
    auto* n = getRootNetwork();
    return n != nullptr && n->getParentHolder() != nullptr;
}

// The short check asks only whether the tree has a parent, which also holds inside a container
// that was itself removed. The recursive one needs a Network tree above and so tells the two
// apart.
bool NodeBase::isActive (bool recursive) const
{
    if (! recursive)
        return data.getParent().isValid();

    for (auto p = data.getParent(); p.isValid(); p = p.getParent())
        if (p.hasType (ids::Network))
            return true;

    return false;
}

int NodeBase::getIndexInParent() const
{
    const auto parent = data.getParent();
    return parent.isValid() ? parent.indexOf (data) : -1;
}

//==============================================================================
NodeBase* NodeBase::getParentNode() const
{
    if (auto* p = parentNode.get())
        return p;

    // A node's tree lies in a list inside its parent's tree, so the parent is two levels up. If no
    // Node tree is found there, the node has no parent node.
    const auto grandParent = data.getParent().getParent();
    auto* network = getRootNetwork();

    if (network == nullptr || ! grandParent.hasType (ids::Node))
        return nullptr;

    for (auto* n : network->getCurrentNodeHolder()->getNodeList())
        if (n->data == grandParent)
            return n;

    if (network->currentNodeHolder != nullptr)
        return network->getNodeForTree (grandParent, true);

    return nullptr;
}

CloneNode* NodeBase::findParentCloneNode() const
{
    for (auto* p = getParentNode(); p != nullptr; p = p->getParentNode())
        if (auto* clone = dynamic_cast<CloneNode*> (p))
            return clone;

    return nullptr;
}

void NodeBase::setParentNode (NodeBase* newParent)
{
    parentNode = newParent;

    if (newParent != nullptr)
        return;

    // A node that loses its parent takes its removable errors out of the registry, together with
    // those of the nodes that visitNodes() reaches from it.
    if (auto* network = getRootNetwork())
    {
        visitNodes ([network] (NodeBase& n) {
            network->getErrorRegistry().removeError (&n, NetworkErrorRegistry::anyRemovableCode);
            return false;
        });
    }
}

// Starts at the node itself and goes up, so nodes inside a container that setParent() is moving
// also count as being moved.
bool NodeBase::isNodeOrParentBeingMoved() const
{
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->isBeingMoved)
            return true;

    return false;
}

bool NodeBase::isNodeOrParentBeingReparented() const
{
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->isBeingReparented)
            return true;

    return false;
}

bool NodeBase::isVisibleInGraph() const
{
    for (auto t = data; t.isValid(); t = t.getParent())
        if (t.hasType (ids::Node) && (bool) t.getProperty (ids::Folded, false))
            return false;

    return true;
}

juce::Result NodeBase::setParent (const juce::var& parent, int index)
{
    if (! checkParentNetwork())
        return juce::Result::fail (parentDeletedText);

    auto* network = getRootNetwork();
    auto target = parent;

    // The network itself may be given as the parent and then stands for its root node.
    if (target.getObject() == network)
        target = juce::var (network->getRootNode());

    auto* container = dynamic_cast<NodeContainer*> (dynamic_cast<NodeBase*> (network->getNodeFromVar (target).getObject()));

    if (container != nullptr)
    {
        // Both checks come before the tree is touched, so a refused move leaves the node where it
        // was. The first keeps the tree free of cycles: neither the node nor a tree at any depth
        // below it can be the target.
        const auto parentTree = container->asNode().getValueTree();

        if (parentTree == data || parentTree.isAChildOf (data))
            return juce::Result::fail ("Can't move node " + getId() + " into itself or one of its children");

        if (DspNetwork::getNodeDepth (parentTree) + getSubtreeHeight (data, DspNetwork::maxNestingDepth + 1) > DspNetwork::maxNestingDepth)
            return juce::Result::fail ("Can't move node " + getId() + ": nodes nest deeper than "
                                       + juce::String (DspNetwork::maxNestingDepth) + " levels");
    }

    // The flags are set during the removal and the adding, so tree listeners called in between can
    // tell a move from a deletion. They are restored on every return below.
    const juce::ScopedValueSetter<bool> reparenting (isBeingReparented, true);
    const juce::ScopedValueSetter<bool> moving (isBeingMoved, true);
    auto* um = getUndoManager();

    if (auto oldParent = data.getParent(); oldParent.isValid())
        oldParent.removeChild (data, um);

    // An empty parent is the way to take a node out of the network: the removal above has then
    // done the work.
    if (container == nullptr)
    {
        if (parent.toString().isNotEmpty() && ! parent.isObject())
            return juce::Result::fail (getParentNotFoundText (parent.toString()));

        return juce::Result::ok();
    }

    // The index counts the children left after the removal: moving A to index 1 among A, B, C in
    // the same container gives B, A, C. A negative index appends.
    container->getNodeTree().addChild (data, index, um);
    return juce::Result::ok();
}

//==============================================================================
Parameter* NodeBase::getParameterFromName (const juce::String& id) const
{
    for (auto* p : parameters)
        if (p->getId() == id)
            return p;

    return nullptr;
}

// Keeps the list in the order of the parameter trees, not in the order of arrival. With A and C
// listed and B between them in the tree, C is the first with a higher position, so B goes in at
// index 1.
void NodeBase::addParameter (Parameter* p)
{
    const auto tree = p->getTreeWithValue();
    const auto position = tree.getParent().indexOf (tree);
    int insertIndex = parameters.size();

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto other = parameters[i]->getTreeWithValue();

        if (other.getParent().indexOf (other) > position)
        {
            insertIndex = i;
            break;
        }
    }

    parameters.insert (insertIndex, p);
}

void NodeBase::removeParameter (int index)
{
    if (! juce::isPositiveAndBelow (index, parameters.size()))
        return;

    // A parameter whose tree was removed takes its incoming connection along before it
    // goes: its own removal watcher may never be told when the owner is told first.
    if (auto* p = parameters[index].get(); ! p->getTreeWithValue().getParent().isValid())
        p->handleTreeRemoved();

    parameters.remove (index);
}

// Text is looked up as a name, other values as an index. A missing parameter gives an undefined
// value on an ordinary node, but a container makes a new one with the range 0 to 1.
juce::var NodeBase::getScriptParameter (const juce::var& indexOrId)
{
    const bool byName = indexOrId.isString();
    auto* p = byName ? getParameterFromName (indexOrId.toString()) : getParameterFromIndex ((int) indexOrId);

    if (p != nullptr)
        return juce::var (p);

    if (dynamic_cast<NodeContainer*> (this) == nullptr)
        return {};

    juce::ValueTree t (ids::Parameter);
    t.setProperty (ids::ID, indexOrId.toString(), nullptr);
    t.setProperty (ids::MinValue, 0.0, nullptr);
    t.setProperty (ids::MaxValue, 1.0, nullptr);
    t.setProperty (ids::StepSize, 0.0, nullptr);
    t.setProperty (ids::SkewFactor, 1.0, nullptr);
    t.setProperty (ids::Value, 1.0, nullptr);

    if (auto parameterTree = data.getChildWithName (ids::Parameters); parameterTree.isValid())
        parameterTree.addChild (t, -1, getUndoManager());

    // Nothing here builds the Parameter object: this second lookup relies on listeners of the tree
    // having made it while the child was added.
    if (auto* made = getParameterFromName (indexOrId.toString()))
        return juce::var (made);

    return juce::var (new juce::DynamicObject()); // an object that holds nothing
}

//==============================================================================
juce::ValueTree NodeBase::getPropertyTree()
{
    // Reading may change the tree: a missing child is created, through the undo manager.
    // hasNodeProperty() is const and looks the child up without creating it.
    return data.getOrCreateChildWithName (ids::Properties, getUndoManager());
}

juce::ValueTree NodeBase::getParameterTree()
{
    return data.getOrCreateChildWithName (ids::Parameters, getUndoManager());
}

bool NodeBase::hasNodeProperty (const juce::Identifier& id) const
{
    return data.getChildWithName (ids::Properties).getChildWithProperty (ids::ID, id.toString()).isValid();
}

juce::var NodeBase::getNodePropertyValue (const juce::Identifier& id)
{
    const auto p = getPropertyTree().getChildWithProperty (ids::ID, id.toString());
    return p.isValid() ? p[ids::Value] : juce::var();
}

// A value may be held in two places, an entry of the property tree and a property of the node's
// own tree. Whichever exists is written, both if both do; an id found in neither is ignored.
void NodeBase::setNodePropertyValue (const juce::Identifier& id, const juce::var& value)
{
    auto* um = getUndoManager();

    // A script's value, or one from a network file, may be a text where a double is stored.
    if (auto p = getPropertyTree().getChildWithProperty (ids::ID, id.toString()); p.isValid())
        quor::valuetree::Helpers::setProperty (p, ids::Value, value, um);

    if (data.hasProperty (id))
        quor::valuetree::Helpers::setProperty (data, id, value, um);
}

juce::Value NodeBase::getNodePropertyAsValue (const juce::Identifier& id)
{
    // The returned Value is bound to the entry, so edits through it reach the tree and can be
    // undone. For an unknown id it is a free-standing Value bound to nothing.
    auto p = getPropertyTree().getChildWithProperty (ids::ID, id.toString());
    return p.isValid() ? p.getPropertyAsValue (ids::Value, getUndoManager()) : juce::Value();
}

void NodeBase::setNodeProperty (const juce::Identifier& id, const juce::var& value)
{
    quor::valuetree::Helpers::setProperty (data, id, value, getUndoManager());
}

void NodeBase::setDefaultValue (const juce::Identifier& id, const juce::var& value)
{
    // Written without the undo manager, so undoing a user's step doesn't take a default away. A
    // value that is already there is kept.
    if (! data.hasProperty (id))
        data.setProperty (id, value, nullptr);
}

bool NodeBase::setComplexDataIndex (const juce::String& dataType, int slot, int index)
{
    const auto complexData = data.getChildWithName (ids::ComplexData);

    if (! complexData.isValid() || dataType.isEmpty())
        return false;

    // Slots are grouped under the plural of the type: "Table" with slot 0 is the first child of
    // "Tables". A missing group or a slot out of range gives an invalid tree and so false.
    auto slotTree = complexData.getChildWithName (dataType + "s").getChild (slot);

    if (! slotTree.isValid())
        return false;

    slotTree.setProperty (ids::Index, index, getUndoManager());
    return true;
}

//==============================================================================
NodeBase::BypassConnections NodeBase::findBypassConnections (const juce::ValueTree& networkTree)
{
    // One walk in tree order without recursion (networks may nest deep); the first connection
    // found for a node is the one that counts.
    BypassConnections result;
    std::vector<juce::ValueTree> pending { networkTree };

    while (! pending.empty())
    {
        const auto t = pending.back();
        pending.pop_back();

        // A node may be the target of several connections; emplace() leaves an entry that is
        // already there alone, which keeps the first.
        if (t.hasType (ids::Connection) && t[ids::ParameterId].toString() == ids::Bypassed.toString())
            result.emplace (t[ids::NodeId].toString(), t);

        // Pushed last to first, so the first child is popped next and the walk follows the order
        // of the tree.
        for (int i = t.getNumChildren(); --i >= 0;)
            pending.push_back (t.getChild (i));
    }

    return result;
}

// Returns the stored text unless asked to recompute, which walks the whole network. To refresh
// many nodes, call findBypassConnections() once and pass the result to
// updateDynamicBypassSource().
juce::String NodeBase::getDynamicBypassSource (bool recompute)
{
    if (! recompute)
        return dynamicBypassSource;

    auto* network = getRootNetwork();

    if (network == nullptr)
    {
        dynamicBypassSource = {};
        return {};
    }

    return updateDynamicBypassSource (findBypassConnections (network->getValueTree()));
}

juce::String NodeBase::updateDynamicBypassSource (const BypassConnections& connections)
{
    dynamicBypassSource = {};
    const auto it = connections.find (getId());

    if (it == connections.end())
        return {};

    const auto found = it->second;
    juce::ValueTree parameterTree, switchTarget, switchTargets, sourceNode;

    // Climbs from the connection to the nearest Node, its source, and notes on the way what kind
    // of output holds it. Going further would pick up parameters of enclosing containers.
    for (auto t = found.getParent(); t.isValid(); t = t.getParent())
    {
        if (t.hasType (ids::Node))
        {
            sourceNode = t;
            break;
        }

        if (t.hasType (ids::Parameter) && ! parameterTree.isValid())
            parameterTree = t;

        if (t.hasType (ids::SwitchTarget) && ! switchTarget.isValid())
            switchTarget = t;

        if (t.hasType (ids::SwitchTargets) && ! switchTargets.isValid())
            switchTargets = t;
    }

    auto text = sourceNode[ids::ID].toString();

    // Names the source by its kind: "n1.P" for a connection under parameter P of n1, "n1[2]" for
    // the third switch target, and plain "n1" for other outputs.
    if (parameterTree.isValid())
        text << "." << parameterTree[ids::ID].toString();
    else if (switchTargets.isValid())
        text << "[" << switchTargets.indexOf (switchTarget) << "]";

    dynamicBypassSource = text;
    return text;
}

void NodeBase::setEmbeddedNetwork (DspNetwork* n)
{
    embeddedNetwork = n;

    if (n == nullptr || ! n->getProjectNodeHolder().isLoaded())
        return;

    // Set before the listener, so its first report already finds a value: a node whose project
    // node is loaded starts frozen unless its tree says otherwise.
    setDefaultValue (ids::Frozen, true);

    frozenListener.setCallback (data, { ids::Frozen }, quor::valuetree::AsyncMode::Synchronously,
                                [this] (juce::Identifier, juce::var v) {
                                    // Looked up on each report, since the embedded network is held
                                    // weakly and may have gone while the listener is still set.
                                    auto* embedded = embeddedNetwork.get();

                                    if (embedded == nullptr)
                                        return;

                                    // The callback runs inside the property change, so an error is
                                    // caught here and stored for this node instead of passing
                                    // through the code that set the property.
                                    try
                                    {
                                        embedded->setProjectNodeForwarding ((bool) v);
                                    }
                                    catch (const Error& e)
                                    {
                                        if (auto* network = getRootNetwork())
                                            network->getErrorRegistry().addError (this, e, {});
                                    }
                                });
}

juce::Array<NodeBase*> NodeBase::getChildNodes (bool recursive) const
{
    // A node that is no container has no children and gives an empty array.
    if (auto* c = dynamic_cast<const NodeContainer*> (this))
        return recursive ? c->getChildNodesRecursive() : c->getChildNodeList();

    return {};
}

} // namespace nodeflow
