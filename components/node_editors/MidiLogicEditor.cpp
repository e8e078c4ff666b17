/*
 * Shows a node's last reported value as a meter or an arc, and lays out the editor of a MIDI node
 * around such a meter. Values arrive through a ModDisplayPair: the meter takes them on its timer
 * tick and clears the flag, while the arc loads the value when it paints and leaves the flag
 * alone. The pair holds plain pointers into the node object, so that object has to outlive the
 * display's use of them.
 */
#include "MidiLogicEditor.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_graph/NodeComponent.h"
#include "node_network/nodes/control/TimerModes.h"

#include <cmath>

namespace nodeflow
{

VuMeterWithModValue::VuMeterWithModValue (quor::PooledUIUpdater* updater)
    : quor::VuMeter (0.0f, 0.0f, quor::VuMeter::MonoHorizontal),
      SimpleTimer (updater, false)
{
    setColour (quor::VuMeter::backgroundColour, juce::Colour (0xff333333));
    setColour (quor::VuMeter::outlineColour, juce::Colour (0x45ffffff));
    setColour (quor::VuMeter::ledColour, juce::Colour (0xff808080));

    // A null updater still gives a usable component, but one whose tick is not started here.
    if (updater != nullptr)
        start();
}

void VuMeterWithModValue::timerCallback()
{
    float v = 0.0f;

    // A tick without a new report leaves the last peak in place instead of dropping the bar to 0.
    if (pair.take (v))
        setPeak (v, 0.0f);
}

//==============================================================================
float ModValueArcDisplay::getShownValue() const noexcept
{
    if (pair.value == nullptr)
        return 0.0f;

    // Loaded once, so the finite check and the limit see the same number even if the audio thread
    // writes in between.
    const auto v = pair.value->load();
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

juce::Path ModValueArcDisplay::createArcPath (juce::Rectangle<float> square, float value)
{
    juce::Path p;
    const auto d = square.getWidth();

    // The negated comparison also catches a NaN width, which d <= 0 would let through.
    if (! (d > 0.0f) || ! std::isfinite (d))
        return p;

    const auto v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    const auto track = square.reduced (0.02f * d);
    p.addPieSegment (track, -2.4f, 2.4f, 0.93f);
    // Maps 0..1 onto the sweep of 4.8 radians: 0.5 gives 0.5 * 4.8 - 2.4 = 0, the top of the
    // circle, and 0 gives an arc without length.
    p.addPieSegment (square, -2.4f, v * 4.8f - 2.4f, 0.85f);
    return p;
}

void ModValueArcDisplay::paint (juce::Graphics& g)
{
    const auto d = (float) (juce::jmin (getWidth(), getHeight()) - 2);

    if (d <= 0.0f)
        return;

    const auto square = getLocalBounds().toFloat().withSizeKeepingCentre (d, d);
    g.setColour (juce::Colour (0xffdadada));
    g.fillPath (createArcPath (square, getShownValue()));
    g.drawEllipse (square.reduced (0.2f * d), 1.0f);

    if (active)
        g.fillEllipse (square.reduced (0.25f * d));
}

} // namespace nodeflow

namespace nodeflow::midi_logic
{

dynamic_editor::dynamic_editor (MidiNode* object, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<MidiNode> (object, updater),
      dragger (updater),
      meter (updater)
{
    if (object != nullptr)
        meter.setDisplayPair ({ &object->displayChanged, &object->displayValue });

    if (object != nullptr && object->obj.node != nullptr)
        modeBox.initModes (getMidiLogicModeNames(), object->obj.node);

    addAndMakeVisible (modeBox);
    addAndMakeVisible (meter);
    addAndMakeVisible (dragger);
    setSize (256, 58);
}

juce::Component* dynamic_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new dynamic_editor (static_cast<MidiNode*> (object), updater);
}

void dynamic_editor::timerCallback()
{
    if (auto* box = findParentComponentOfClass<NodeComponent>())
    {
        // Read on each tick, so the bar follows a header colour that changes later. Only a fully
        // zero ARGB counts as no colour.
        const auto c = box->getHeader().colour;
        meter.setColour (quor::VuMeter::ledColour, c.getARGB() == 0 ? juce::Colours::white : c);
    }
}

void dynamic_editor::resized()
{
    // At 256 x 58 the meter takes y 0 to 8 and the row y 26 to 50, with 100 for the mode box, a
    // gap of 10 and the remaining 146 for the dragger.
    auto b = getLocalBounds();
    meter.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 8)));
    b.removeFromTop (juce::jmin (b.getHeight(), 18));
    auto row = b.removeFromTop (juce::jmin (b.getHeight(), 24));
    modeBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 100)));
    row.removeFromLeft (juce::jmin (row.getWidth(), 10));
    dragger.setBounds (row);
}

void dynamic_editor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    g.drawText ("Normalised MIDI Value", juce::Rectangle<int> (0, 0, w, 18), juce::Justification::left, true);
    const auto y = 18 + meter.getHeight();
    g.drawText ("Mode", juce::Rectangle<int> (0, y, juce::jmin (w, 128), juce::jmin (juce::jmax (0, getHeight() - y), 18)),
                juce::Justification::left, true);
}

} // namespace nodeflow::midi_logic
