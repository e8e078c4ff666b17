/*
 * Builds the graph of nodes described by a ValueTree, prepares it for playback and runs it per
 * block, event or modulation read. createFromValueTree makes nodes depth first through the
 * factories and puts them into a flat node list, which the id look-ups, the selection and the
 * scripts read. The tree remains the truth about structure: a listed node is part of the graph
 * only while its tree hangs below the root's. Audio calls go either to the interpreted root or to
 * one compiled project node, under a single try of the holder's read lock, while preparation,
 * reset and switching take the write side. Nothing is processed until a preparation with a sample
 * rate and a channel count has succeeded.
 */
#include "node_network/core/DspNetwork.h"

#include <utility>
#include <vector>
#include "node_network/routing/LocalCable.h"

#include "core/main_controller/MainController.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/containers/NodeContainerFactory.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeTreeIndex.h"
#include "node_network/factory/NodeFamilies.h"
#include "node_network/routing/RoutingFactory.h"
#include "core/main_controller/PresetHandler.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nodeflow
{

namespace network_detail
{
namespace ids = PropertyIds;

/** The trailing decimal number of an id and the id before it (see makeUniqueNodeId).
    A run of more than 18 digits is no number: the whole id is the base. */
void splitTrailingNumber (const juce::String& id, juce::String& base, juce::int64& number)
{
    // Counts the digits from the end, so osc12 gives 2, and an id made of digits alone counts its
    // whole length.
    int numDigits = 0;

    for (int i = id.length(); --i >= 0 && juce::CharacterFunctions::isDigit (id[i]);)
        ++numDigits;

    // Eighteen digits always fit into an int64, so the parse below can't overflow.
    if (numDigits == 0 || numDigits > 18)
    {
        base = id;
        number = 0;
        return;
    }

    number = id.substring (id.length() - numDigits).getLargeIntValue();

    // A zero suffix counts as part of the name: osc0 keeps the base osc0, and its next id is osc01
    // rather than osc1.
    if (number == 0)
    {
        base = id;
        return;
    }

    // The number is searched in its normalised form, so leading zeros stay in the base: osc007
    // gives 7 and the base osc00, and the next id becomes osc008. The last occurrence is the tail
    // itself, as the id ends with these digits.
    base = id.substring (0, id.lastIndexOf (juce::String (number)));
}

// Function-local, so it exists from the first use on, even if that happens during static
// initialisation. Read and write it only under creationErrorFunctionLock.
DspNetwork::CreationErrorFunction& creationErrorFunction()
{
    static DspNetwork::CreationErrorFunction f;
    return f;
}

// Guards the shared error function. It is a juce::SpinLock and not re-entrant, so hold it just for
// a copy or a move and never while calling the function.
juce::SpinLock& creationErrorFunctionLock()
{
    static juce::SpinLock lock;
    return lock;
}
/** Calls f inside one try of a read entry on the lock: the audio thread never waits, so
    without a lock, or while another thread writes, f is not called at all. */
/** How deep this thread is inside the processing of networks (see isProcessingOnThisThread). */
thread_local int processingDepth = 0;

// With a free lock f runs before this returns, so callers may capture locals by reference. A
// caller that must know whether f ran sets a flag inside it, as resetWithoutWaiting does.
template <typename Function>
void callUnderSingleTryRead (quor::ReadWriteSpinLock* lock, Function&& f) noexcept
{
    if (lock == nullptr)
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (*lock);

    if (sl.ok())
    {
        // A counter and not a flag, because a network can run inside a node of another one:
        // leaving the inner network must still report the outer one as processing. No guard object
        // is needed, since an exception can't leave this noexcept function.
        ++processingDepth;
        f();
        --processingDepth;
    }
}

} // namespace network_detail

using namespace network_detail;

//==============================================================================
juce::Identifier DspNetwork::NetworkParameterHandler::getParameterId (int index) const
{
    // An Identifier must not be made from an empty string, so a parameter without an id gets a
    // placeholder name. A missing root or an index without a parameter gives the null Identifier.
    if (auto* r = root.get())
        if (auto* p = r->getParameterFromIndex (index))
            return juce::Identifier (p->getId().isNotEmpty() ? p->getId() : juce::String ("unnamed"));

    return {};
}

// Linear search by id; the first match wins, and -1 means no such parameter or no root.
int DspNetwork::NetworkParameterHandler::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    if (auto* r = root.get())
        for (int i = 0; i < r->getNumParameters(); ++i)
            if (r->getParameterFromIndex (i)->getId() == id.toString())
                return i;

    return -1;
}

int DspNetwork::NetworkParameterHandler::getNumParameters() const
{
    auto* r = root.get();
    return r != nullptr ? r->getNumParameters() : 0;
}

// An index without a parameter is ignored, so a host may keep sending values after the root's
// parameters became fewer.
void DspNetwork::NetworkParameterHandler::setParameter (int index, float newValue)
{
    if (auto* r = root.get())
        if (auto* p = r->getParameterFromIndex (index))
            p->setValueNow ((double) newValue);
}

float DspNetwork::NetworkParameterHandler::getParameter (int index) const
{
    if (auto* r = root.get())
        if (auto* p = r->getParameterFromIndex (index))
            return (float) p->getValue();

    return 0.0f;
}

