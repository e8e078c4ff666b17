#include "node_network/connections/DynamicChain.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/connections/ConnectionLoopCheck.h"
#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/connections/DynamicBypassParameter.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow::parameter
{

//==============================================================================
dynamic_base_holder::dynamic_base_holder()
{
    lock.setEnabled (true);
}

dynamic_base_holder::~dynamic_base_holder() = default;

namespace
{
thread_local int nestedHolderCalls = 0;
std::atomic<int> callsDroppedTooDeep { 0 };
} // namespace

int dynamic_base_holder::getNumCallsDroppedTooDeep() noexcept
{
    return callsDroppedTooDeep.load();
}

void dynamic_base_holder::call (double value) noexcept
{
    if (! std::isfinite (value))
        return;

    lastValue.store (value, std::memory_order_relaxed);

    if (nestedHolderCalls >= maxNestedCalls)
    {
        callsDroppedTooDeep.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (auto* t = target.get())
    {
        ++nestedHolderCalls;
        t->call (value);
        --nestedHolderCalls;
    }
}

double dynamic_base_holder::getDisplayValue() const noexcept
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (const_cast<quor::ReadWriteSpinLock&> (lock));

    if (auto* t = target.get())
        return t->getDisplayValue();

    return lastValue.load();
}

InvertibleParameterRange dynamic_base_holder::getRange() const
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (const_cast<quor::ReadWriteSpinLock&> (lock));

    if (auto* t = target.get())
        return t->getRange();

    InvertibleParameterRange r;
    r.updateIdentity();
    return r;
}

double dynamic_base_holder::convertFromNormalised (double p) const noexcept
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (const_cast<quor::ReadWriteSpinLock&> (lock));

    if (auto* t = target.get())
        return t->convertFromNormalised (p);

    return p;
}

void dynamic_base_holder::updateRange (const juce::ValueTree& tree)
{
    if (forwarding)
        return;

    if (auto* t = target.get())
        t->updateRange (tree);
}

void dynamic_base_holder::setParameter (NodeBase*, dynamic_base::Ptr newTarget)
{
    dynamic_base::Ptr previous = target; // released after the lock, on this thread

    // Holders never forward into holders: take the other holder's target instead.
    if (auto* otherHolder = dynamic_cast<dynamic_base_holder*> (newTarget.get()))
        if (otherHolder->isForwarding() && otherHolder != this)
            newTarget = otherHolder->getTarget();

    const auto currentValue = getDisplayValue();

    if (newTarget != target)
    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        target = newTarget;
    }

    // A new connection starts from the source's current value.
    if (std::isfinite (currentValue))
    {
        lastValue.store (currentValue);

        const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

        if (auto* t = target.get())
            t->call (currentValue);
    }

    previous = nullptr;
}

//==============================================================================
namespace clonetargets
{
const juce::String unclonedText ("Can't connect clone source to uncloned node");
const juce::String firstCloneText ("You need to connect the first clone");

/** The parameter of a node inside the container whose run-time target is the given one. */
Parameter* findParameterWithTarget (CloneNode& container, const dynamic_base* target)
{
    for (auto* n : container.getChildNodesRecursive())
        for (int i = 0; i < n->getNumParameters(); ++i)
            if (auto* p = n->getParameterFromIndex (i); p != nullptr && p->getDynamicParameter() == target)
                return p;

    return nullptr;
}

void removeCloneError (NetworkErrorRegistry& errors, NodeBase* node)
{
    // Only when present: every removal also clears the registry's custom text.
    if (errors.getError (node).code == Error::CloneMismatch)
        errors.removeError (node, Error::CloneMismatch);
}

/** The run-time targets of the parameter at its place in every clone, in clone order;
    none (with error 22) when the parameter is not in the first clone. */
juce::ReferenceCountedArray<dynamic_base> getPerCloneTargets (Parameter& p)
{
    juce::ReferenceCountedArray<dynamic_base> result;
    auto* node = p.getParentNode();
    auto* clone = node != nullptr ? node->findParentCloneNode() : nullptr;
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (clone == nullptr || network == nullptr)
        return result;

    auto& errors = network->getErrorRegistry();
    removeCloneError (errors, node);

    if (clone->getIndexPath (p.getTreeWithValue()).getFirst() != 0)
    {
        errors.addError (node, Error { Error::CloneMismatch, 0, 0 }, firstCloneText);
        return result;
    }

    for (const auto& tree : clone->collectEquivalentTrees (p.getTreeWithValue(), false))
        if (auto* q = CloneNode::findParameterForTree (clone, tree); q != nullptr && q->getDynamicParameter() != nullptr)
            result.add (q->getDynamicParameter());

    return result;
}
} // namespace clonetargets

clone_holder::clone_holder()
{
    lastValues.reserve ((size_t) maxNumValues);
}

clone_holder::~clone_holder()
{
    disconnectFromContainer();
    masterReference.clear();
}

