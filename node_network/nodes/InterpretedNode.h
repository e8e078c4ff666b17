#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/dll/FactoryBase.h"
#include "node_network/nodes/ModulationSourceNode.h"
#include "node_network/nodes/OpaqueNodeDataHolder.h"

#include <atomic>
#include <memory>
#include <type_traits>

namespace quor { class MainController; }

namespace nodeflow
{

namespace bypass
{
/** A hosted object with a bypass switch: while it is set, the hosts skip processing,
    frame processing and reset (events still arrive). The flag is written by the editing
    thread and read by the audio thread, hence atomic (relaxed: it orders nothing). */
template <typename T>
struct simple
{
    T obj;
    std::atomic<bool> bypassed { false };

    T& getObject() noexcept { return obj; }
    bool isBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }
    void setBypassed (bool b) noexcept { bypassed.store (b, std::memory_order_relaxed); }

    OpaqueNode& getOpaqueNode() noexcept
    {
        if constexpr (std::is_same_v<T, OpaqueNode>) return obj;
        else return obj.getOpaqueNode();
    }

    /** Appends the opaque node's parameter descriptions. */
    void createParameters (ParameterDataList& list) { getOpaqueNode().getParameterList (list); }

    /** Lets the hosted object bind to its node (when it wants to). */
    void initialise (NodeBase* n) { getOpaqueNode().initialise (n); }
};
} // namespace bypass

namespace wrap
{
/** A hosted object followed by its modulation output. */
template <typename H, typename T>
struct mod
{
    T obj;
    H p;

    T& getObject() noexcept { return obj; }
    H& getParameter() noexcept { return p; }

    OpaqueNode& getOpaqueNode() noexcept
    {
        if constexpr (std::is_same_v<T, OpaqueNode>) return obj;
        else return obj.getOpaqueNode();
    }
};
} // namespace wrap

//==============================================================================
/** The controller whose run-time sources (global cables) a hosted compiled object was
    offered. The host takes the object off them before the object goes, so a source never
    calls into a destroyed object. Message thread only. */
class RuntimeTargetLink
{
public:
    /** Offers the root network's controller's sources to the object (add) or takes them
        back; nothing when the node's network has no controller. */
    void link (NodeBase& node, OpaqueNode& opaque, bool add);

    /** Takes the object off the sources it was last offered, if any. */
    void unlink (OpaqueNode& opaque);

private:
    juce::WeakReference<quor::MainController> controller;
};

//==============================================================================
/** What the three hosts of a compiled object share: the wrapped object, the
    compiled-project factory that filled its opaque node (null for library nodes), and the
    data holder of its complex data (null when it uses none).

    Destruction hands the opaque node back to the factory, drops the data holder, then
    destroys the hosted object. Construction leaves the opaque node empty: a creator fills
    it, then calls finishCreation (see createNode and buildCompiledNodeHost).
*/
template <typename T>
class InterpretedNodeBase
{
public:
    explicit InterpretedNodeBase (WrapperNode& hostNode) : host (hostNode) {}

    virtual ~InterpretedNodeBase()
    {
        auto& o = getOpaqueNode();
        runtimeLink.unlink (o);

        if (factory != nullptr)
            factory->deInitOpaqueNode (&o);

        opaqueDataHolder.reset();
        o.destroyObject();
    }

    /** Creates the host's parameters from the opaque node's descriptions. */
    virtual void initParameterData() { host.initParameterData (getOpaqueNode().parameters); }

    /** initParameterData under a name the host's own overload does not hide. */
    void createHostParameters() { initParameterData(); }

    OpaqueNode& getOpaqueNode() noexcept
    {
        if constexpr (std::is_same_v<T, OpaqueNode>) return obj;
        else return obj.getOpaqueNode();
    }

    const OpaqueNode& getOpaqueNode() const noexcept { return const_cast<InterpretedNodeBase*> (this)->getOpaqueNode(); }

    T& getWrappedObject() noexcept { return obj; }

    /** The factory that filled the opaque node; it gets the node back on destruction. */
    void setCompiledFactory (dll::FactoryBase* f) noexcept { factory = f; }
    dll::FactoryBase* getCompiledFactory() const noexcept { return factory; }