//==============================================================================
DspNetwork::DspNetwork (NetworkHolder& owner, juce::ValueTree networkTree, bool isPolyphonic,
                        sigex::ExternalDataHolder* dataHolder)
    : ConstScriptingObject (owner.getScriptObjectOwner(), 0),
      ControlledObject (owner.getMainControllerForNetworks()),
      faustManager (owner.getMainControllerForNetworks()),
      externalDataHolder (dataHolder != nullptr ? dataHolder : owner.getNetworkDataHolder()),
      errorRegistry (*this),
      polyphonic (isPolyphonic),
      voiceIndexHandler (isPolyphonic, &tempoSyncer),
      parentHolder (&owner),
      data (networkTree),
      projectNodeHolder (*this)
{
    // Done before any node exists, so that nodes created further down already find this network's
    // modulation output behind the voice handler.
    tempoSyncer.setModulationOutput (&modulationOutput);
    registerScriptMethods();

    // Fills in a property only where the stored network lacks it. The null undo manager keeps
    // these defaults out of the undo history, so a user can't undo them.
    auto setDefault = [this] (const juce::Identifier& id, const juce::var& value) {
        if (! data.hasProperty (id))
            data.setProperty (id, value, nullptr);
    };

    setDefault (ids::AllowCompilation, false);
    setDefault (ids::AllowPolyphonic, polyphonic);
    setDefault (ids::CompileChannelAmount, 2);
    setDefault (ids::HasTail, true);
    setDefault (ids::SuspendOnSilence, false);
    // The cached values are attached after the defaults were written, so they start from a
    // property that exists.
    hasTailValue.referTo (data, ids::HasTail, &undoManager, true);
    suspendOnSilenceValue.referTo (data, ids::SuspendOnSilence, &undoManager, false);
    setDefault (ids::Version, "0.0.0");

    // A network can live without a main controller. It then gets no tempo updates and no event
    // storage.
    if (auto* mc = getMainController())
    {
        mc->addTempoListener (&tempoSyncer);

        // The event-data nodes find the controller's storage through the voice handler.
        routingManager = routing::GlobalRoutingManager::getOrCreate (mc);
        voiceIndexHandler.setEventStorage (&routingManager->eventData);
    }

    localCableManager = new routing::local_cable_base::Manager (*this);
    libraryLoader = NetworkLibraryLoader::create (owner.getScriptObjectOwner());
    createFactories();

    // The root and everything below it are created while the root member is still null.
    // makeUniqueNodeId relies on this: it returns the stored ids unchanged, so connections saved
    // by id still match.
    if (data.getNumChildren() > 0)
        root = createFromValueTree (true, data.getChild (0), true);

    if (root == nullptr)
        owner.writeToConsole ("Network " + data[ids::ID].toString() + ": no root container could be built");

    // The handler answers from this pointer. While it is null, it reports zero parameters and
    // ignores writes.
    networkParameterHandler.root = root.get();
    networkId = data[ids::ID].toString();

    // On only now, so that the root's stored values reach the compiled node.
    projectNodeHolder.setEnabled (true);

    if (root != nullptr)
    {
        rootIdListener.setCallback (root->getValueTree(), { ids::ID }, quor::valuetree::AsyncMode::Asynchronously,
                                    [this] (juce::Identifier, juce::var) { NetworkErrorRegistry::checkRootId (*this); });
        NetworkErrorRegistry::checkRootId (*this);
    }

    sortNodesInTreeOrder(); // children were made before their containers
    selectionUpdater = std::make_unique<SelectionUpdater> (*this);
    // Looks like assigning the flag to itself, but it starts the timer that splits the undo
    // history into transactions.
    setUndoEnabled (undoEnabled);
    attachTreeListeners();
    // Last, so that functions queued during node creation see the complete graph. Those that are
    // not ready yet stay queued for prepareToPlay.
    runPostInitFunctions();
}

// Built at the first request, so networks that never ask for the index don't pay for it. Later
// calls return the same object, which the network owns.
NodeTreeIndex& DspNetwork::getNodeTreeIndex()
{
    if (nodeTreeIndex == nullptr)
        nodeTreeIndex = std::make_unique<NodeTreeIndex> (data);

    return *nodeTreeIndex;
}

DspNetwork::~DspNetwork()
{
    // The order below matters. The timer goes first so that no callback touches a half-destroyed
    // network, then the references to nodes, and the factories last.
    stopTimer();
    // Drops just this reference; the node list still holds the root until it is cleared below.
    root = nullptr;
    networkParameterHandler.root = nullptr;
    selectionUpdater.reset();

    for (auto* n : getNodeList())
        n->forgetNetworkSwitches(); // a script may keep a node alive

    localCableManager = juce::var(); // the cables that go next need not unregister

    clearNodeList();
    factoryReferences.clear();

    if (auto* mc = getMainController())
        mc->removeTempoListener (&tempoSyncer);

    masterReference.clear();
    projectNodeHolder.release(); // its node came from a family that goes next
    factories.clear();
}

juce::Identifier DspNetwork::getObjectName() const
{
    static const juce::Identifier name ("DspNetwork");
    return name;
}

// The order is the look-up order: createNodeInFactories takes the first factory that delivers a
// node, so built-in families win over those of the holder, and the holder's win over the project
// factory, which is added last.
void DspNetwork::createFactories()
{
    factories.add (new NodeContainerFactory (this));
    factories.add (new core::Factory (this));
    factories.add (new math::Factory (this));
    factories.add (new envelope::Factory (this));
    factories.add (new routing::Factory (this));
    factories.add (new analyse::Factory (this));
    factories.add (new fx::Factory (this));
    factories.add (new control::Factory (this));
    factories.add (new dynamics::Factory (this));
    factories.add (new filters::Factory (this));
    factories.add (new jdsp::Factory (this));

    // The holder is already set here, since the constructor's initialiser list runs before its
    // body.
    if (auto* holder = getParentHolder())
        holder->addExtraFactories (*this, factories);

    auto* project = new quor::FrontendHostFactory (this);
    factories.add (project);

    if (auto* compiled = project->getCompiledNodeFactory())
    {
        // A compiled version is found by name: a network with the id synth1 uses the module
        // project.synth1 if the project factory lists it.
        if (project->getModuleList().contains ("project." + data[ids::ID].toString()))
        {
            projectNodeHolder.init (*compiled); // switched on once the root exists
        }
    }

    // Collected after the last factory was added, so this list covers the holder's and the
    // project's too.
    for (auto* f : factories)
        factoryReferences.add (f);
}

void DspNetwork::attachTreeListeners()
{
    using Mode = quor::valuetree::AsyncMode;

    // The listeners report the existing children at once; those reports are no changes.
    const juce::ScopedValueSetter<bool> attaching (attachingTreeListeners, true);

    // The listeners filter on the type of the child that comes or goes: a "Node" in any
    // "Nodes" list of the graph.
    removedNodeListener.setTypesToWatch ({ ids::Node });
    // Synchronous, so the errors of a removed node are gone before the edit returns. An error left
    // behind could keep process from running the root, because the registry's blocking errors
    // silence the interpreted graph.
    removedNodeListener.setCallback (data, Mode::Synchronously, [this] (juce::ValueTree child, bool wasAdded) {
        if (attachingTreeListeners || wasAdded)
            return;

        if (auto* n = getNodeForTree (child, true))
            errorRegistry.removeError (n, NetworkErrorRegistry::anyRemovableCode);
    });

    // Runs for additions and removals alike. sortNodesInTreeOrder has a cheap path for this, as a
    // large edit calls it once per node tree.
    nodeOrderListener.setTypesToWatch ({ ids::Node });
    nodeOrderListener.setCallback (data, Mode::Synchronously, [this] (juce::ValueTree, bool) {
        if (! attachingTreeListeners)
            sortNodesInTreeOrder();
    });
}

//==============================================================================
// Creation

void DspNetwork::setCreationErrorFunction (CreationErrorFunction f)
{
    // The lock is needed because the function is shared by all networks and may be read from
    // another thread by showCreationError.
    const juce::SpinLock::ScopedLockType sl (creationErrorFunctionLock());
    creationErrorFunction() = std::move (f);
}

void DspNetwork::showCreationError (const juce::String& message)
{
    // The function is copied under the lock and called after the lock is released. A handler may
    // therefore install another handler or raise another creation error without deadlocking.
    CreationErrorFunction f;
    {
        const juce::SpinLock::ScopedLockType sl (creationErrorFunctionLock());
        f = creationErrorFunction();
    }

    if (f)
    {
        f (message);
        return;
    }

    juce::Logger::writeToLog (message);

    // A window needs a display; without one (a headless host) the log line is all.
    if (juce::MessageManager::existsAndIsCurrentThread() && quor::PresetHandler::canShowWindows())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", message);
}