CloneNode* clone_holder::getCloneContainer() const
{
    return dynamic_cast<CloneNode*> (cloneContainer.get());
}

void clone_holder::disconnectFromContainer()
{
    if (auto* clone = getCloneContainer())
    {
        clone->cloneChangeBroadcaster.removeListener (*this);
        clone->getCloneManager().removeNumClonesListener (cloneCountListener.get());
    }

    cloneContainer = nullptr;
}

void clone_holder::setParameter (NodeBase* firstTargetNode, dynamic_base::Ptr newTarget)
{
    // A chain of one target holds that target.
    if (auto* chain = dynamic_cast<dynamic_chain<1>*> (newTarget.get()); chain != nullptr && chain->getNumTargets() == 1)
        newTarget = chain->getTarget (0);

    dynamic_base_holder::setParameter (firstTargetNode, newTarget);
    disconnectFromContainer();

    if (firstTargetNode == nullptr || newTarget == nullptr)
        return;

    auto* clone = firstTargetNode->findParentCloneNode();

    if (clone == nullptr)
    {
        if (auto* network = firstTargetNode->getRootNetwork())
            network->getErrorRegistry().addError (firstTargetNode, Error { Error::CloneMismatch, 0, 0 }, clonetargets::unclonedText);

        setParameter (nullptr, nullptr);
        return;
    }

    cloneContainer = clone;
    rebuild (clone);
    clone->cloneChangeBroadcaster.addListener (*this, [] (clone_holder& h, NodeBase* n) {
        if (auto* c = dynamic_cast<CloneNode*> (n))
            h.rebuild (c);
    }, false);
    clone->getCloneManager().addNumClonesListener (cloneCountListener.get());
}

void clone_holder::rebuild (CloneNode* clone)
{
    if (clone == nullptr)
        return;

    juce::ReferenceCountedArray<dynamic_base> newTargets;
    auto* held = getTarget();

    if (auto* chain = dynamic_cast<dynamic_chain<1>*> (held); chain != nullptr && chain->getNumTargets() > 1)
    {
        // One chain per clone, holding that clone's target of every chained parameter
        // (a chained parameter not found in the container is left out).
        bool first = true;

        for (int j = 0; j < chain->getNumTargets(); ++j)
        {
            auto* p = clonetargets::findParameterWithTarget (*clone, chain->getTarget (j));

            if (p == nullptr)
                continue;

            const auto perClone = clonetargets::getPerCloneTargets (*p);
            const bool raw = NodePropertyRegistry::get()->isUnscaledParameter (p->getTreeWithValue());

            for (int k = 0; k < perClone.size(); ++k)
            {
                if (first)
                {
                    auto* c = new dynamic_chain<1>();
                    c->addTarget (perClone[k], raw);
                    newTargets.add (c);
                }
                else if (auto* c = dynamic_cast<dynamic_chain<1>*> (newTargets[k].get()))
                {
                    c->addTarget (perClone[k], raw);
                }
            }

            first = false;
        }
    }
    else if (auto* p = clonetargets::findParameterWithTarget (*clone, held))
    {
        newTargets = clonetargets::getPerCloneTargets (*p);
    }

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        cloneTargets.swapWith (newTargets);
    }

    newTargets.clear(); // the old targets go here, after the lock

    for (int i = 0; i < (int) lastValues.size(); ++i)
        sendToClone (i, lastValues[(size_t) i]);
}

void clone_holder::sendToClone (int cloneIndex, double value) noexcept
{
    if (cloneIndex < 0 || ! std::isfinite (value))
        return;

    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (cloneIndex < (int) lastValues.size())
        lastValues[(size_t) cloneIndex] = value;
    else if (lastValues.size() < lastValues.capacity())
        lastValues.push_back (value); // within the reserved room: no allocation

    if (auto* t = cloneTargets.getObjectPointer (cloneIndex))
        t->call (normalised ? t->convertFromNormalised (value) : value);
}

//==============================================================================
bool rangesMatchForDirectConnection (const InvertibleParameterRange& a, const InvertibleParameterRange& b)
{
    return a.equalsWithTolerance (b, 0.001);
}

