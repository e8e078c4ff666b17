#pragma once

#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/processors/ChildSynthListHandler.h"
#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynth.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

class ModulatorSynthChainFactoryType;
class UniformVoiceHandler;

/** The container synth, and as "Master Chain" (256 voices) the root of the module tree
    that the main controller owns and renders once per engine block.

    Its block render produces no voices and does not render its child synths: it runs its
    effect chain over the incoming buffer (the host's audio reaches the master effects this
    way), runs its MIDI processor chain over the events and passes every event that is not
    ignored to its effects. At the root it filters the engine's events by MIDI channel and
    adds the transport events, and its module tree carries the project keys: "packageName",
    then the children "macro_controls", "MidiAutomation" and "MPEData" in that order.

    It holds the engine's eight macros. Only the root saves and restores the engine's MIDI
    automation and MPE state (a container below the root never touches them). While a module
    tree is being built the MIDI automation and the macros are left to the loader, which
    applies them once every target (script controls included) exists.

    Child processors: 0 ... 3 are the synth's internal chains, 4 and above the child synths.

    Thread contract: as ModulatorSynth. The handler's add and remove take the iterator lock
    and then the audio lock while the chain is live, and tell listeners outside the locks;
    clearing the root deletes its children inside the audio lock. The channel filter is set
    from any thread (atomics) and read by the audio thread.
*/
class ModulatorSynthChain : public ModulatorSynth,
                            public Chain,
                            public MacroControlBroadcaster
{
public:
    class ModulatorSynthChainHandler : public ChildSynthListHandler
    {
    public:
        explicit ModulatorSynthChainHandler (ModulatorSynthChain* chain);

        /** Only synths are accepted (anything else is logged and deleted). */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;
        void clear() override;

    private:
        ModulatorSynthChain* chain;
    };

    /** The MIDI channel filter of the root: all channels pass while enableAllChannels is set. */
    struct ActiveChannels
    {
        std::array<std::atomic<bool>, 16> channels;
        std::atomic<bool> enableAllChannels { true };

        ActiveChannels();
        void setChannelEnabled (int midiChannel, bool enabled) noexcept;
        bool isChannelEnabled (int midiChannel) const noexcept;
    };

    ModulatorSynthChain (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthChain() override;

    juce::Identifier getType() const override { return "SynthChain"; }
    juce::String getName() const override { return "Container"; }
    juce::String getDescription() const override { return "A container for other Sound generators."; }

    //==============================================================================
    // Synth overrides

    int getNumActiveVoices() const override;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, const QuorEventBuffer& events) override;
    void resetAllVoices() override;
    void killAllVoices() override;
    bool areVoicesActive() const override;
    void addDefaultEnvelope() override {}
    void setUseUniformVoiceHandler (bool shouldUse, UniformVoiceHandler* handler) override;
    bool synthNeedsEnvelope() const override { return false; }

    //==============================================================================
    // Processor, routing and tree overrides

    Processor* getChildProcessor (int processorIndex) override;
    const Processor* getChildProcessor (int processorIndex) const override;
    int getNumChildProcessors() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void numSourceChannelsChanged() override;
    void numDestinationChannelsChanged() override {}

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // Chain overrides

    Processor* getParentProcessor() override { return nullptr; }
    const Processor* getParentProcessor() const override { return nullptr; }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    //==============================================================================

    /** Empties the chain and returns it to its defaults (the engine reset of a module-tree
        load). Message or loading thread, with the audio suspended. */
    void reset();

    ActiveChannels& getActiveChannelData() noexcept { return activeChannels; }

    const juce::String& getPackageName() const noexcept { return packageName; }
    void setPackageName (const juce::String& name) { packageName = name; }

    int getNumChildSynths() const noexcept { return synths.size(); }
    ModulatorSynth* getChildSynth (int index) const noexcept { return synths[index]; }
    UniformVoiceHandler* getOwnedUniformVoiceHandler() const noexcept { return uniformVoiceHandler.get(); }

protected:
    void filterIncomingEvents (QuorEventBuffer& events) override;

private:
    std::unique_ptr<UniformVoiceHandler> uniformVoiceHandler;
    ActiveChannels activeChannels;
    ModulatorSynthChainHandler handler;
    const int numVoices;
    juce::OwnedArray<ModulatorSynth> synths;
    std::unique_ptr<FactoryType::Constrainer> constrainer;
    juce::String packageName;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSynthChain)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthChain)
};

} // namespace quor