// Counts the tree itself and its ancestors of type Node. The Nodes lists in between don't count: a
// Node in the Nodes list of an outermost Node has depth 2, and an invalid tree has depth 0.
int DspNetwork::getNodeDepth (juce::ValueTree t)
{
    int depth = 0;

    for (; t.isValid(); t = t.getParent())
        if (t.hasType (ids::Node))
            ++depth;

    return depth;
}

juce::String DspNetwork::getCreationErrorText (const juce::String& nodeId, const juce::String& path)
{
    return "Error at node `" + nodeId + "`:  \n> " + "Can't create node with factory path `" + path + "`";
}

// The depth is tested first, so a tree that breaks both limits is reported as nested too deeply.
DspNetwork::CreationLimit DspNetwork::findCreationLimit (const juce::ValueTree& tree) const
{
    // Two measures, and the larger one counts: a tree created on its own below an existing
    // container has its depth in its parents, while the recursion depth covers trees that hang
    // under no parent yet.
    if (juce::jmax (creationDepth + 1, getNodeDepth (tree)) > maxNestingDepth)
        return CreationLimit::depth;

    // The list size is a cheap gate. The live count can't exceed it, so the costly count runs only
    // once the list has reached the cap.
    if (getCurrentNodeHolder()->getNodeList().size() >= maxNumNodes && countLiveNodes() >= maxNumNodes)
        return CreationLimit::count;

    return CreationLimit::none;
}

// Counts the nodes whose trees still belong to this network. Deleted nodes stay listed for undo
// and must not use up the cap.
int DspNetwork::countLiveNodes() const
{
    const auto& list = getCurrentNodeHolder()->getNodeList();

    // During one creation the first full count is reused, and nodes listed since then are taken as
    // live. With 1500 live among 2000 listed, a list of 2003 gives 1503. A list that shrank below
    // the counted size forces a new count.
    if (creationDepth > 0 && liveCount.listSize >= 0 && liveCount.listSize <= list.size())
        return liveCount.live + (list.size() - liveCount.listSize);

    int live = 0;

    for (auto* n : list)
    {
        if (n == root.get())
            continue; // the cap counts the nodes besides the root

        auto t = n->getValueTree();

        // Climbs to the top of the node's tree. The comparison below tests for the same shared
        // tree object, not for equal content, so a detached copy doesn't count.
        while (t.getParent().isValid())
            t = t.getParent();

        live += t == data ? 1 : 0;
    }

    liveCount = { list.size(), live };
    return live;
}

// An empty string means that the tree may be created. Nothing is created or recorded here, so
// callers can ask in advance.
juce::String DspNetwork::getCreationRefusal (const juce::ValueTree& tree) const
{
    switch (findCreationLimit (tree))
    {
        case CreationLimit::count: return "The network has " + juce::String (maxNumNodes) + " nodes; no more can be created";
        case CreationLimit::depth: return "The network may nest only " + juce::String (maxNestingDepth) + " levels deep";
        case CreationLimit::none: break;
    }

    return {};
}

// Charges the whole refused subtree to the one limit that stopped it. createFromValueTree also
// reads these totals to tell a refusal from a missing factory, so each refusal must raise them by
// at least one.
void DspNetwork::countRefusedNodes (CreationLimit limit, const juce::ValueTree& tree)
{
    // The refused tree's nodes are never visited by the creation: walked here, without
    // recursion (a refused tree may nest thousands of levels).
    const auto topLevel = juce::jmax (creationDepth + 1, getNodeDepth (tree));
    std::vector<std::pair<juce::ValueTree, int>> pending { { tree, topLevel } };
    int numNodes = 0;

    while (! pending.empty())
    {
        const auto [t, level] = pending.back();
        pending.pop_back();
        ++numNodes;
        refusedNodes.deepestLevel = juce::jmax (refusedNodes.deepestLevel, level);

        // The order of the walk doesn't matter, as just the number of nodes and the deepest level
        // are kept.
        for (const auto& child : t.getChildWithName (ids::Nodes))
            if (child.hasType (ids::Node))
                pending.push_back ({ child, level + 1 });
    }

    (limit == CreationLimit::depth ? refusedNodes.byDepth : refusedNodes.byCount) += numNodes;
}

void DspNetwork::reportRefusedNodes()
{
    // Taking the totals resets them, so the next creation starts from zero and no refusal is
    // reported twice. Without refusals the function does nothing.
    const auto refused = std::exchange (refusedNodes, {});

    // Shown as every creation error is, and put into the console of the network's holder,
    // where the user of a development tool reads it.
    const auto report = [this] (const juce::String& message)
    {
        showCreationError (message);

        // Only an engine's console: without one the log line above is all.
        if (auto* holder = getParentHolder(); holder != nullptr && holder->getMainControllerForNetworks() != nullptr)
            holder->writeToConsole ("Network " + data[ids::ID].toString() + ": " + message);
    };

    if (refused.byDepth > 0)
        report ("The network nests " + juce::String (refused.deepestLevel) + " levels deep; only the first "
                + juce::String (maxNestingDepth) + " levels were created");

    if (refused.byCount > 0)
    {
        // Called before the outermost node is listed: the list holds the nodes made besides
        // the root (which, once made, is listed while the outermost node is not yet).
        const auto made = getCurrentNodeHolder()->getNodeList().size();
        report ("The network has " + juce::String (made + refused.byCount) + " nodes; only the first "
                + juce::String (maxNumNodes) + " were created");
    }
}

// Returns the first node a factory delivers, or null if no factory knows the path. The result
// isn't in a node list yet, so the caller must hold a reference at once.
NodeBase* DspNetwork::createNodeInFactories (bool poly, juce::ValueTree tree)
{
    for (auto* f : factories)
    {
        // Set before each attempt, so the node is built for this network.
        f->setNetwork (this);

        if (auto* n = f->createNode (tree, poly))
            return n;
    }

    return nullptr;
}

