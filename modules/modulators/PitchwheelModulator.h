#pragma once

#include "core/main_controller/automation/MPEData.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/TimeVariantModulator.h"
#include "modules/modulators/SmoothedControlValue.h"

namespace quor
{

/** The time-variant modulator "PitchWheel": follows the pitch wheel ((value x 128 + number)
    / 16383; centre 8192 / 16383), optionally through the table and inverted, smoothed over
    "SmoothTime" ms (see SmoothedControlValue). It starts at the wheel's centre, 0.5. In MPE
    mode only channel 1 counts.

    Attributes: 0 "Inverted", 1 "UseTable", 2 "SmoothTime"; other indices read -1.
    Non-finite values count as 0.

    Thread contract: as ControlModulator. */
class PitchwheelModulator : public TimeVariantModulator,
                            public LookupTableProcessor,
                            public MPEData::Listener
{
public:
    static constexpr const char* typeId = "PitchWheel";

    enum Parameters
    {
        Inverted = 0,
        UseTable,
        SmoothTime
    };

    PitchwheelModulator (MainController* mc, const juce::String& id, Mode m);
    ~PitchwheelModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Pitch Wheel Modulator"; }
    juce::String getDescription() const override { return "Creates a monophonic modulation signal from the pitch-wheel"; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void handleQuorEvent (const QuorEvent& e) override;
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void mpeEnabledChanged (bool enabled) override { mpeEnabled.store (enabled); }
    void modulatorConnectionChanged (MPEData::Modulator*, bool) override {}
    void mpeDataRestored() override {}

    float getTargetValue() const noexcept { return value.getTarget(); }
    float getCurrentValue() const noexcept { return value.getCurrentValue(); }
    SampleLookupTable* getPitchwheelTable() const noexcept { return table; }

private:
    void onLinkCreated (int dataType, int index) override;
    MPEData* getMPEData() const;

    std::atomic<bool> inverted { false }, useTable { false };
    float smoothTime = 200.0f;
    std::atomic<bool> mpeEnabled { false };
    float lastInput = 0.5f;
    SmoothedControlValue value { 0.5f };
    SampleLookupTable* table = nullptr;
};

} // namespace quor