namespace chainbuilder
{
namespace ids = PropertyIds;

/** One connection that made it into the result. */
struct Accepted
{
    dynamic_base::Ptr target;
    bool takesRawValue = false;
    juce::ValueTree connection;
    NodeBase* targetNode = nullptr;
};

/** Until a build succeeds the source makes nothing live. What was live stays accepted without
    a new walk while no cable has changed its nodes since it was checked: every connection made
    live since then was checked against it. Gives those connections. */
juce::Array<juce::ValueTree> beginBuild (ConnectionSourceManager* source)
{
    juce::Array<juce::ValueTree> previouslyLive;
    const auto cableGeneration = routing::GlobalRoutingManager::Cable::getMembershipGeneration();

    if (source != nullptr)
    {
        if (source->getLiveCheckGeneration() == cableGeneration)
            previouslyLive = source->getLiveConnections();

        source->setLiveConnections ({});
        source->setLiveCheckGeneration (cableGeneration);
        source->clearCycleErrors();
    }

    return previouslyLive;
}

/** The accepted connections become the source's live ones. */
void setLive (ConnectionSourceManager& source, const std::vector<Accepted>& accepted)
{
    juce::Array<juce::ValueTree> live;
    juce::Array<juce::WeakReference<NodeBase>> liveNodes;

    for (const auto& a : accepted)
    {
        live.add (a.connection);
        liveNodes.add (a.targetNode);
    }

    source.setLiveConnections (live, liveNodes);
}

/** One target alone when it needs no scaling of its own, else a chain over every accepted
    target, with the source's range from rangeTree. */
dynamic_base::Ptr makeChain (const std::vector<Accepted>& accepted, bool scaled, const juce::ValueTree& rangeTree,
                             const InvertibleParameterRange& sourceRange)
{
    if (accepted.empty())
        return nullptr;

    if (accepted.size() == 1)
    {
        const auto& a = accepted.front();

        if (! scaled || a.takesRawValue || rangesMatchForDirectConnection (a.target->getRange(), sourceRange))
            return a.target;
    }

    dynamic_base::Ptr chain;

    if (scaled)
    {
        auto* c1 = new dynamic_chain<1>();
        chain = c1;
        c1->updateRange (rangeTree);

        for (const auto& a : accepted)
            c1->addTarget (a.target, a.takesRawValue);
    }
    else
    {
        auto* c0 = new dynamic_chain<0>();
        chain = c0;
        c0->updateRange (rangeTree);

        for (const auto& a : accepted)
            c0->addTarget (a.target, a.takesRawValue);
    }

    return chain;
}
} // namespace chainbuilder

dynamic_base::Ptr createChainFromConnections (NodeBase* sourceNode, const juce::ValueTree& connectionsTree,
                                              bool scaled, ConnectionSourceManager* source)
{
    using namespace chainbuilder;

    const auto previouslyLive = beginBuild (source);

    if (sourceNode == nullptr || ! connectionsTree.isValid() || connectionsTree.getNumChildren() == 0)
        return nullptr;

    auto* network = sourceNode->getRootNetwork();

    if (network == nullptr)
        return nullptr;

    auto& errors = network->getErrorRegistry();

    InvertibleParameterRange sourceRange = InvertibleParameterRange::fromTree (connectionsTree.getParent());
    sourceRange.updateIdentity();

    std::vector<Accepted> accepted;

    for (const auto& c : connectionsTree)
    {
        const auto nodeId = c[ids::NodeId].toString();
        const auto parameterId = c[ids::ParameterId].toString();

        auto* targetNode = network->getNodeWithId (nodeId);

        if (targetNode == nullptr || nodeId.isEmpty())
            return nullptr; // chains are never partial

        // (Only when present: every removal also clears the registry's custom text.) A
        // cycle error belongs to the source that registered it (cleared above).
        if (errors.getError (targetNode).code == Error::UnscaledModRangeMismatch)
            errors.removeError (targetNode, Error::UnscaledModRangeMismatch);

        Accepted a;
        a.connection = c;

        if (parameterId == ids::Bypassed.toString())
        {
            if (! targetNode->acceptsBypassConnections())
            {
                errors.addError (targetNode, Error { Error::UseSoftBypass, 0, 0 }, "Can't add a bypass here");
                return nullptr;
            }

            a.target = new NodeBase::DynamicBypassParameter (targetNode, { 0.5, 1.0 });
        }
        else
        {
            auto* p = targetNode->getParameterFromName (parameterId);

            if (p == nullptr || p->getDynamicParameter() == nullptr)
                return nullptr;

            a.target = p->getDynamicParameter();
            a.takesRawValue = NodePropertyRegistry::get()->isUnscaledParameter (p->getTreeWithValue());

            // A connection that would make a value call itself is left out; the others stay.
            // The error goes on the source's node: its connection is the one that closes the
            // loop (the target may be reached by healthy connections of other sources).
            if (source != nullptr && ! previouslyLive.contains (c))
            {
                const auto refusal = ConnectionLoopCheck::check (*source, targetNode, c);

                if (refusal.refused)
                {
                    errors.addError (sourceNode, Error { Error::ConnectionWarning, 0, Error::connectionCycleSubKind }, refusal.text);
                    source->noteCycleError (sourceNode);
                    continue;
                }
            }
        }

        a.targetNode = targetNode;

        accepted.push_back (a);
    }

    if (source != nullptr)
        setLive (*source, accepted);

    return makeChain (accepted, scaled, connectionsTree.getParent(), sourceRange);
}

} // namespace nodeflow::parameter