// Creates the children before their container, so that they are already listed when the
// container's factory call runs. With forceCreate a node is made even if its id is taken; without
// it, an existing node with that id is returned. Null means an invalid tree, a refused one or an
// unknown factory path. The same steps serve the initial load, nodes made by scripts and trees
// that getNodeForTree finds unlisted.
NodeBase* DspNetwork::createFromValueTree (bool createPolyIfAvailable, juce::ValueTree tree, bool forceCreate)
{
    if (! tree.isValid())
        return nullptr;

    const auto id = tree[ids::ID].toString();
    const bool poly = createPolyIfAvailable && polyphonic;

    if (! forceCreate)
        if (auto* existing = getNodeWithId (id))
            return existing;

    // Nested calls leave the shared bookkeeping alone: just the outermost one resets the live
    // count and reports refusals, so a large refused graph gives one message per limit and not one
    // per node.
    const bool outermost = creationDepth == 0;

    if (outermost)
        liveCount = {};

    if (const auto limit = findCreationLimit (tree); limit != CreationLimit::none)
    {
        countRefusedNodes (limit, tree);

        if (outermost)
            reportRefusedNodes();

        return nullptr;
    }

    // Holds the node until it is listed below; a raw pointer would leave it without an owner.
    NodeBase::Ptr node;

    {
        // The setter restores the depth on every way out of the scope, exceptions included. A
        // depth left above zero would make later creations look nested and suppress their reports.
        const juce::ScopedValueSetter<int> depth (creationDepth, creationDepth + 1);

        for (auto child : tree.getChildWithName (ids::Nodes))
        {
            // A refused child and a child with an unknown path both come back as null. Unchanged
            // totals mean it was no refusal, so the path is to blame and gets its own message.
            const auto refusedBefore = refusedNodes.byCount + refusedNodes.byDepth;
            auto* childNode = createFromValueTree (poly, child, forceCreate);

            if (childNode == nullptr && refusedNodes.byCount + refusedNodes.byDepth == refusedBefore)
                showCreationError (getCreationErrorText (id, child[ids::FactoryPath].toString()));
            else if (childNode != nullptr)
                if (auto* target = currentNodeHolder.get())
                    target->addNodeToList (childNode);
        }

        node = createNodeInFactories (poly, tree);
    }

    // After the factory call, which may itself create and refuse nodes, and before the node is
    // listed, as the report counts the list at this point.
    if (outermost)
        reportRefusedNodes();

    if (node == nullptr)
        return nullptr;

    // Before the preparation, so that the node is never prepared with a stored value it can't use.
    for (int i = 0; i < node->getNumParameters(); ++i)
        node->getParameterFromIndex (i)->replaceUnusableTreeValue();

    const auto specs = getCurrentSpecs();

    // A node added to a running network must catch up with the current specs. Before the first
    // preparation this is skipped, because prepareLocked prepares the whole graph through the
    // root.
    if (isPrepared() && specs.numChannels > 0)
    {
        try
        {
            node->prepare (specs);
        }
        catch (const Error& e)
        {
            // A failed preparation doesn't undo the creation: the node is listed and returned, and
            // the error is kept for it in the registry.
            errorRegistry.addError (node.get(), e);
        }
    }

    // With a redirected holder the node goes there and keeps its id; ids are made unique just for
    // the network's own list.
    if (auto* target = currentNodeHolder.get())
    {
        target->addNodeToList (node.get());
    }
    else
    {
        // The id is settled before the node is listed. The other way round, the look-up would find
        // the node itself under its id and rename it for no reason.
        node->setNodeProperty (ids::ID, makeUniqueNodeId (id));
        addNodeToList (node.get());
    }

    // The raw pointer outlives the local reference because the list now holds the node.
    return node.get();
}

// Returns the node already named id, whatever its path, instead of making a second one. A new node
// has a tree without a parent, so it counts as unused until it is put into a container.
juce::var DspNetwork::createNodeFromPath (const juce::String& path, juce::String id)
{
    if (auto* existing = getNodeWithId (id))
        return juce::var (existing);

    // The default id is the path after its first dot: core.osc gives osc, or osc1 if osc is taken.
    // A path without a dot is used whole.
    if (id.isEmpty())
        id = makeUniqueNodeId (path.contains (".") ? path.fromFirstOccurrenceOf (".", false, false) : path);

    juce::ValueTree t (ids::Node);
    t.setProperty (ids::ID, id, nullptr);
    t.setProperty (ids::FactoryPath, path, nullptr);

    if (auto* n = createFromValueTree (polyphonic, t, false))
        return juce::var (n);

    return {};
}

// An existing node with this id is moved to the parent rather than duplicated, because
// createNodeFromPath returns it.
juce::var DspNetwork::createAndAdd (const juce::String& path, juce::String id, const juce::var& parent)
{
    // For a path without a dot this leaves the id empty, and createNodeFromPath then derives one
    // from the whole path.
    if (id.isEmpty())
        id = makeUniqueNodeId (path.fromFirstOccurrenceOf (".", false, false));

    auto node = createNodeFromPath (path, id);

    if (auto* n = dynamic_cast<NodeBase*> (node.getObject()))
    {
        const auto r = n->setParent (parent, -1);

        // A failure to connect is reported, but the node is still returned; it exists in the list
        // without a place in the graph.
        if (r.failed())
        {
            if (auto* holder = getParentHolder())
                holder->writeToConsole (r.getErrorMessage());
            else
                juce::Logger::writeToLog (r.getErrorMessage());
        }
    }

    return node;
}

// Accepts a node or an id. An object that is no node falls through to its string form, and an
// unknown or empty id gives an empty var.
juce::var DspNetwork::getNodeFromVar (const juce::var& value) const
{
    if (auto* n = dynamic_cast<NodeBase*> (value.getObject()))
        return juce::var (n);

    const auto id = value.toString();

    if (id.isEmpty())
        return {};

    // The network's own id stands for its root. This is why makeNextNodeId treats that id as
    // taken.
    if (id == data[ids::ID].toString())
        return root != nullptr ? juce::var (root.get()) : juce::var();

    if (auto* n = nodeIdIndex.find (*getCurrentNodeHolder(), id))
        return juce::var (n);

    return {};
}

// A node may own several slots under the same key, so the entry is matched by the slot pointer as
// well. An unknown slot is ignored.
void DspNetwork::removeOutputSlot (const NodeBase* node, ConnectionSourceManager* slot)
{
    const auto range = outputSlots.equal_range (node);

    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == slot)
        {
            // Erasing invalidates the iterator, so the loop must end here.
            outputSlots.erase (it);
            return;
        }
    }
}

NodeBase* DspNetwork::getNodeWithId (const juce::String& id) const
{
    return dynamic_cast<NodeBase*> (getNodeFromVar (id).getObject());
}

// For a single id. To name several nodes before any of them is listed, use the overload with the
// reserved ids, so that the numbers handed out earlier are not given again.
juce::String DspNetwork::makeUniqueNodeId (const juce::String& wantedId) const
{
    juce::StringArray reserved;
    return makeUniqueNodeId (wantedId, reserved);
}

juce::String DspNetwork::makeUniqueNodeId (const juce::String& wantedId, juce::StringArray& reserved) const
{
    // No root means that the stored network is still loading: its ids are kept as they are.
    if (root == nullptr)
    {
        reserved.add (wantedId);
        return wantedId;
    }

    if (getNodeWithId (wantedId) == nullptr)
        return wantedId;

    return makeNextNodeId (wantedId, reserved);
}

