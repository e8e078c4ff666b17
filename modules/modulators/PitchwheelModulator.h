#pragma once

#include "modules/modulators/MidiControlModulatorBase.h"

namespace quor
{

/** The time-variant modulator "PitchWheel": follows the pitch wheel ((value x 128 + number)
    / 16383; centre 8192 / 16383) through table and inversion, smoothed over "SmoothTime" ms
    (see MidiControlModulatorBase). It starts at the wheel's centre, 0.5. In MPE mode only
    channel 1 counts.

    Attributes: 0 "Inverted", 1 "UseTable", 2 "SmoothTime"; other indices read -1.
    Non-finite values count as 0.

    Thread contract: as MidiControlModulatorBase. */
class PitchwheelModulator : public MidiControlModulatorBase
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

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Pitch Wheel Modulator"; }
    juce::String getDescription() const override { return "Creates a monophonic modulation signal from the pitch-wheel"; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void handleQuorEvent (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getPitchwheelTable() const noexcept { return getModulatorTable(); }
};

} // namespace quor
