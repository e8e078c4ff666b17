#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/DebugLogger.h"
#include "core/main_controller/MidiInputFlags.h"
#include "core/main_controller/SampleManager.h"
#include "tools/complex_data/VuMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

class MainController;

/** A compact status strip for one or more engines: the summed voices and CPU load, the first
    engine's tempo (120 while the host gives none), a MIDI light that is on for one tick after
    input reached the first engine, a panic button that ends every voice, and while samples
    preload "Preloading: N%" over it all.

    The timer ticks every 300 ms (30 ms while preloading). Engines that died are dropped
    from the list at the next tick.

    Thread contract: message thread. The MIDI light reads its own MIDI-input flag of the
    first engine (MainController::getMidiInputFlags), which the audio thread raises; the
    panic runs on the loading thread through the first engine's kill-state handler.
*/
class VoiceCpuBpmComponent : public juce::Component,
                             public ControlledObject,
                             private juce::Timer,
                             private juce::Button::Listener,
                             private SampleManager::PreloadListener,
                             private DebugLogger::Listener
{
public:
    explicit VoiceCpuBpmComponent (MainController* mc);
    ~VoiceCpuBpmComponent() override;

    /** Adds another engine to the sums. */
    void addController (MainController* other);
    int getNumControllers() const noexcept { return controllers.size(); }

    /** One tick (what the timer does). */
    void update();

    /** The tempo text: no decimals, "120" for a tempo that is not above 0. */
    static juce::String getTempoText (double bpm);

    /** "Preloading: " and the rounded percentage. */
    static juce::String getPreloadText (double progress);

    const juce::Label& getVoiceLabel() const noexcept { return voiceLabel; }
    const juce::Label& getBpmLabel() const noexcept { return bpmLabel; }
    bool isMidiLightOn() const noexcept { return midiLightOn; }
    float getCpuPeak() const noexcept { return cpuPeak; }
    juce::Button& getPanicButton() noexcept { return panicButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    void timerCallback() override { update(); }
    void buttonClicked (juce::Button*) override;
    void preloadStateChanged (bool isPreloadingNow) override;
    void loggingStarted() override;
    void loggingStopped() override;

    juce::Array<juce::WeakReference<MainController>> controllers;
    juce::TextButton panicButton { "!" };
    juce::ShapeButton midiButton { "MIDI", juce::Colours::white.withAlpha ((juce::uint8) 0x99),
                                   juce::Colours::white.withAlpha ((juce::uint8) 0x99),
                                   juce::Colours::white.withAlpha ((juce::uint8) 0x99) };
    juce::Label voiceLabel, bpmLabel;
    VuMeter cpuMeter { 0.0f, 0.0f, VuMeter::MonoHorizontal };
    std::unique_ptr<MidiInputFlags::Reader> midiInput;
    float cpuPeak = 0.0f;
    bool midiLightOn = false;
    bool isPreloading = false;
    bool isLogging = false;
};

} // namespace quor
