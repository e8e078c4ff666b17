#pragma once

#include "nodeflow/core/RuntimeTargetHolder.h"
#include "node_network/core/DspNetwork.h"

namespace quor
{
class MainController;
class Processor;
class ScriptObjectOwner;
}

namespace nodeflow
{

/** The part of a processor that owns node networks (DspNetwork::Holder): every
    script-driven processor is one.

    It keeps a list of networks, one of which is active, and guards the list, the active
    network and every network's preparation and processing with one reader-writer spin
    lock (getNetworkLock). It hands a voice-reset object to polyphonic networks, connects
    the active network's nodes to run-time targets, writes its networks into the
    processor's saved state ("Networks") and rebuilds them from it. Scripts create or
    fetch networks by id through it.

    What a deriving processor provides (virtuals with defaults, so tests can derive too):
    the main controller, the processor (for its notification slots), the script module
    that owns the network script objects, the complex data holder and whether it renders
    polyphonically. Node families of its own (tests, tools) can be added to every network
    it makes (addExtraFactories).

    Thread contract:
    - getOrCreate, setActiveNetwork, clearAllNetworks, restoreNetworks, saveNetworks and
      setVoiceResetter run on the message, scripting or loading thread. Changes of the
      network list and the active network take the write side of the lock, which waits
      for readers (a block in progress) to leave. The write side is re-entrant for its
      thread and nothing is taken while the lock is disabled.
    - Networks removed from the list are released after the lock is given back, so their
      destruction never runs under it (nor on the audio thread).
    - processActiveNetwork is the audio thread's entry: it tries the read side once and
      passes the block through unchanged when a writer holds it.
*/
class NetworkHolder : public quor::RuntimeTargetHolder
{
public:
    /** A "Networks" tree holds at most this many networks; further ones are skipped. */
    static constexpr int maxNumNetworks = 64;

    NetworkHolder();
    ~NetworkHolder() override;

    //==============================================================================
    // What the owning processor provides

    /** The controller of the engine; null for holders outside an engine (tests). */
    virtual quor::MainController* getMainControllerForNetworks() const;

    /** The processor, when the holder is one: its notification slots follow the number of
        attributes, and compile jobs run for it. */
    virtual quor::Processor* getNetworkProcessor() const { return nullptr; }

    /** The script module that owns the script objects of the networks (its content holder). */
    virtual quor::ScriptObjectOwner* getScriptObjectOwner() const { return nullptr; }

    /** The complex data of networks that have none of their own. */
    virtual sigex::ExternalDataHolder* getNetworkDataHolder() const { return nullptr; }

    /** Polyphonic processors answer true; their networks are polyphonic. */
    virtual bool isPolyphonic() const { return false; }

    /** Families appended after the built-in ones (before "project") in every network made
        for this holder. */
    virtual void addExtraFactories (DspNetwork& network, juce::OwnedArray<NodeFactory>& factories);

    //==============================================================================
    // Networks

    /** The held network with that id (made active), else a new one with an empty
        "container.chain" root of that id, appended and made active. */
    DspNetwork* getOrCreate (const juce::String& id);

    /** The "ID" of every held network, in list order. */
    juce::StringArray getNetworkIds() const;

    /** Makes the network the active one (under the write side). */
    void setActiveNetwork (DspNetwork* n);

    /** Moves every network out (under the write side) and releases them afterwards. */
    void clearAllNetworks();

    DspNetwork* getActiveNetwork() const { return activeNetwork.get(); }
    DspNetwork* getActiveOrDebugNetwork() const;
    void setDebugNetwork (DspNetwork* n) { debugNetwork = n; }

    int getNumNetworks() const noexcept { return networks.size(); }
    DspNetwork* getNetwork (int index) const { return networks[index].get(); }

    /** The active network's parameter handler (of its compiled counterpart while that is
        on) when it forwards controls to its parameters; else the given content handler. */
    quor::ScriptParameterHandler* getCurrentNetworkParameterHandler (quor::ScriptParameterHandler* contentHandler);

    /** Polyphonic holders only: keeps the object and hands it to the active network. */
    void setVoiceResetter (sigex::Types::VoiceResetter* resetter);
    sigex::Types::VoiceResetter* getVoiceResetter() const { return voiceResetter.get(); }

    /** A network for a node of one of this holder's networks, with the parent's polyphony. */
    DspNetwork* addEmbeddedNetwork (DspNetwork* parent, const juce::ValueTree& networkTree, sigex::ExternalDataHolder* dataHolder);

    // RuntimeTargetHolder: every node of the active network links or unlinks its targets.
    void connectRuntimeTargets (quor::MainController* mc) override;
    void disconnectRuntimeTargets (quor::MainController* mc) override;

    //==============================================================================
    // State

    /** Appends "Networks" with a copy of every network tree (nothing without networks). */
    void saveNetworks (juce::ValueTree& processorTree) const;

    /** Rebuilds the networks from the tree's "Networks" child (kept when there is none):
        clears the list, builds each network (a child without children is a reference to
        an embedded project network, resolved by id) and leaves the last one active.
        Entries that are no "Network" tree, references that resolve to nothing and networks
        beyond maxNumNetworks are skipped with a console line. */
    void restoreNetworks (const juce::ValueTree& processorTree);

    /** The network tree a reference with this id stands for: the embedded network of the
        project, else an empty "container.chain" network when the project's compiled nodes
        have one of that id, else an invalid tree. */
    static juce::ValueTree resolveNetworkReference (quor::MainController* mc, const juce::String& id);

    /** Writes the line to the engine's console (to the log without one). */
    void writeToConsole (const juce::String& message) const;

    //==============================================================================
    // Lock and audio

    quor::ReadWriteSpinLock& getNetworkLock() noexcept { return networkLock; }

    /** Audio thread: processes the block with the active network (see the thread
        contract). Returns false when nothing processed it. */
    bool processActiveNetwork (ProcessBlockData& data) noexcept;

private:
    void activate (DspNetwork* n);

    juce::ReferenceCountedArray<DspNetwork> embeddedNetworks;
    quor::ReadWriteSpinLock networkLock;
    juce::WeakReference<sigex::Types::VoiceResetter> voiceResetter;
    juce::WeakReference<DspNetwork> debugNetwork;
    juce::WeakReference<DspNetwork> activeNetwork;
    juce::ReferenceCountedArray<DspNetwork> networks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NetworkHolder)
    JUCE_DECLARE_NON_COPYABLE (NetworkHolder)
};

} // namespace nodeflow
