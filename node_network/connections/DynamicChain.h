#pragma once

#include "node_network/containers/CloneNode.h"
#include "node_network/core/DynamicParameter.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace nodeflow
{
class CloneNode;
class ConnectionSourceManager;
class NodeBase;
}

namespace nodeflow::parameter
{

/** A fixed list of run-time targets that one value fans out to, in connection order.

    Scaled = 1: the value is taken from the chain's own range (the source's range) to 0..1
    and then into each target's current range, read on every call (so a range edit on a
    target takes effect before the source rebuilds); a target flagged "unnormalised"
    receives the raw value instead. Scaled = 0: every target receives the raw value.

    A chain is completely built (addTarget) before it is handed to a holder and never
    changed afterwards, so call takes no lock. The flags live in growable storage: a chain
    has no upper limit on its targets.

    Values that are not finite are dropped: nothing reaches the targets.
*/
template <int Scaled>
class dynamic_chain : public dynamic_base
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_chain>;

    dynamic_chain() = default;

    void call (double value) noexcept override
    {
        if (! std::isfinite (value))
            return;

        lastValue.store (value, std::memory_order_relaxed);

        if constexpr (Scaled == 1)
        {
            const auto normalised = range.convertTo0to1 (value, true);

            for (size_t i = 0; i < unnormalised.size(); ++i)
            {
                auto* t = targets.getObjectPointerUnchecked ((int) i);

                if (unnormalised[i] != 0)
                    t->call (value);
                else
                    t->call (t->convertFromNormalised (normalised));
            }
        }
        else
        {
            for (auto* t : targets)
                t->call (value);
        }
    }

    /** Appends a target (building only). */
    void addTarget (dynamic_base::Ptr target, bool takesRawValue)
    {
        targets.add (target);
        unnormalised.push_back (takesRawValue ? 1 : 0);
    }

    int getNumTargets() const noexcept { return targets.size(); }
    dynamic_base* getTarget (int index) const noexcept { return targets[index].get(); }
    bool isUnnormalised (int index) const noexcept { return juce::isPositiveAndBelow (index, (int) unnormalised.size()) && unnormalised[(size_t) index] != 0; }

private:
    juce::ReferenceCountedArray<dynamic_base> targets;
    std::vector<uint8_t> unnormalised;
};

/** The output of a connection source: it forwards every value to one target (a node
    parameter's run-time target, a bypass target or a chain), which the tree-editing
    thread swaps while values flow.

    call takes the read side of the holder's spin lock around the forwarding call;
    setParameter takes the write side to swap the target, so a forwarding call never sees
    a target that is being replaced. The replaced target is released after the lock, on
    the swapping thread, so the audio thread never frees anything.

    The forwarding mark (set by every owner here) makes updateRange do nothing and lets
    another holder that is handed this one take its target instead, so holders never
    forward into holders.
*/
class dynamic_base_holder : public dynamic_base
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base_holder>;

    dynamic_base_holder();
    ~dynamic_base_holder() override;

    /** Stores the value (non-finite values are dropped) and passes it to the target under
        the read side of the lock. A value that would pass more than maxNestedCalls holders
        nested on one thread (a chain of control nodes that long, each driving the next at
        once) stops at the holder where it would go deeper, so that the stack never
        overflows; such drops are counted. */
    void call (double value) noexcept override;

    /** How many holders one value may pass nested on one thread (each level costs the
        thread's stack about 1 kB; 256 levels stay well inside the smallest audio-thread
        stacks hosts give). */
    static constexpr int maxNestedCalls = 256;

    /** The values dropped so far by the nesting limit (any thread). */
    static int getNumCallsDroppedTooDeep() noexcept;

    /** The target's last value, else the holder's own (read under the read side). */
    double getDisplayValue() const noexcept override;

    /** The target's range, else 0..1 (read under the read side: a chain asks its holder
        targets for their ranges on the audio thread). */
    InvertibleParameterRange getRange() const override;

    /** The target's conversion (under the read side), else the value unchanged. */
    double convertFromNormalised (double p) const noexcept override;

    /** Passed to the target unless the forwarding mark is set. */
    void updateRange (const juce::ValueTree& tree) override;

    /** Replaces the target (null disconnects) and sends it the current value at once.
        The node is that of the first connection's target (only a clone holder uses it). */
    virtual void setParameter (NodeBase* firstTargetNode, dynamic_base::Ptr newTarget);

    dynamic_base* getTarget() const noexcept { return target.get(); }
    bool isForwarding() const noexcept { return forwarding; }
    void setForwarding (bool shouldForward) noexcept { forwarding = shouldForward; }

    quor::ReadWriteSpinLock& getLock() noexcept { return lock; }

