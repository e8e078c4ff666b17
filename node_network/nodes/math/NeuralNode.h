#pragma once

#include "core/main_controller/MainController.h"
#include "nodeflow/core/NeuralNetworkConnection.h"
#include "nodeflow/core/PerVoiceData.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/properties/NodeProperty.h"
#include "nodeflow/wrap/IllegalPoly.h"

namespace nodeflow::math
{

/** "math.neural": runs the neural network named by the node's "Model" property once per
    sample, each channel of each voice through its own model instance (a clone of the
    network with channels x NV instances, made at prepare; voice v's channel c uses
    instance v * channels + c). Without a model, before a valid prepare, or when the clone
    does not fit the block's channel count, the signal passes unchanged.

    "Model" names a network of the engine's holder (made, empty, when no script built it
    yet); an empty text disconnects. The connection follows the run-time target rules: a
    source is taken only when it is a neural network whose hash is the expected one and
    differs from the current source's; every accepted change prepares again with the last
    specs, so the clone reflects the model at the last connection or prepare. A disconnect
    of the current source clears it.

    Threads: "Model", prepare and connections run on the thread that edits or prepares the
    network and allocate there; processing and reset run on the audio thread. The clone is
    published under a spin lock that the audio thread only tries (a block that meets the
    swap passes unchanged), and the replaced clone is released after the lock on the
    preparing thread, never on the audio thread.
*/
template <int NV>
class neural : public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "Runs a per-sample inference on the first channel of the signal using a neural network"; }

    neural() : polyphonic_base (juce::Identifier ("neural"))
    {
        static const juce::Identifier fixTarget ("IsFixRuntimeTarget");
        NodePropertyRegistry::get()->addNodeIdToProperty ("neural", fixTarget);
    }

    ~neural()
    {
        modelProperty.setAdditionalCallback ({});
        applyConnection (false, currentConnection);
    }

    void initialise (NodeBase* node)
    {
        auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

        if (auto* mc = network != nullptr ? network->getMainController() : nullptr)
            networks = &mc->getNeuralNetworks();

        modelProperty.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { setModel (v.toString()); });
        modelProperty.initialise (node);
    }

    /** The holder of the engine's networks (initialise takes the controller's; hosts
        without a node, such as benches, set one). */
    void setNetworkHolder (quor::NeuralNetwork::Holder* h) noexcept { networks = h; }

    /** Connects to the network of that id (made when missing) or, for an empty id,
        disconnects. Message thread. */
    void setModel (const juce::String& modelId)
    {
        if (modelId.isEmpty())
        {
            applyConnection (false, currentConnection);
            return;
        }

        if (networks == nullptr)
            return;

        auto network = networks->getOrCreate (juce::Identifier (modelId));
        expectedHash = network->getRuntimeHash();
        applyConnection (true, createNeuralNetworkConnection (*network));
    }

    /** The run-time target protocol (see the class comment). */
    void connectToRuntimeTarget (bool add, const RuntimeTargetConnection& c)
    {
        applyConnection (add, c);
    }

    void prepare (PlaybackSpecs specs)
    {
        if (specs.numChannels <= 0 || ! (specs.sampleRate > 0.0) || specs.blockSize <= 0)
            return;

        lastSpecs = specs;
        quor::NeuralNetwork::Ptr newClone;
        int newSize = 0;

        if (source != nullptr)
        {
            newClone = source->clone (specs.numChannels * NV);
            newClone->reset (-1);
            newSize = newClone->getNumModels();
        }

        {
            // The voice starts change with the clone: the audio thread reads both under the lock.
            const juce::SpinLock::ScopedLockType sl (cloneLock);
            std::swap (clone, newClone);
            cloneSize = newSize;
            firstInstances.prepare (specs);

            for (int v = 0; v < NV; ++v)
                *(firstInstances.begin() + v) = v * specs.numChannels;
        }

        // newClone holds the old clone now: released here, on the preparing thread.
    }

    void reset() noexcept
    {
        const juce::SpinLock::ScopedTryLockType sl (cloneLock);

        if (! sl.isLocked() || clone == nullptr)
            return;

        const auto numChannels = cloneSize / NV;

        firstInstances.forEachCurrent ([this, numChannels] (int& first) {
            for (int c = 0; c < numChannels; ++c)
                clone->reset (first + c);
        });
    }

    void process (ProcessBlockData& d) noexcept
    {
        const juce::SpinLock::ScopedTryLockType sl (cloneLock);

        if (! sl.isLocked() || ! fits (d.numChannels))
            return;

        auto k = firstInstances.get();

        for (int c = 0; c < d.numChannels; ++c)
            clone->processBlock (k++, d.data[c], d.numSamples);
    }

    /** One frame of numChannels samples. */
    void processFrame (float* frame, int numChannels) noexcept
    {
        const juce::SpinLock::ScopedTryLockType sl (cloneLock);

        if (! sl.isLocked() || ! fits (numChannels))
            return;

        auto k = firstInstances.get();

        for (int c = 0; c < numChannels; ++c)
            clone->processBlock (k++, frame + c, 1);
    }

    /** Offers the engine's networks as run-time sources (or lets go of them). */
    void linkRuntimeTargets (bool add)
    {
        if (networks == nullptr)
            return;

        for (auto* n : networks->getNetworks())
            applyConnection (add, createNeuralNetworkConnection (*n));
    }

    quor::NeuralNetwork* getSource() const noexcept { return source.get(); }
    quor::NeuralNetwork* getClone() const noexcept { return clone.get(); }
    int getFirstInstance (int voice) const noexcept { return *(firstInstances.begin() + juce::jlimit (0, NV - 1, voice)); }

