/*
 * Builds the parameter target that a source node sends its values to, and implements the holder
 * that lets this target be exchanged while values pass through it. createChainFromConnections
 * turns a connections tree into either one direct target or a chain of several, and returns null
 * when a connection cannot be resolved. Before a target is accepted, followForwarding walks the
 * holders and chains behind it to see whether it leads back to the source's output. The holder
 * guards its target with a read/write lock: calls and queries read, setParameter swaps under the
 * write side. It also remembers the last finite value, so a new target starts from it.
 */
#include "nodeflow/network/connections/DynamicChain.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/network/connections/DynamicBypassParameter.h"
#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NetworkIds.h"

namespace nodeflow::parameter
{

//==============================================================================
dynamic_base_holder::dynamic_base_holder()
{
    lock.setEnabled (true);
}

dynamic_base_holder::~dynamic_base_holder() = default;

void dynamic_base_holder::call (double value) noexcept
{
    // NaN and infinity stop here, so they reach neither lastValue nor the target.
    if (! std::isfinite (value))
        return;

    // Stored before the target is looked up, so a value sent while nothing is connected is kept
    // and can be handed to the next target by setParameter.
    lastValue.store (value, std::memory_order_relaxed);

    // Held during the whole call, so setParameter cannot exchange the target until the value has
    // been delivered.
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (auto* t = target.get())
        t->call (value);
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

    // Without a target there is no range to report, so callers get an identity range, in line with
    // convertFromNormalised returning its input unchanged.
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
    // A forwarding holder ignores the range of its source; otherwise the range goes on to the
    // current target.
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

    // Read before the swap, because it comes from the old target when there is one and from
    // lastValue otherwise. Afterwards the new target would answer with its own value.
    const auto currentValue = getDisplayValue();

    if (newTarget != target)
    {
        // The write lock covers just the pointer exchange. Its scope has to end before the read
        // lock below is taken on the same lock.
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        target = newTarget;
    }

    // A new connection starts from the source's current value.
    if (std::isfinite (currentValue))
    {
        // Also matters when newTarget is null: the value shown by the old target stays available
        // from getDisplayValue after disconnecting.
        lastValue.store (currentValue);

        const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

        if (auto* t = target.get())
            t->call (currentValue);
    }

    // If this was the last reference, the old target is destroyed here, when both lock scopes have
    // ended, so no caller waits for its destructor.
    previous = nullptr;
}

void clone_holder::setParameter (NodeBase* firstTargetNode, dynamic_base::Ptr newTarget)
{
    dynamic_base_holder::setParameter (firstTargetNode, newTarget);
}

//==============================================================================
bool rangesMatchForDirectConnection (const InvertibleParameterRange& a, const InvertibleParameterRange& b)
{
    // The tolerance lets ranges that differ by tiny rounding count as equal, so a single scaled
    // connection can still go without a chain.
    return a.equalsWithTolerance (b, 0.001);
}

namespace chainbuilder
{
namespace ids = PropertyIds;

enum class Reach
{
    clear,
    cycle,
    tooDeep
};

// Follows what a value sent to t passes through (holders, chains) and tells whether it
// comes back to the source's output, or goes deeper than the forwarding bound.
Reach followForwarding (const dynamic_base* t, const dynamic_base* sourceOutput, int depth)
{
    // A holder without a target ends the walk here as clear.
    if (t == nullptr)
        return Reach::clear;

    // Tested before the depth, so a source output found one step past the bound is still reported
    // as a cycle. Example: a target holder at depth 1 contains a chain at depth 2, and that chain
    // contains sourceOutput at depth 3, which gives cycle.
    if (t == sourceOutput)
        return Reach::cycle;

    // This bound also ends the recursion for a loop that does not pass through sourceOutput, which
    // the comparison above would not catch.
    if (depth > maxForwardingDepth)
        return Reach::tooDeep;

    if (auto* h = dynamic_cast<const dynamic_base_holder*> (t))
        return followForwarding (h->getTarget(), sourceOutput, depth + 1);

    // Generic because the two chain types are unrelated template instances. The first branch that
    // is not clear decides the result, and later targets are not looked at.
    auto followChain = [&] (const auto* chain) {
        for (int i = 0; i < chain->getNumTargets(); ++i)
        {
            const auto r = followForwarding (chain->getTarget (i), sourceOutput, depth + 1);

            if (r != Reach::clear)
                return r;
        }

        return Reach::clear;
    };

    if (auto* c1 = dynamic_cast<const dynamic_chain<1>*> (t))
        return followChain (c1);

    if (auto* c0 = dynamic_cast<const dynamic_chain<0>*> (t))
        return followChain (c0);

    // Anything that is neither a holder nor a chain is taken as an end point.
    return Reach::clear;
}

bool isCycleError (const Error& e)
{
    // Matches the depth error as well, since createChainFromConnections files both refusals under
    // this sub kind; that is how either one is cleared on the next attempt.
    return e.code == Error::ConnectionWarning && e.actual == Error::connectionCycleSubKind;
}
} // namespace chainbuilder

dynamic_base::Ptr createChainFromConnections (NodeBase* sourceNode, const juce::ValueTree& connectionsTree,
                                              bool scaled, const dynamic_base* sourceOutput)
{
    using namespace chainbuilder;

    // An empty connections tree gives null, the same result as a failed build, so null alone does
    // not tell a caller that something went wrong.
    if (sourceNode == nullptr || ! connectionsTree.isValid() || connectionsTree.getNumChildren() == 0)
        return nullptr;

    auto* network = sourceNode->getRootNetwork();

    if (network == nullptr)
        return nullptr;

    auto& errors = network->getErrorRegistry();

    InvertibleParameterRange sourceRange = InvertibleParameterRange::fromTree (connectionsTree.getParent());
    sourceRange.updateIdentity();

    const auto numConnections = connectionsTree.getNumChildren();
    dynamic_base::Ptr chain;

    for (int i = 0; i < numConnections; ++i)
    {
        const auto c = connectionsTree.getChild (i);
        const auto nodeId = c[ids::NodeId].toString();
        const auto parameterId = c[ids::ParameterId].toString();

        // Resolved anew on each build, so a connection whose node does not exist yet makes the
        // build fail until it is run again with the node present.
        auto* targetNode = network->getNodeWithId (nodeId);

        if (targetNode == nullptr || nodeId.isEmpty())
            return nullptr; // chains are never partial

        // (Only when present: every removal also clears the registry's custom text.)
        const auto previousError = errors.getError (targetNode);

        if (previousError.code == Error::UnscaledModRangeMismatch)
            errors.removeError (targetNode, Error::UnscaledModRangeMismatch);
        else if (isCycleError (previousError))
            errors.removeError (targetNode, Error::ConnectionWarning);

        dynamic_base::Ptr target;
        bool takesRawValue = false;

        if (parameterId == ids::Bypassed.toString())
        {
            if (! targetNode->acceptsBypassConnections())
            {
                errors.addError (targetNode, Error { Error::UseSoftBypass, 0, 0 }, "Can't add a bypass here");
                return nullptr;
            }

            target = new NodeBase::DynamicBypassParameter (targetNode, { 0.5, 1.0 });
        }
        else
        {
            auto* p = targetNode->getParameterFromName (parameterId);

            if (p == nullptr || p->getDynamicParameter() == nullptr)
                return nullptr;

            // Taken from the parameter itself, so the chain shares this target with whoever else
            // drives the parameter. It is also where the cycle walk starts, at depth 1.
            target = p->getDynamicParameter();
            takesRawValue = NodePropertyRegistry::get()->isUnscaledParameter (p->getTreeWithValue());

            if (sourceOutput != nullptr)
            {
                const auto reach = followForwarding (target.get(), sourceOutput, 1);

                if (reach != Reach::clear)
                {
                    const auto text = reach == Reach::cycle
                                          ? "Connection cycle: `" + nodeId + "." + parameterId + "` drives its own source"
                                          : "Connection too deep: more than " + juce::String (maxForwardingDepth) + " forwarding steps";
                    errors.addError (targetNode, Error { Error::ConnectionWarning, 0, Error::connectionCycleSubKind }, text);
                    return nullptr;
                }
            }
        }

        if (numConnections == 1)
        {
            // A lone connection needs no chain when there is nothing to convert. Example: with
            // scaling on, a source of 0 to 1 driving a parameter of 0 to 1 returns the target
            // itself, while a parameter of 0 to 10 gets a chain with one entry, unless it takes
            // raw values.
            if (! scaled || takesRawValue || rangesMatchForDirectConnection (target->getRange(), sourceRange))
                return target;
        }

        // Made at the first target that needs it and reused for the others. An early return
        // further on drops it together with the targets added so far.
        if (chain == nullptr)
        {
            if (scaled)
                chain = new dynamic_chain<1>();
            else
                chain = new dynamic_chain<0>();

            chain->updateRange (connectionsTree.getParent());
        }

        // The casts fit the object created above because scaled stays the same for the whole call.
        if (scaled)
            static_cast<dynamic_chain<1>*> (chain.get())->addTarget (target, takesRawValue);
        else
            static_cast<dynamic_chain<0>*> (chain.get())->addTarget (target, takesRawValue);
    }

    return chain;
}

} // namespace nodeflow::parameter
