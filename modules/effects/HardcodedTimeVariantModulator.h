#pragma once

#include "core/processors/TimeVariantModulator.h"
#include "modules/effects/HardcodedSwappableEffect.h"

namespace quor
{

/** A time-variant modulator whose values come from one compiled node
    ("Hardcoded Timevariant Modulator"): the node renders one channel into the block, and
    the modulator base applies intensity and mode as for any time-variant modulator.

    The routed channel count is fixed at 1 (a private one-channel routing, never changed),
    so only a node with one channel runs; a node with another count is loaded but never
    processed. A new module holds no node ("No network") and no attributes.

    Deliberate deviation: without a node that runs, the block is filled with the last
    value the node delivered (the mode's neutral value before any: 0 for pan, else 1), so
    the modulator never hands on whatever the caller's scratch memory held.

    Thread contract: as HardcodedSwappableEffect; calculateBlock runs on the audio thread
    under the read side of the effect's lock and passes (repeats its last value) while a
    writer holds it.
*/
class HardcodedTimeVariantModulator : public TimeVariantModulator,
                                      public HardcodedSwappableEffect
{
public:
    static constexpr const char* typeId = "Hardcoded Timevariant Modulator";

    HardcodedTimeVariantModulator (MainController* mc, const juce::String& id, Mode m);
    ~HardcodedTimeVariantModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "HardcodedTimeVariantModulator"; }
    juce::String getDescription() const override { return "Atime variant modulator wrapper around a compiled DSP network"; }

    float getAttribute (int index) const override { return getHardcodedAttribute (index); }
    float getDefaultValue (int index) const override { return getHardcodedDefaultValue (index); }
    void setAttributeDirect (int index, float value) override { setHardcodedAttribute (index, value); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleQuorEvent (const QuorEvent& e) override;
    void calculateBlock (int startSample, int numSamples) override;

    /** Prepared for one channel, then reset. */
    juce::String prepareNode (nodeflow::OpaqueNode& node, int numChannels) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    Processor* getCurrentEffect() override { return this; }
    const Processor* getCurrentEffect() const override { return this; }

protected:
    Processor& getHardcodedProcessor() override { return *this; }
    RoutableProcessor::MatrixData* getHardcodedMatrix() override { return &routing.getMatrix(); }
    void setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names) override;

private:
    /** One source to one destination, fixed at construction. */
    struct OneChannelRouting : public RoutableProcessor
    {
        OneChannelRouting();
        void numSourceChannelsChanged() override {}
        void numDestinationChannelsChanged() override {}
    };

    OneChannelRouting routing;
    float lastNodeValue; // audio thread only (and prepareToPlay)
};

} // namespace quor
