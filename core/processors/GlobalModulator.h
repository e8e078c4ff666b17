#pragma once

#include "core/processors/Chain.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/LookupTableProcessor.h"

#include <atomic>

namespace quor
{

/** The common part of the four global modulator kinds: a modulator anywhere in the tree
    that mirrors one modulator of a GlobalModulatorContainer, found by the connection text
    "<container id>:<modulator id>", optionally through its own table and inverted.

    The connection is made by connectToGlobalModulator (or, for a restored text that found
    nothing yet, by connectIfPending at the next preparation and after a whole tree was
    loaded); it lasts while both the container and the source modulator live, and breaks
    by itself when either is deleted. The source may belong to any family; the container
    only gives data of the kind's own family, so a source of another family reads as
    unconnected.

    Each kind owns its state keys before these: "UseTable", "Inverted" (booleans),
    "TableData" (the table's text) and "Connection" (the text while connected, else empty;
    a pending text is not saved).

    Thread contract:
    - Connecting, disconnecting, restoring and the container walks run on the message,
      scripting or loading thread; the walks hold the controller's iterator lock, and the
      two references change under its audio lock, so a render never sees half a change.
    - The output functions run on the audio thread: they read the references, the atomic
      flags, the table and the container's data (under one attempt at its read side).
*/
class GlobalModulator : public LookupTableProcessor,
                        public Chain::Handler::Listener
{
public:
    /** The kind numbers. */
    enum ModulatorType
    {
        VoiceStart = 0,
        TimeVariant,
        StaticTimeVariant,
        Envelope,
        numTypes
    };

    /** The modulator is the kind itself (its Modulator base). */
    GlobalModulator (MainController* mc, Modulator& thisModulator);
    ~GlobalModulator() override;

    virtual ModulatorType getModulatorType() const = 0;

    /** Connects to the container whose id is the text before the first ":" and to the first
        processor of its tree whose id is the text after it (the last matching container
        wins). An empty text changes nothing and returns true. False unless both were found
        (the container then stays referenced); a source whose connections lead back to this
        modulator (itself, or a ring of global modulators) counts as not found and is named
        in the console. */
    bool connectToGlobalModulator (const juce::String& containerAndModulatorId);

    /** Drops the connection; a source with tables shows its own value texts again 300 ms
        later (nothing of that while the controller is being deleted). */
    void disconnect();

    /** Retries the pending text; true when it connected (the text is then cleared). */
    bool connectIfPending();

    bool isConnected() const noexcept;

    /** The container and the mirrored modulator; null when not connected or gone. */
    GlobalModulatorContainer* getConnectedContainer() const noexcept;
    Modulator* getOriginalModulator() const noexcept;

    const juce::String& getPendingConnection() const noexcept { return pendingConnection; }

    /** "<container id>:<modulator id>" while connected, else empty. */
    juce::String getConnectionText() const;

    bool isUsingTable() const noexcept { return useTable.load(); }
    bool isInverted() const noexcept { return inverted.load(); }
    void setUseTable (bool shouldUse) noexcept { useTable.store (shouldUse); }
    void setInverted (bool shouldInvert) noexcept { inverted.store (shouldInvert); }

    /** round (value x 100) + "%": the text the source's tables show while this one mirrors it. */
    static juce::String getTableValueText (float value);

    /** Any change of a watched container's chain sends this modulator's other-change
        message (slot 4, level 3). */
    void processorChanged (Chain::Handler::EventType t, Processor* p) override;

protected:
    /** The global part of the state, written after the kind's family properties. */
    void saveGlobalState (juce::ValueTree& v) const;

    /** Restores flags, table and connection; a connection that finds nothing stays pending. */
    void loadGlobalState (const juce::ValueTree& v);

    /** The table at the value; the read moves the table's display position. */
    float lookUp (float value) noexcept;

    /** The table's value of a whole block in place (the display shows the first value). */
    void lookUpBlock (float* values, int numSamples) noexcept;

    /** Inverted after the table, in every kind: 1 - value. */
    float invertIfNeeded (float value) const noexcept { return inverted.load() ? 1.0f - value : value; }
    void invertBlockIfNeeded (float* values, int numSamples) const noexcept;

    Modulator& getThisModulator() const noexcept { return self; }

private:
    void onLinkCreated (int dataType, int index) override;
    void watchContainers();
    void setConnection (Processor* container, Processor* source);

    Modulator& self;
    SampleLookupTable* table = nullptr;
    std::atomic<bool> useTable { false };
    std::atomic<bool> inverted { false };
    juce::String pendingConnection;
    juce::WeakReference<Processor> connectedContainer;
    juce::WeakReference<Processor> originalModulator;
    juce::Array<juce::WeakReference<Processor>> watchedContainers;

    JUCE_DECLARE_NON_COPYABLE (GlobalModulator)
};

} // namespace quor
