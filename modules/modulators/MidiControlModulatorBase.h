#pragma once

#include "core/main_controller/automation/MPEData.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/TimeVariantModulator.h"
#include "modules/modulators/SmoothedControlValue.h"

#include <atomic>

namespace quor
{

/** What the MIDI controller and pitch-wheel modulators share: an input 0..1 that passes the
    table while "UseTable" is on and is inverted while "Inverted" is on, then becomes the
    target that the output approaches over "SmoothTime" ms (SmoothedControlValue); the MPE
    mode, in which only channel 1 counts; the table's axis text.

    Thread contract: events and rendering on the audio thread; attributes from the message or
    script thread. The flags, the last input, the target and the MPE flag are atomics; the
    smoothing time is only read where it is set. */
class MidiControlModulatorBase : public TimeVariantModulator,
                                 public LookupTableProcessor,
                                 public MPEData::Listener
{
public:
    using AxisText = juce::String (*) (float);

    MidiControlModulatorBase (MainController* mc, const juce::String& id, Mode m, float initialValue, AxisText axisText);
    ~MidiControlModulatorBase() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void calculateBlock (int startSample, int numSamples) override;

    void mpeEnabledChanged (bool enabled) override { mpeEnabled.store (enabled); }
    void modulatorConnectionChanged (MPEData::Modulator*, bool) override {}
    void mpeDataRestored() override {}

    float getTargetValue() const noexcept { return value.getTarget(); }
    float getCurrentValue() const noexcept { return value.getCurrentValue(); }
    SampleLookupTable* getModulatorTable() const noexcept { return table; }

protected:
    /** Clamps the input to 0..1, keeps it, and sets the target through table and inversion. */
    void applyInput (float input) noexcept;

    void setSmoothTime (float ms);

    /** In MPE mode every channel but 1 is ignored. */
    bool ignoresChannel (const QuorEvent& e) const noexcept { return mpeEnabled.load (std::memory_order_relaxed) && e.getChannel() != 1; }

    std::atomic<bool> inverted { false }, useTable { false };
    float smoothTime = 200.0f;
    std::atomic<float> lastInput { 0.0f }; // a DefaultValue feeds an event on the setter's thread
    SmoothedControlValue value;
    SampleLookupTable* table = nullptr;

private:
    void onLinkCreated (int dataType, int index) override;
    MPEData* getMPEData() const;

    const AxisText axisText;
    std::atomic<bool> mpeEnabled { false };
};

} // namespace quor
