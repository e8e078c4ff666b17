#pragma once

#include "core/main_controller/automation/MPEData.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/TimeVariantModulator.h"
#include "modules/modulators/SmoothedControlValue.h"

namespace quor
{

/** The time-variant modulator "MidiController": follows one MIDI controller (0..127),
    aftertouch (128: channel and key pressure, the pressure in the value byte) or the pitch
    wheel (129: the 14-bit value / 16383). The input passes the table while "UseTable" is on,
    is inverted while "Inverted" is on, and becomes the target that the output approaches
    over "SmoothTime" ms (see SmoothedControlValue). "DefaultValue" (0..127) is applied as if
    that controller value had been received. In MPE mode only channel 1 counts.

    Attributes: 0 "Inverted", 1 "UseTable", 2 "ControllerNumber", 3 "SmoothTime",
    4 "DefaultValue"; other indices read -1. Bad input: non-finite values count as 0, a
    controller number outside 0..129 is ignored, DefaultValue is limited to 0..127.

    Thread contract: events and rendering on the audio thread; attributes from the message
    or script thread; the flags, the controller number, the target and the MPE flag are
    atomics (the times and DefaultValue are only read where they are set). */
class ControlModulator : public TimeVariantModulator,
                         public LookupTableProcessor,
                         public MPEData::Listener
{
public:
    static constexpr const char* typeId = "MidiController";

    enum Parameters
    {
        Inverted = 0,
        UseTable,
        ControllerNumber,
        SmoothTime,
        DefaultValue
    };

    static constexpr int aftertouchNumber = 128;
    static constexpr int pitchWheelNumber = 129;

    ControlModulator (MainController* mc, const juce::String& id, Mode m);
    ~ControlModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Midi Controller"; }
    juce::String getDescription() const override { return "Creates a modulation signal from MIDI-CC messages."; }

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
    SampleLookupTable* getControllerTable() const noexcept { return table; }

private:
    void onLinkCreated (int dataType, int index) override;
    void applyInput (float input) noexcept;
    MPEData* getMPEData() const;

    std::atomic<bool> inverted { false }, useTable { false };
    std::atomic<int> controllerNumber { 1 };
    float smoothTime = 200.0f;
    float defaultValue = 0.0f;
    std::atomic<bool> mpeEnabled { false };
    std::atomic<float> lastInput { 0.0f }; // DefaultValue feeds an event on the setter's thread
    SmoothedControlValue value { 1.0f };
    SampleLookupTable* table = nullptr;
};

} // namespace quor
