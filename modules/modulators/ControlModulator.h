#pragma once

#include "modules/modulators/MidiControlModulatorBase.h"

namespace quor
{

/** The time-variant modulator "MidiController": follows one MIDI controller (0..127),
    aftertouch (128: channel and key pressure, the pressure in the value byte) or the pitch
    wheel (129: the 14-bit value / 16383), through table and inversion and smoothed over
    "SmoothTime" ms (see MidiControlModulatorBase). "DefaultValue" (0..127) is applied as if
    that controller value had been received. In MPE mode only channel 1 counts.

    Attributes: 0 "Inverted", 1 "UseTable", 2 "ControllerNumber", 3 "SmoothTime",
    4 "DefaultValue"; other indices read -1. Bad input: non-finite values count as 0, a
    controller number outside 0..129 is ignored, DefaultValue is limited to 0..127.

    Thread contract: as MidiControlModulatorBase; the controller number is an atomic. */
class ControlModulator : public MidiControlModulatorBase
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

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Midi Controller"; }
    juce::String getDescription() const override { return "Creates a modulation signal from MIDI-CC messages."; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void handleQuorEvent (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getControllerTable() const noexcept { return getModulatorTable(); }

private:
    std::atomic<int> controllerNumber { 1 };
    float defaultValue = 0.0f;
};

} // namespace quor