// Counts up from the number at the end of the wanted id and takes the first free one: with osc3
// and osc4 taken, osc3 leads to osc5. Gaps below the wanted number are not filled.
juce::String DspNetwork::makeNextNodeId (const juce::String& wantedId, juce::StringArray& reserved) const
{
    juce::String base;
    juce::int64 number = 0;
    splitTrailingNumber (wantedId, base, number);

    // The taken ids that a candidate (base + digits) can meet, gathered in one pass: a look-up
    // of the node list and of the reserved ids per candidate made a paste after thousands of
    // copies (the deleted ones stay listed for undo) quadratic.
    std::unordered_set<juce::String> taken;
    // Ids without the base as a prefix can't equal a candidate, so they are left out to keep the
    // set small.
    const auto take = [&] (const juce::String& id) {
        if (id.startsWith (base))
            taken.insert (id);
    };

    // The network's id is no entry of the node list, but getNodeFromVar resolves it to the root; a
    // node with that id could not be found by it.
    take (data[ids::ID].toString());

    for (auto* n : getCurrentNodeHolder()->getNodeList())
        take (n->getId());

    for (const auto& id : reserved)
        take (id);

    juce::String candidate;

    do
    {
        ++number;
        candidate = base + juce::String (number);
    }
    while (taken.count (candidate) != 0);

    // Remembered for the next call of the same batch, since the node that gets this id may not be
    // listed yet.
    reserved.add (candidate);
    return candidate;
}

//==============================================================================
// Lookups and lists

NodeBase* DspNetwork::getNodeForTree (const juce::ValueTree& tree, bool createIfMissing)
{
    if (! tree.isValid())
        return nullptr;

    // Matches the tree object itself and not its id, so two nodes with equal ids can't be
    // confused.
    for (auto* n : getCurrentNodeHolder()->getNodeList())
        if (n->getValueTree() == tree)
            return n;

    // A missing node is created just while a holder target is set, as it then goes into that
    // holder's list. For the network's own list an unknown tree gives null, even if creation was
    // asked for.
    if (createIfMissing && currentNodeHolder != nullptr)
        return createFromValueTree (polyphonic, tree, true);

    return nullptr;
}

bool DspNetwork::isConnectedToRoot (const NodeBase* node) const
{
    if (root == nullptr || node == nullptr)
        return false;

    if (node == root.get())
        return true;

    // True at any depth below the root. A child of a detached container is not connected, although
    // its own tree has a parent.
    return node->getValueTree().isAChildOf (root->getValueTree());
}

// Lists the tops of detached trees. A node inside a detached container is neither here nor in
// getUsedNodeIds, because its tree has a parent but doesn't reach the root.
juce::Array<NodeBase*> DspNetwork::getUnusedNodes() const
{
    juce::Array<NodeBase*> result;

    for (auto* n : getNodeList())
        if (! n->getValueTree().getParent().isValid() && n != root.get())
            result.add (n);

    return result;
}

juce::StringArray DspNetwork::getUnusedNodeIds() const
{
    juce::StringArray ids;

    for (auto* n : getUnusedNodes())
        ids.add (n->getId());

    return ids;
}

juce::StringArray DspNetwork::getUsedNodeIds() const
{
    juce::StringArray ids;

    for (auto* n : getNodeList())
        if (isConnectedToRoot (n))
            ids.add (n->getId());

    return ids;
}

juce::Array<NodeBase*> DspNetwork::getNodesWithPath (const juce::String& path, bool includeUnconnected) const
{
    juce::Array<NodeBase*> result;

    for (auto* n : getNodeList())
        if (n->getValueTree()[ids::FactoryPath].toString() == path && (includeUnconnected || isConnectedToRoot (n)))
            result.add (n);

    return result;
}

juce::StringArray DspNetwork::getFactoryIds() const
{
    juce::StringArray result;

    // Families without modules are left out, so an empty project factory doesn't show up.
    for (auto* f : factories)
        if (! f->getModuleList().isEmpty())
            result.add (f->getId().toString());

    return result;
}

juce::StringArray DspNetwork::getAllNodePaths() const
{
    juce::StringArray result;

    for (auto* f : factories)
        result.addArray (f->getModuleList());

    return result;
}

// Removes the first listed node that has this id and is outside the graph. A connected node is
// never removed, and a connected one with the same id doesn't stop the search.
bool DspNetwork::deleteIfUnused (const juce::String& id)
{
    for (int i = 0; i < getNodeList().size(); ++i)
    {
        auto* n = getNodeList()[i].get();

        if (n->getId() == id && ! isConnectedToRoot (n))
        {
            // The list may have held the last reference, so n must not be used after this.
            removeNodeFromList (i);
            return true;
        }
    }

    return false;
}

// Looks only at nodes inside the graph; parameters of detached nodes are skipped even if data
// drives them.
juce::Array<Parameter*> DspNetwork::getParametersChangedByData() const
{
    juce::Array<Parameter*> result;

    for (auto* n : getNodeList())
        if (isConnectedToRoot (n))
            for (int i = 0; i < n->getNumParameters(); ++i)
                if (auto* p = n->getParameterFromIndex (i); p->isChangedByData())
                    result.add (p);

    return result;
}

void DspNetwork::clear (bool removeFromGraph, bool removeUnused)
{
    if (removeFromGraph && root != nullptr)
    {
        // May be null while undo is off or running; the tree edits then work but are not recorded.
        auto* um = getUndoManager();
        auto rootTree = root->getValueTree();
        // Removes the trees only. The node objects stay listed, so an undo finds them again unless
        // they are dropped below.
        rootTree.getOrCreateChildWithName (ids::Nodes, um).removeAllChildren (um);
        rootTree.getOrCreateChildWithName (ids::Parameters, um).removeAllChildren (um);
    }

    if (! removeUnused)
        return;

    // Editors read the node list on the message thread: the unused nodes are dropped
    // there. Waiting for its lock from the scripting thread could deadlock with a message
    // thread that waits for the script lock.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        dropUnusedNodes();
        return;
    }

    // The network may be deleted before the message arrives; the weak reference then turns the
    // call into nothing.
    juce::WeakReference<DspNetwork> weak (this);
    juce::MessageManager::callAsync ([weak]() {
        if (auto* n = weak.get())
            n->dropUnusedNodes();
    });
}

// Must run on the message thread, see clear. The root is skipped explicitly, and a node that isn't
// active but can't be deleted is stepped over, so the loop always ends.
void DspNetwork::dropUnusedNodes()
{
    for (int i = 0; i < getNodeList().size();)
    {
        auto* n = getNodeList()[i].get();

        if (n != root.get() && ! n->isActive (true))
        {
            if (deleteIfUnused (n->getId()))
                continue; // the same index holds the next node now
        }

        ++i;
    }
}

// Every look-up and creation goes through this. The network is itself a holder and the default
// one, which takes a const_cast because look-ups are const.
NodeBase::Holder* DspNetwork::getCurrentNodeHolder() const
{
    if (auto* target = currentNodeHolder.get())
        return target;

    return const_cast<DspNetwork*> (this);
}

