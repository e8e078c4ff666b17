#pragma once

#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/TimeVariantModulator.h"
#include "modules/modulators/SmoothedControlValue.h"

namespace quor
{

/** The time-variant modulator "MacroModulator": follows one of the eight macro controls.
    Choosing a macro ("MacroIndex" 0..7, -1 for none) connects the modulator's attribute 3
    ("MacroValue", range 0..1, named "Macro Modulator") to that macro through the
    controller's macro broadcaster, after taking it off every macro; the macro then sets the
    attribute, whose value (clamped to 0..1, through the table while "UseTable" is on)
    becomes the target that the output approaches over "SmoothTime" ms.

    Attributes: 0 "MacroIndex", 1 "SmoothTime", 2 "UseTable", 3 "MacroValue" (always reads
    1.0); other indices read -1. Non-finite values count as 0; a macro index outside -1..7
    is ignored. It hears the broadcaster's connection changes, so a connection made or
    removed elsewhere shows in MacroIndex.

    Thread contract: the macro sets attribute 3 on the thread that moves it (the audio
    thread for a MIDI-driven macro): that path only stores the atomic target. Choosing the
    macro and the connection callbacks run on the message or loading thread. */
class MacroModulator : public TimeVariantModulator,
                       public LookupTableProcessor,
                       public MacroControlBroadcaster::MacroConnectionListener
{
public:
    static constexpr const char* typeId = "MacroModulator";

    enum Parameters
    {
        MacroIndex = 0,
        SmoothTime,
        UseTable,
        MacroValue
    };

    MacroModulator (MainController* mc, const juce::String& id, Mode m);
    ~MacroModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Macro Control Modulator"; }
    juce::String getDescription() const override { return "A Modulator that enhances the macro control system."; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void handleQuorEvent (const QuorEvent&) override {}
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void onMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override;

    /** Connects attribute 3 to the macro (see the class comment); -1 only disconnects. */
    void setMacroIndex (int newIndex);
    int getMacroIndex() const noexcept { return macroIndex; }

    float getTargetValue() const noexcept { return value.getTarget(); }
    float getCurrentValue() const noexcept { return value.getCurrentValue(); }
    SampleLookupTable* getMacroTable() const noexcept { return table; }

private:
    void onLinkCreated (int dataType, int index) override;
    MacroControlBroadcaster* getBroadcaster() const;

    int macroIndex = -1;
    std::atomic<bool> useTable { false };
    float smoothTime = 200.0f;
    std::atomic<float> lastInput { 0.0f };
    SmoothedControlValue value { 1.0f };
    SampleLookupTable* table = nullptr;
};

} // namespace quor