private:
    bool fits (int numChannels) const noexcept
    {
        return clone != nullptr && numChannels > 0 && cloneSize == numChannels * NV;
    }

    void applyConnection (bool add, const RuntimeTargetConnection& c)
    {
        auto* network = getNeuralNetwork (c);

        if (network == nullptr)
            return;

        const auto currentHash = source != nullptr ? source->getRuntimeHash() : -1;

        if (add)
        {
            if (c.hash == currentHash || c.hash != expectedHash)
                return;

            source = network;
            currentConnection = c;
        }
        else
        {
            // Only the current source can be let go of.
            if (source == nullptr || c.hash != currentHash)
                return;

            source = nullptr;
            currentConnection = {};
        }

        prepare (lastSpecs);

        // Without a valid prepare yet nothing was cloned; a disconnect still drops a clone.
        if (source == nullptr && clone != nullptr)
        {
            quor::NeuralNetwork::Ptr old;
            const juce::SpinLock::ScopedLockType sl (cloneLock);
            std::swap (clone, old);
            cloneSize = 0;
        }
    }

    NodePropertyT<juce::String> modelProperty { "Model", juce::String() };
    quor::NeuralNetwork::Holder* networks = nullptr;
    int expectedHash = -1;
    quor::NeuralNetwork::Ptr source;
    RuntimeTargetConnection currentConnection;
    quor::NeuralNetwork::Ptr clone;
    int cloneSize = 0;
    juce::SpinLock cloneLock;
    PlaybackSpecs lastSpecs;
    PerVoiceData<int, NV> firstInstances;
};

/** The node of "math.neural" (a node class of its own, 256 voices in polyphonic networks):
    hosts the neural object and forwards the network's calls to it. The graph shows it as
    a box of 128 x 100. Threads: as the neural object. */
template <int NV>
class NeuralNode : public NodeBase
{
public:
    NeuralNode (DspNetwork* network, juce::ValueTree tree) : NodeBase (network, tree)
    {
        obj.initialise (this);
    }

    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new NeuralNode (network, tree); }

    void prepare (PlaybackSpecs specs) override
    {
        NodeBase::prepare (specs);
        obj.prepare (specs);
        obj.reset();
    }

    void process (ProcessBlockData& d) override { obj.process (d); }
    void processFrame (FrameView& f) override { obj.processFrame (f.data, f.numChannels); }
    void reset() override { obj.reset(); }
    void linkRuntimeTargets (bool add) override { obj.linkRuntimeTargets (add); }
    bool isPolyphonic() const override { return NV > 1; }

    juce::String getKindDescription() const override { return neural<NV>::getDescription(); }
    juce::Rectangle<int> getGraphBox (juce::Point<int> topLeft) const override { return NodeBase::getGraphBox (topLeft).withSize (128, 100); }

    /** The room of the model chooser the graph shows in the node's box: 128 x 32 and the
        10 px gap under it. */
    juce::Rectangle<int> getExtraAreaSize() const override { return { 0, 0, 128, 32 + 10 }; }

    neural<NV>& getObject() noexcept { return obj; }

private:
    neural<NV> obj;
};

} // namespace nodeflow::math