DspNetwork::ScopedNodeHolderTarget::ScopedNodeHolderTarget (DspNetwork& n, NodeBase::Holder* target)
    : network (n), previous (n.currentNodeHolder)
{
    // The network as a target is stored as null. createFromValueTree tests for null to decide
    // whether ids must be made unique, so a stored pointer to the network itself would switch that
    // off.
    network.currentNodeHolder = (target == static_cast<NodeBase::Holder*> (&n)) ? nullptr : target;
}

DspNetwork::ScopedNodeHolderTarget::~ScopedNodeHolderTarget()
{
    // Puts back the former target instead of null, so scopes can be nested if they end in reverse
    // order.
    network.currentNodeHolder = previous;
}

// Gives the list one fixed order: first the nodes outside the graph in their present order, then
// the graph's nodes depth first. The list is replaced only if its order changes.
void DspNetwork::sortNodesInTreeOrder()
{
    // The graph's nodes in depth-first order, the root first.
    juce::Array<NodeBase*> walk;

    if (root != nullptr)
    {
        walk.add (root.get());
        walk.addArray (root->getChildNodes (true));
    }

    // The list is sorted again for every node tree an edit adds or removes (the removal of a
    // selection of 2,000 nodes and its undo: 4,000 times), so the usual case costs one pass
    // without look-ups: the list's nodes inside the graph are already in the walk's order
    // (a removal only moved the removed ones out of the graph), and the sorted list is the
    // ones outside the graph, in their order, followed by them.
    const auto rootTree = root != nullptr ? root->getValueTree() : juce::ValueTree();
    // These arrays hold references, so no node is deleted while the list is exchanged.
    juce::ReferenceCountedArray<NodeBase> outside, inside;
    bool outsideAfterInside = false;

    for (auto* n : getNodeList())
    {
        const auto t = n->getValueTree();

        if (rootTree.isValid() && (t == rootTree || t.isAChildOf (rootTree)))
        {
            inside.add (n);
        }
        else
        {
            // Set once an outside node follows an inside one. In a, x, b with x outside, the list
            // must become x, a, b although a and b are in order.
            outsideAfterInside = outsideAfterInside || ! inside.isEmpty();
            outside.add (n);
        }
    }

    // The sizes must match first, as std::equal reads the second range without knowing its end. A
    // difference also means that a node of the walk isn't listed, which the general path handles.
    if (inside.size() == walk.size() && std::equal (walk.begin(), walk.end(), inside.begin()))
    {
        if (outsideAfterInside)
        {
            outside.addArray (inside);
            replaceNodeList (outside);
        }

        return;
    }

    // Otherwise every node's position in the walk (-1 outside the graph), looked up once in
    // the walk sorted by address.
    std::vector<std::pair<const NodeBase*, int>> positions;
    positions.reserve ((size_t) walk.size());

    for (int i = 0; i < walk.size(); ++i)
        positions.emplace_back (walk.getUnchecked (i), i);

    std::sort (positions.begin(), positions.end());
    std::vector<std::pair<int, NodeBase*>> keyed;
    keyed.reserve ((size_t) getNodeList().size());

    for (auto* n : getNodeList())
    {
        // Positions start at 0, so the pair of the address and -1 sorts just before the entry of
        // that node, and lower_bound lands on it if it exists.
        const auto it = std::lower_bound (positions.begin(), positions.end(), std::make_pair (static_cast<const NodeBase*> (n), -1));
        keyed.emplace_back (it != positions.end() && it->first == n ? it->second : -1, n);
    }

    const auto byPosition = [] (const std::pair<int, NodeBase*>& a, const std::pair<int, NodeBase*>& b) { return a.first < b.first; };

    // Most calls find the order kept (a node appended at the end of its list).
    if (std::is_sorted (keyed.begin(), keyed.end(), byPosition))
        return;

    // Stable, because the outside nodes share the key -1 and must keep their order. A list b, x,
    // a, root with the walk root, a, b has the keys 2, -1, 1, 0 and becomes x, root, a, b.
    std::stable_sort (keyed.begin(), keyed.end(), byPosition);
    juce::ReferenceCountedArray<NodeBase> newList;
    newList.ensureStorageAllocated ((int) keyed.size());

    for (const auto& k : keyed)
        newList.add (k.second);

    replaceNodeList (newList);
}

//==============================================================================
// Preparation and processing

PlaybackSpecs DspNetwork::getCurrentSpecs() const
{
    // Returns a copy, so the spin lock is held only briefly and callers work on one consistent set
    // of values. Later changes don't reach the copy.
    const juce::SpinLock::ScopedLockType sl (specsLock);
    return currentSpecs;
}

NetworkHolder* DspNetwork::getParentHolder() const
{
    return parentHolder.get();
}

quor::ScriptObjectOwner* DspNetwork::getScriptObjectOwner() const
{
    if (auto* holder = getParentHolder())
        return holder->getScriptObjectOwner();

    return nullptr;
}

// Null once the holder is gone. Users of the lock test for that and do nothing.
quor::ReadWriteSpinLock* DspNetwork::getNetworkLock() const
{
    auto* holder = parentHolder.get();
    return holder != nullptr ? &holder->getNetworkLock() : nullptr;
}

// Takes the write lock when asked to and the network is prepared; otherwise it just marks a write
// as pending. Without a lock the object has no effect.
DspNetwork::ScopedLiveWrite::ScopedLiveWrite (const DspNetwork& n, bool takeLockIfLive)
    : lock (n.getNetworkLock())
{
    if (lock == nullptr)
        return;

    if (takeLockIfLive && n.isPrepared())
    {
        writeLock.emplace (*lock);
    }
    else if (! lock->isWritePending())
    {
        lock->setWritePending (true);
        raisedPending = true;
    }
}

DspNetwork::ScopedLiveWrite::~ScopedLiveWrite()
{
    // Released explicitly, so the order of the two steps doesn't depend on the order of the
    // members.
    writeLock.reset();

    if (raisedPending)
        lock->setWritePending (false);
}

// Stores the specs and prepares the graph; a node's Error is thrown to the caller. It can be
// called in any order with setNumChannels: whichever comes first stores its part, and the
// preparation happens once both are known.
void DspNetwork::prepareToPlay (double sampleRate, double blockSize)
{
    runPostInitFunctions();

    if (sampleRate <= 0.0)
        return;

    // The error is carried out of the locked block and thrown at the end, so the lock is free and
    // the pending mark lowered when the caller handles it.
    bool hasError = false;
    Error error;

    {
        auto* lock = getNetworkLock();

        if (lock == nullptr)
            return; // the holder is gone

        std::optional<quor::ReadWriteSpinLock::ScopedWriteLock> writeLock;
        // Before the first success process returns early, so marking a pending write is enough.
        // Afterwards the audio thread may be inside the graph, and the write lock is needed.
        const bool raisePending = ! initialised.load() && ! lock->isWritePending();

        if (initialised.load())
            writeLock.emplace (*lock);
        else if (raisePending)
            lock->setWritePending (true);

        lastPreparedSampleRate.store (sampleRate);

        {
            const juce::SpinLock::ScopedLockType sl (specsLock);
            currentSpecs.sampleRate = sampleRate;
            // Fractions of the block size are cut off.
            currentSpecs.blockSize = (int) blockSize;
        }

        prepareLocked (hasError, error);

        if (raisePending)
            lock->setWritePending (false);
    }

    if (hasError)
        throw error;
}