protected:
    dynamic_base::Ptr target;
    quor::ReadWriteSpinLock lock;
    bool forwarding = true;
};

/** The holder of the output of the clone nodes: connected to a parameter of a node in the
    first clone of a clone container, it fans the output out to the same parameter in
    every clone, each clone getting a value of its own (sendToClone).

    Connecting (setParameter with the first target's node) finds the clone container
    above that node and builds one target per clone; a node outside every clone container
    registers error 22 "Can't connect clone source to uncloned node" and disconnects, a
    node outside the first clone registers "You need to connect the first clone" and gets
    no clone targets. The targets are built again whenever the container's clone list
    changes, and the stored values are sent to the new targets.

    Thread contract: connecting and rebuilding run on the tree-editing thread and swap the
    clone targets under the write side of the holder's lock; sendToClone runs on any thread
    (the audio thread among them) under the read side and never allocates: room for the
    values of maxNumValues clones is reserved up front, values for clones past it are
    dropped. Values that are not finite are dropped. */
class clone_holder : public dynamic_base_holder
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<clone_holder>;

    /** The most clones whose values are kept (the most clones a container makes). */
    static constexpr int maxNumValues = 128;

    clone_holder();
    ~clone_holder() override;

    void setParameter (NodeBase* firstTargetNode, dynamic_base::Ptr newTarget) override;

    /** Builds the clone targets for the container from the held target and sends them the
        stored values. */
    void rebuild (CloneNode* cloneContainer);

    /** Stores the value for the clone and sends it to that clone's target (mapped from 0..1
        into the target's range while normalised). A negative index is ignored; an index past
        the stored values appends the value. */
    void sendToClone (int cloneIndex, double value) noexcept;

    /** Off for owners that forward unscaled values. */
    void setNormalised (bool shouldBeNormalised) noexcept { normalised = shouldBeNormalised; }

    /** The owner's listener of the active clone count, registered with the container while
        connected (may be null). */
    void setCloneCountListener (wrap::clone_manager::Listener* l) { cloneCountListener = l; }

    int getNumCloneTargets() const noexcept { return cloneTargets.size(); }
    dynamic_base* getCloneTarget (int index) const noexcept { return cloneTargets.getObjectPointer (index); }
    CloneNode* getCloneContainer() const;
    const std::vector<double>& getLastValues() const noexcept { return lastValues; }

private:
    void disconnectFromContainer();

    juce::ReferenceCountedArray<dynamic_base> cloneTargets;
    std::vector<double> lastValues;
    juce::WeakReference<NodeBase> cloneContainer;
    bool normalised = true;
    juce::WeakReference<wrap::clone_manager::Listener> cloneCountListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_holder)
};

/** Turns a source's connection trees into one run-time target:
    null without connections or when any connection cannot be served; the target itself
    when one connection needs no conversion; else a chain (scaled or plain).

    With the source given (the owner of the connections tree), a connection that would
    close a loop of values that call each other, or behind which a value would pass too
    many sources (ConnectionLoopCheck), is left out of the result and the source node (whose
    connection closes the loop) gets a connection error that names the loop; the other
    connections are served. The source then
    holds the connections that were put in the result as its live ones. */
dynamic_base::Ptr createChainFromConnections (NodeBase* sourceNode, const juce::ValueTree& connectionsTree,
                                              bool scaled, ConnectionSourceManager* source = nullptr);

/** Whether the ranges count as equal for a direct connection: exactly equal, or with the
    same inversion and every difference (start, upper end, skew, interval) below 0.001. */
bool rangesMatchForDirectConnection (const InvertibleParameterRange& a, const InvertibleParameterRange& b);

} // namespace nodeflow::parameter
