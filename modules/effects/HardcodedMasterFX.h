#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/effects/HardcodedSwappableEffect.h"

namespace quor
{

/** The master effect that runs one compiled node over the channels its routing matrix
    connects ("Hardcoded Master FX"). In the product it is the one effect of the root
    chain and runs the clipper node "orvo_clip_dsp": attribute i is node parameter i.

    A new module holds no node ("No network"), no attributes, a routing matrix that
    accepts 16 connections, and channelCountMatches false; the node comes with the
    restored "Network" property or setEffect.

    Paths: with two routed channels the master-effect base drives the block (its channel
    pair, soft-bypass crossfade and silence count; the node addresses the pair as channels
    0 and 1). With another routed count the module runs the node over the routed channels
    itself, counts silence itself and moves a soft-bypass ramp on without a crossfade.

    Thread contract: as HardcodedSwappableEffect and MasterEffectProcessor. The audio
    thread takes only the read side of the effect's lock, never waiting for a writer.
*/
class HardcodedMasterFX : public MasterEffectProcessor,
                          public HardcodedSwappableEffect
{
public:
    static constexpr const char* typeId = "Hardcoded Master FX";

    HardcodedMasterFX (MainController* mc, const juce::String& id);
    ~HardcodedMasterFX() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "HardcodedMasterFX"; }
    juce::String getDescription() const override { return "A master effect wrapper around a compiled DSP network"; }

    float getAttribute (int index) const override { return getHardcodedAttribute (index); }
    float getDefaultValue (int index) const override { return getHardcodedDefaultValue (index); }
    void setAttributeDirect (int index, float value) override { setHardcodedAttribute (index, value); }

    /** The base's preparation, then the node's (rate, block size, routed channels). */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void reset() override;
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;
    void handleQuorEvent (const QuorEvent& e) override;
    bool isFadingOut() const override;

    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override;

    /** The routing matrix changed: the routed channels are published again. */
    void connectionChanged() override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    juce::Path getSymbol() const override;

    Processor* getCurrentEffect() override { return this; }
    const Processor* getCurrentEffect() const override { return this; }

    /** Silent blocks counted on the module's own path (routed count other than 2). */
    int getNumOwnSilentBlocks() const noexcept { return ownSilentBlocks.load (std::memory_order_relaxed); }
    bool wasSilencedThisBlock() const noexcept { return silencedThisBlock.load() || isCurrentlySuspended(); }

protected:
    Processor& getHardcodedProcessor() override { return *this; }
    RoutableProcessor::MatrixData* getHardcodedMatrix() override { return &getMatrix(); }
    void setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names) override;

private:
    void processRoutedChannels (juce::AudioBuffer<float>& buffer);
    void writeRoutedPeaks (const juce::AudioBuffer<float>& buffer) noexcept;

    // Audio thread, and reset by prepareToPlay from another thread.
    std::atomic<int> ownSilentBlocks { 0 };
    std::atomic<bool> silencedThisBlock { false };
    // The thread inside processWholeBuffer, which holds the read side around the base's
    // calls back into the module (0 outside).
    std::atomic<int32_t> wholeBufferThread { 0 };
    bool holdsReadSideHere() const noexcept { return wholeBufferThread.load() == ReadWriteSpinLock::currentThreadId(); }
    bool constructed = false;
};

} // namespace quor