    OpaqueNodeDataHolder* getOpaqueDataHolder() const noexcept { return opaqueDataHolder.get(); }

    /** After the opaque node was filled: lets the object bind to the host, makes the
        parameters and, when the node asks for complex data, a new data holder. */
    void finishCreation()
    {
        getOpaqueNode().initialise (&host);
        initParameterData();
        setupDataHolder();
    }

    /** The creation steps of a compiled node's host: the object binds to the host, the
        parameters are made, and the data holder comes with its editor
        (setOpaqueDataEditor; addDragger for a host with a modulation output). */
    void finishCompiledCreation (bool addDragger)
    {
        getOpaqueNode().initialise (&host);
        initParameterData();
        setOpaqueDataEditor (host, getOpaqueNode(), opaqueDataHolder, addDragger);
    }

    /** A new data holder replaces the old one when the node asks for any complex data. */
    void setupDataHolder()
    {
        auto& o = getOpaqueNode();
        int total = 0;

        for (auto count : o.numDataObjects)
            total += count;

        if (total > 0)
            opaqueDataHolder = std::make_unique<OpaqueNodeDataHolder> (o, &host);
    }

    /** The hosted object's address as Part of the node contract: the exposed object when
        set, else the object itself. */
    void* getHostedObjectPtr() const noexcept
    {
        const auto& o = getOpaqueNode();
        return o.exposedObject != nullptr ? o.exposedObject : o.getObjectPtr();
    }

    /** Offers the controller's run-time sources to the object, or takes them back. */
    void linkToControllerTargets (bool add) { runtimeLink.link (host, getOpaqueNode(), add); }

protected:
    T obj;
    RuntimeTargetLink runtimeLink;
    dll::FactoryBase* factory = nullptr;
    std::unique_ptr<OpaqueNodeDataHolder> opaqueDataHolder;
    WrapperNode& host;
};

//==============================================================================
/** An ordinary processing node around a compiled object, with a bypass switch and CPU
    measurement. A node Error thrown while the object prepares is registered for the node
    (the node base's preparation still runs); every prepare first clears the node's
    errors except the warnings.

    Thread contract: process, the frame calls, handleEvent and reset run on the audio
    thread under the network's processing lock and only forward to the object's function
    table; prepare, setBypassed and creation run on the editing thread while processing
    is held off.
*/
class InterpretedNode : public WrapperNode,
                        public InterpretedNodeBase<bypass::simple<OpaqueNode>>
{
public:
    InterpretedNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~InterpretedNode() override;

    /** A host for the compiled type NodeType (created by OpaqueNode::create). */
    template <typename NodeType>
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree nodeTree)
    {
        auto* n = new InterpretedNode (network, nodeTree);
        n->getOpaqueNode().template create<NodeType>();
        n->finishCreation();
        return n;
    }

    // Final: the containers' loops call the object directly (getForwardedObject), so these
    // entries must stay the plain forwarders they are.
    void process (ProcessBlockData& data) noexcept final;
    void prepare (PlaybackSpecs specs) override;
    void processFrame (FrameView& frame) noexcept final;
    void handleEvent (quor::QuorEvent& e) noexcept override { getOpaqueNode().handleEvent (e); }
    void reset() noexcept override;
    void setBypassed (bool shouldBeBypassed) override;
    void linkRuntimeTargets (bool add) override;

    /** The object, behind the object's own bypass switch (what process and processFrame test). */
    OpaqueNode* getForwardedObject (const std::atomic<bool>*& bypassFlag) noexcept override
    {
        bypassFlag = &obj.bypassed;
        return &getOpaqueNode();
    }

    bool queryNodeFlag() const override { return getOpaqueNode().processesEvents; }
    bool isPolyphonic() const override { return getOpaqueNode().isPolyphonic; }
    juce::String getKindDescription() const override { return getOpaqueNode().description; }
    ParameterDataList listOwnParameters() const override { return getOpaqueNode().parameters; }
    void* getObjectPtr() const override { return getHostedObjectPtr(); }

    /** The data holder of the hosted object's complex data; null when it uses none. */
    using InterpretedNodeBase::getOpaqueDataHolder;
};