// Runs with the lock or the pending mark set by prepareToPlay. It catches a node's Error and hands
// it back through the two arguments instead of throwing under the lock.
void DspNetwork::prepareLocked (bool& hasError, Error& error)
{
    auto specs = getCurrentSpecs();

    // The channel count isn't known yet. The network stays unprepared until setNumChannels or
    // prepare supplies it and prepares again.
    if (specs.numChannels == 0)
        return;

    if (root == nullptr)
    {
        // Without a root there is nothing to prepare, and process then leaves the data as it is.
        initialised.store (true);
        return;
    }

    auto* parent = parentNetwork.get();
    // Nested networks share the voice handler of the outermost one, so that all of them render the
    // same voice.
    specs.voiceIndex = parent != nullptr ? parent->getRootVoiceHandler() : &voiceIndexHandler;

    {
        const juce::SpinLock::ScopedLockType sl (specsLock);
        // Stored back, because createFromValueTree prepares later nodes with the current specs and
        // they need the same handler.
        currentSpecs.voiceIndex = specs.voiceIndex;
    }

    try
    {
        // Queued functions run after the preparation, since some may need prepared nodes, and the
        // reset follows them so that playback starts from the final state.
        root->prepare (specs);
        runPostInitFunctions();
        root->reset();

        if (projectNodeHolder.isEnabled())
            projectNodeHolder.prepare (specs);

        // Reached only if nothing threw. A failed first preparation leaves the network silent,
        // while a failed later one doesn't clear the flag.
        initialised.store (true);
    }
    catch (const juce::String& message)
    {
        // The network stays as it was; the reason is not lost.
        if (auto* holder = getParentHolder())
            holder->writeToConsole ("Network " + getNetworkId() + ": preparation failed: " + message);
    }
    catch (const Error& e)
    {
        hasError = true;
        error = e;
    }
}

// An unchanged count returns at once and doesn't prepare. Before the sample rate is known the
// count is just stored, as prepareToPlay stops at a rate of zero.
void DspNetwork::setNumChannels (int numChannels)
{
    const auto specs = getCurrentSpecs();

    if (numChannels == specs.numChannels)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (specsLock);
        currentSpecs.numChannels = numChannels;
    }

    prepareToPlay (specs.sampleRate, (double) specs.blockSize);
}

// Prepares the network with specs from outside, channel count included. For the length of the call
// the tempo syncer of the given voice handler points to this network's modulation output.
void DspNetwork::prepare (PlaybackSpecs specs)
{
    sigex::Types::DllBoundaryTempoSyncer* syncer = specs.voiceIndex != nullptr ? specs.voiceIndex->getTempoSyncer() : nullptr;
    auto* previousOutput = syncer != nullptr ? syncer->getModulationOutput() : nullptr;

    if (syncer != nullptr)
        syncer->setModulationOutput (&modulationOutput);

    // prepareToPlay can throw a node's Error, so the former output is restored by a guard and not
    // by a last statement.
    const juce::ScopeGuard restore { [syncer, previousOutput] {
        if (syncer != nullptr)
            syncer->setModulationOutput (previousOutput);
    } };

    const auto stored = getCurrentSpecs();

    // A new channel count is first prepared with the stored rate and block size, and the call
    // below then applies the new ones.
    if (specs.numChannels != stored.numChannels)
    {
        {
            const juce::SpinLock::ScopedLockType sl (specsLock);
            currentSpecs.numChannels = specs.numChannels;
        }

        prepareToPlay (stored.sampleRate, (double) stored.blockSize);
    }

    prepareToPlay (specs.sampleRate, (double) specs.blockSize);
}

void DspNetwork::process (ProcessBlockData& d) noexcept
{
    // Tested before the lock, so an unprepared network costs one atomic read.
    if (! initialised.load())
        return;

    callUnderSingleTryRead (getNetworkLock(), [&]
    {
        if (projectNodeHolder.isEnabled())
        {
            // The load is kept on the root, so it can be measured for the compiled node only if a
            // root exists.
            const bool profile = cpuProfiling.load() && root != nullptr;
            const auto start = profile ? juce::Time::getMillisecondCounterHiRes() : 0.0;

            projectNodeHolder.getNode().process (d);

            if (profile)
            {
                // Smoothed over blocks: a block of 4 ms after a stored value of 2 ms gives 0.4 +
                // 1.8 = 2.2 ms.
                const auto usage = 0.1 * (juce::Time::getMillisecondCounterHiRes() - start) + 0.9 * root->getCpuUsage();
                root->setCpuUsage (usage);
                root->reportProcessingLoad (usage, d.numSamples);
            }
        }
        else if (root != nullptr && errorRegistry.getNumErrorsThatStopProcessing() == 0)
        {
            root->process (d);
        }
    });
}

void DspNetwork::process (float** channels, int numChannels, int numSamples) noexcept
{
    ProcessBlockData d;
    d.data = channels;
    d.numChannels = numChannels;
    d.numSamples = numSamples;
    process (d);
}

// Waits for the write lock, so it is not for the audio thread, which uses resetWithoutWaiting.
void DspNetwork::reset()
{
    auto* lock = getNetworkLock();

    if (lock == nullptr)
        return;

    const quor::ReadWriteSpinLock::ScopedWriteLock sl (*lock);

    if (projectNodeHolder.isEnabled())
        projectNodeHolder.getNode().reset();
    else if (root != nullptr)
        root->reset();
}

// False means that no reset took place, because the network isn't prepared, its holder is gone or
// the lock was not free. The caller may try again later.
bool DspNetwork::resetWithoutWaiting() noexcept
{
    if (! initialised.load())
        return false;

    bool done = false;

    callUnderSingleTryRead (getNetworkLock(), [&]
    {
        if (projectNodeHolder.isEnabled())
            projectNodeHolder.getNode().reset();
        else if (root != nullptr)
            root->reset();

        done = true;
    });

    return done;
}

bool DspNetwork::isProcessingOnThisThread() noexcept
{
    // The counter is thread-local, so the answer is about the calling thread; it also counts
    // events and resetWithoutWaiting, as they share the same helper.
    return processingDepth > 0;
}

