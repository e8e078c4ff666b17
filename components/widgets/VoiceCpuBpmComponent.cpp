/*
 * Polls one or more engines from a timer and shows the totals in a small strip. Outside
 * preloading, each tick of update() drops dead engines, writes the sums into the labels, the meter
 * and cpuPeak, and asks for a repaint. paint() draws background and captions beneath the children,
 * while paintOverChildren() draws the CPU figure above them or covers everything during a preload.
 * The preload and logging callbacks just set the flags that these two read, then repaint. Engines
 * are held as weak references, so a reference is tested for null before its engine is used.
 */
#include "VoiceCpuBpmComponent.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"

namespace quor
{

VoiceCpuBpmComponent::VoiceCpuBpmComponent (MainController* mc)
    : ControlledObject (mc),
      SampleManager::PreloadListener (mc->getSampleManager())
{
    // This engine stays at index 0 while it lives, because addController() appends; tempo and
    // preload progress are read from the first entry.
    controllers.add (mc);
    midiInput = std::make_unique<MidiInputFlags::Reader> (mc->getMidiInputFlags());
    // Logging is followed for this engine alone: addController() registers no listener.
    mc->getDebugLogger().addListener (this);

    for (auto* c : std::initializer_list<juce::Component*> { &panicButton, &midiButton, &voiceLabel, &bpmLabel, &cpuMeter })
        addAndMakeVisible (c);

    panicButton.addListener (this);

    for (auto* l : { &voiceLabel, &bpmLabel })
    {
        l->setFont (FrameworkFonts::getLatoRegular (11.0f));
        l->setColour (juce::Label::textColourId, juce::Colours::white);
        l->setJustificationType (juce::Justification::centredRight);
    }

    startTimer (300);
}

VoiceCpuBpmComponent::~VoiceCpuBpmComponent()
{
    stopTimer();
    panicButton.removeListener (this);

    if (auto* mc = controllers.getFirst().get())
        mc->getDebugLogger().removeListener (this);
}

void VoiceCpuBpmComponent::addController (MainController* other)
{
    if (other != nullptr)
        controllers.addIfNotAlreadyThere (other);
}

juce::String VoiceCpuBpmComponent::getTempoText (double bpm)
{
    // 127.6 gives "128"; 0, negative, NaN and infinite tempos give "120". The cap is applied
    // before rounding, which keeps a huge value inside the range of int.
    return juce::String (bpm > 0.0 && std::isfinite (bpm) ? juce::roundToInt (juce::jmin (bpm, 100000.0)) : 120);
}

juce::String VoiceCpuBpmComponent::getPreloadText (double progress)
{
    // NaN has no place in an ordered range, so it is caught before jlimit: 0.456 gives 46%, 1.7
    // gives 100%, NaN and infinity give 0%.
    const auto p = std::isfinite (progress) ? juce::jlimit (0.0, 1.0, progress) : 0.0;
    return "Preloading: " + juce::String (juce::roundToInt (100.0 * p)) + "%";
}

void VoiceCpuBpmComponent::update()
{
    if (isPreloading)
        return;

    const auto bg = findColour (juce::Slider::backgroundColourId);
    cpuMeter.setColour (VuMeter::backgroundColour, bg);
    voiceLabel.setColour (juce::Label::backgroundColourId, bg);

    int voices = 0;
    float cpu = 0.0f;

    // Runs backwards so that remove (i) shifts only entries already visited; going forwards, the
    // engine after a dead one would be skipped.
    for (int i = controllers.size(); --i >= 0;)
    {
        auto* mc = controllers.getReference (i).get();

        if (mc == nullptr)
        {
            controllers.remove (i);
            continue;
        }

        if (auto* root = mc->getMainSynthChain())
            voices += root->getNumActiveVoices();

        // Percent becomes a fraction: engines at 35 and 20 sum to 0.55, drawn later as "55.0%".
        // The sum is not limited and can pass 1.
        cpu += mc->getCpuUsage() / 100.0f;
    }

    cpuPeak = cpu;
    cpuMeter.setPeak (cpu);
    voiceLabel.setText (juce::String (voices), juce::dontSendNotification);

    // With no engine left, the voice count and CPU drop to 0, but the tempo text and the light
    // keep their last state.
    if (auto* first = controllers.getFirst().get())
    {
        bpmLabel.setText (getTempoText (first->getBpm()), juce::dontSendNotification);

        // Read and cleared in one step, so each burst of input lights the light for one tick.
        midiLightOn = midiInput != nullptr && midiInput->checkAndClear();
        const auto c = midiLightOn ? juce::Colour (0xff90ffb1) : juce::Colours::white.withAlpha ((juce::uint8) 0x99);
        midiButton.setColours (c, c, c);
        midiButton.repaint();
    }

    repaint();
}

void VoiceCpuBpmComponent::resized()
{
    panicButton.setBounds (0, 0, 12, 12);
    midiButton.setBounds (0, 14, 12, 12);
    voiceLabel.setBounds (17, 13, 30, 14);
    bpmLabel.setBounds (48, 13, 30, 14);
    cpuMeter.setBounds (79, 13, 30, 14);

    // A unit circle is enough, since the button scales its shape to its own bounds and keeps the
    // proportions.
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    midiButton.setShape (circle, false, true, false);
}

void VoiceCpuBpmComponent::paint (juce::Graphics& g)
{
    if (isPreloading)
        return;

    if (isOpaque())
        g.fillAll (findColour (juce::Slider::backgroundColourId));

    if (isLogging)
    {
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.setFont (FrameworkFonts::getLatoBold (10.0f));
    g.drawText ("Voices", 18, 1, 50, 11, juce::Justification::centredLeft, true);
    g.drawText ("BPM", 42, 1, 30, 11, juce::Justification::centredRight, true);
    g.drawText ("CPU", 74, 1, 30, 11, juce::Justification::centredRight, true);
}

void VoiceCpuBpmComponent::paintOverChildren (juce::Graphics& g)
{
    if (isPreloading)
    {
        // An opaque fill hides the children in the picture only; they stay in place and still take
        // clicks.
        g.fillAll (juce::Colour (0xff515151));
        g.setColour (juce::Colour (0xff444444));
        g.drawRect (getLocalBounds(), 1);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.setFont (FrameworkFonts::getLatoRegular (13.0f));

        auto* first = controllers.getFirst().get();
        g.drawText (getPreloadText (first != nullptr ? first->getSampleManager().getPreloadProgress() : 0.0), getLocalBounds(),
                    juce::Justification::centred, true);
        return;
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.setFont (FrameworkFonts::getLatoRegular (10.0f));
    g.drawText (juce::String (cpuPeak * 100.0f, 1) + "%", cpuMeter.getBounds(), juce::Justification::centred, true);
}

// The argument can be ignored because panicButton is the only button this class listens to.
void VoiceCpuBpmComponent::buttonClicked (juce::Button*)
{
    for (auto& ref : controllers)
    {
        auto* mc = ref.get();
        auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

        if (root == nullptr)
            continue;

        // Each engine's own handler runs the job on the loading thread once silent. The lambda
        // captures nothing and gets its synth as the argument, so it doesn't depend on this
        // component still existing.
        mc->getKillStateHandler().runOnThreadWhenSilent (root, [] (Dispatchable* d)
        {
            if (auto* synth = dynamic_cast<ModulatorSynth*> (d))
                synth->killAllVoices();

            return Dispatchable::OK;
        }, KillStateHandler::SampleLoadingThread);
    }
}

void VoiceCpuBpmComponent::preloadStateChanged (bool isPreloadingNow)
{
    isPreloading = isPreloadingNow;
    // Starting a running timer just replaces its interval.
    startTimer (isPreloading ? 30 : 300);
    repaint();
}

void VoiceCpuBpmComponent::loggingStarted()
{
    isLogging = true;
    repaint();
}

void VoiceCpuBpmComponent::loggingStopped()
{
    isLogging = false;
    repaint();
}

} // namespace quor