/** A node around a compiled object that reports a modulation value after each callback;
    the value leaves through the node's output holder (when the object's modulation query
    answers above 0). Bypass and measurement as InterpretedNode. */
class InterpretedModNode : public ModulationSourceNode,
                           public InterpretedNodeBase<bypass::simple<wrap::mod<parameter::dynamic_base_holder, OpaqueNode>>>
{
public:
    InterpretedModNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~InterpretedModNode() override;

    template <typename NodeType>
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree nodeTree)
    {
        auto* n = new InterpretedModNode (network, nodeTree);
        n->getOpaqueNode().template create<NodeType>();
        n->finishCreation();
        return n;
    }

    void process (ProcessBlockData& data) noexcept override;
    void prepare (PlaybackSpecs specs) override;
    void processFrame (FrameView& frame) noexcept override;
    void handleEvent (quor::QuorEvent& e) noexcept override;
    void reset() noexcept override;
    void setBypassed (bool shouldBeBypassed) override;

    bool queryNodeFlag() const override { return getOpaqueNode().processesEvents; }
    bool isPolyphonic() const override { return getOpaqueNode().isPolyphonic; }
    juce::String getKindDescription() const override { return getOpaqueNode().description; }
    ParameterDataList listOwnParameters() const override { return getOpaqueNode().parameters; }
    void* getObjectPtr() const override { return getHostedObjectPtr(); }

    bool isUsingNormalisedRange() const override { return getOpaqueNode().isNormalisedModulation; }
    parameter::dynamic_base_holder* getParameterHolder() override { return &obj.getObject().getParameter(); }

private:
    /** Sends the object's new modulation value through the output. Audio thread. */
    void checkModulation() noexcept;
};

/** A control node whose hosted object owns its parameter output: a modulation source
    whose holder lives inside the object (found by the locator). No bypass switch and no
    measurement; a frame of any width reaches the object as a mono frame. */
class InterpretedCableNode : public ModulationSourceNode,
                             public InterpretedNodeBase<OpaqueNode>
{
public:
    /** Finds the output holder inside the hosted object. */
    using HolderLocator = parameter::dynamic_base_holder* (*) (void* object);

    InterpretedCableNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~InterpretedCableNode() override;

    template <typename NodeType>
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree nodeTree, HolderLocator locator = nullptr)
    {
        auto* n = new InterpretedCableNode (network, nodeTree);
        n->getOpaqueNode().template create<NodeType>();
        n->setHolderLocator (locator);
        n->finishCreation();
        return n;
    }

    void setHolderLocator (HolderLocator l) noexcept { holderLocator = l; }

    void process (ProcessBlockData& data) noexcept override { getOpaqueNode().process (data); }
    void prepare (PlaybackSpecs specs) override;
    void processFrame (FrameView& frame) noexcept override;
    void handleEvent (quor::QuorEvent& e) noexcept override { getOpaqueNode().handleEvent (e); }
    void reset() noexcept override { getOpaqueNode().reset(); }

    bool queryNodeFlag() const override { return getOpaqueNode().processesEvents; }
    juce::String getKindDescription() const override { return getOpaqueNode().description; }
    ParameterDataList listOwnParameters() const override { return getOpaqueNode().parameters; }
    void* getObjectPtr() const override { return getHostedObjectPtr(); }

    bool isUsingNormalisedRange() const override { return getOpaqueNode().isNormalisedModulation; }
    parameter::dynamic_base_holder* getParameterHolder() override;

private:
    HolderLocator holderLocator = nullptr;
};

//==============================================================================
/** The node of compiled-project item `index` (FrontendHostFactory's host builder): an
    interpreted modulation node for modulation items, else an interpreted node, filled by
    the factory (which gets the opaque node back when the host goes). An item that carries
    a network text instead of compiled code runs that network as the node. Null when
    the network or its text cannot be used (the reason is shown as a creation error). */
NodeBase* buildCompiledNodeHost (DspNetwork* network, juce::ValueTree nodeTree, dll::FactoryBase& factory, int index);

/** Installs buildCompiledNodeHost as the project family's host builder (once at
    start-up, before any network is built). */
void registerCompiledNodeHostBuilder();

} // namespace nodeflow