void DspNetwork::handleEvent (quor::QuorEvent& e) noexcept
{
    // The same single try as process: a container's child list may be swapped meanwhile.
    callUnderSingleTryRead (getNetworkLock(), [&]
    {
        if (projectNodeHolder.isEnabled())
            projectNodeHolder.getNode().handleEvent (e);
        else if (root != nullptr)
            root->handleEvent (e);
    });
}

bool DspNetwork::handleModulation (double& value) noexcept
{
    if (projectNodeHolder.isEnabled())
        return projectNodeHolder.getNode().handleModulation (value);

    // Reading clears the flag, so a change is reported once, and several changes between two calls
    // give just the latest value. When this returns false, value is left untouched.
    if (modulationOutput.changed.exchange (0) == 0)
        return false;

    value = (double) modulationOutput.value.load();
    return true;
}

// The answer depends on the forwarding switch, so fetch it again after setProjectNodeForwarding
// instead of keeping the reference.
quor::ScriptParameterHandler& DspNetwork::getActiveParameterHandler()
{
    if (projectNodeHolder.isEnabled())
        return projectNodeHolder;

    return networkParameterHandler;
}

void DspNetwork::setProjectNodeForwarding (bool shouldForward)
{
    if (shouldForward == projectNodeHolder.isEnabled())
        return;

    {
        // The audio thread must never see half a switch: it takes the read side on both paths.
        const ScopedLiveWrite sl (*this);
        projectNodeHolder.setEnabled (shouldForward);
    }

    // After the scope above has ended, as reset takes the write side of the same lock itself. It
    // clears old state in whichever path is now active.
    reset();
}

//==============================================================================
// Voices, undo, flags

VoiceIndexHandler* DspNetwork::getRootVoiceHandler()
{
    // Climbs to the outermost network, whose parent is null; a network that isn't nested returns
    // its own handler.
    auto* n = this;

    while (auto* parent = n->parentNetwork.get())
        n = parent;

    return &n->voiceIndexHandler;
}

void DspNetwork::setVoiceResetter (sigex::Types::VoiceResetter* resetter)
{
    // A monophonic network has no voices to reset, so the call is ignored.
    if (! polyphonic)
        return;

    const ScopedLiveWrite sl (*this);
    getRootVoiceHandler()->setVoiceResetter (resetter);
}

// A null result is valid for tree edits and means that they are not recorded. During an undo or
// redo it is the default answer, because edits made in reaction to one must not become new
// history.
juce::UndoManager* DspNetwork::getUndoManager (bool returnEvenDuringUndo)
{
    if (! undoEnabled)
        return nullptr;

    if (undoManager.isPerformingUndoRedo() && ! returnEvenDuringUndo)
        return nullptr;

    return &undoManager;
}

void DspNetwork::setUndoEnabled (bool shouldBeEnabled)
{
    // Switching off keeps the history made so far; it only stops recording and the transaction
    // timer.
    undoEnabled = shouldBeEnabled;

    if (undoEnabled)
        startTimer (undoTransactionIntervalMs);
    else
        stopTimer();
}

void DspNetwork::timerCallback()
{
    // Edits between two ticks fall into the same transaction and are undone in one step.
    undoManager.beginNewTransaction();
}

juce::String DspNetwork::getNetworkId() const
{
    return data[ids::ID].toString();
}

// The function returns true when it is done. On false it is kept and called again at the next run,
// so it must bear being called repeatedly.
void DspNetwork::addPostInitFunction (const std::function<bool()>& f)
{
    postInitFunctions.add (f);
}

void DspNetwork::runPostInitFunctions()
{
    juce::Array<std::function<bool()>> pending;
    // The queue is emptied before the loop, so a function may queue others while it runs. Those
    // wait for the next run, which also rules out an endless loop here.
    pending.swapWith (postInitFunctions);

    for (int i = 0; i < pending.size(); ++i)
    {
        try
        {
            if (! pending.getReference (i)())
                postInitFunctions.add (pending.getReference (i));
        }
        catch (...)
        {
            // A function that throws (a node Error) stays queued with the ones not run yet.
            for (int j = i; j < pending.size(); ++j)
                postInitFunctions.add (pending.getReference (j));

            throw;
        }
    }
}

//==============================================================================
// Selection

void DspNetwork::addToSelection (NodeBase* node, int modifierFlags)
{
    // The bits of modifierFlags that are tested here; other bits are ignored.
    constexpr int shift = 1, command = 2, alt = 4;

    if (node == nullptr)
        return;

    // With a modifier held, a node inside a selected container is not added, since the container
    // already stands for it.
    if ((modifierFlags & (shift | command | alt)) != 0)
        for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
            if (isSelected (p))
                return;

    // Choosing the only selected node again clears the selection, whatever modifier is held.
    if (selection.getNumSelected() == 1 && selection.getSelectedItem (0).get() == node)
    {
        selection.deselectAll();
        return;
    }

    // Shift is tested first and only adds; command toggles. Alt alone replaces the selection, as
    // no modifier does.
    if ((modifierFlags & shift) != 0)
        selection.addToSelection (node);
    else if ((modifierFlags & command) != 0)
        isSelected (node) ? deselect (node) : selection.addToSelection (node);
    else
        selection.selectOnly (node);
}

void DspNetwork::deselect (NodeBase* node)
{
    // Backwards, because deselecting removes the item and shifts the ones after it.
    for (int i = selection.getNumSelected(); --i >= 0;)
        if (selection.getSelectedItem (i).get() == node)
            selection.deselect (selection.getSelectedItem (i));
}

void DspNetwork::deselectAll()
{
    selection.deselectAll();
}

bool DspNetwork::isSelected (NodeBase* node) const
{
    for (const auto& item : selection)
        if (item.get() == node)
            return true;

    return false;
}

void DspNetwork::addSelectionListener (SelectionListener* l)
{
    // The updater is created late in the constructor and dropped early in the destructor; outside
    // that span the call is ignored.
    if (selectionUpdater != nullptr)
        selectionUpdater->addListener (l);
}

void DspNetwork::removeSelectionListener (SelectionListener* l)
{
    if (selectionUpdater != nullptr)
        selectionUpdater->removeListener (l);
}

//==============================================================================
// Indexing

int DspNetwork::getCachedIndex (const juce::var& indexExpression) const
{
    // A string is first taken as a node id and gives that node's position in the list. Don't keep
    // the index across graph edits, as sortNodesInTreeOrder moves nodes.
    if (indexExpression.isString())
    {
        const auto id = indexExpression.toString();

        for (int i = 0; i < getNodeList().size(); ++i)
            if (getNodeList()[i]->getId() == id)
                return i;
    }

    // Numbers, and strings that match no id, are converted to an integer, so the text 3 gives
    // index 3.
    return (int) indexExpression;
}

juce::var DspNetwork::getAssignedValue (int index) const
{
    // The list returns null for an index outside its range, which becomes an empty var.
    if (auto* n = getNodeList()[index].get())
        return juce::var (n);

    return {};
}

} // namespace nodeflow
