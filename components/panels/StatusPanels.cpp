/*
 * Implements four small tile panels that sit between a saved layout and the widgets or drawing
 * code that show it. Restoring a layout runs the tile base class first, so that the panel's
 * colours and font can then be read back and handed to the child widget or kept for painting. The
 * performance and LED panels are also driven by a timer: each tick reads engine state and updates
 * what is shown. The text note and the LED panel keep extra properties, whose names and defaults
 * come from a static table shared by all instances of the panel. Nothing here locks, so calls
 * belong on the message thread.
 */
#include "StatusPanels.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "tools/image/PathData.h"

namespace quor
{

//==============================================================================
TooltipPanel::TooltipPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    // These are the panel's own defaults; fromDynamicObject is what passes the resulting colours
    // on to the bar.
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff383838));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xccffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0x33ffffff));
    addAndMakeVisible (bar);
}

TooltipPanel::~TooltipPanel() = default;

int TooltipPanel::fromDynamicObject (const juce::var& object)
{
    // Must run first: getColour and getFont below read what the base class has just restored.
    const int n = FloatingTileContent::fromDynamicObject (object);
    bar.setColour (TooltipBar::backgroundColour, getColour (ColourHolder::bgColour));
    bar.setColour (TooltipBar::iconColour, getColour (ColourHolder::itemColour1));
    bar.setColour (TooltipBar::textColour, getColour (ColourHolder::textColour));
    bar.font = getFont();
    // The font is assigned as a plain member, so the redraw is requested explicitly.
    bar.repaint();
    return n;
}

void TooltipPanel::resized()
{
    bar.setBounds (getLocalBounds());
}

//==============================================================================
PerformanceLabelPanel::PerformanceLabelPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));

    addAndMakeVisible (label);
    label.setEditable (false, false, false);
    // White and Lato Bold 14 hold only until a layout is restored, which replaces both with the
    // panel's text colour and font.
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setFont (FrameworkFonts::getLatoBold (14.0f));
    startTimer (200);
}

PerformanceLabelPanel::~PerformanceLabelPanel()
{
    // The tick writes to the label, so it is stopped before the members are destroyed.
    stopTimer();
}

int PerformanceLabelPanel::fromDynamicObject (const juce::var& object)
{
    const int n = FloatingTileContent::fromDynamicObject (object);
    label.setColour (juce::Label::textColourId, getColour (ColourHolder::textColour));
    label.setFont (getFont());
    return n;
}

void PerformanceLabelPanel::paint (juce::Graphics& g)
{
    // Only a fully transparent colour, which is the default, skips the fill; a partly transparent
    // one is still painted.
    if (! getColour (ColourHolder::bgColour).isTransparent())
        g.fillAll (getColour (ColourHolder::bgColour));
}

// Example: a load of 12.9, 1572864 bytes and 3 voices give "CPU: 12%, RAM: 1.5MB , Voices: 3".
juce::String PerformanceLabelPanel::createText (float cpuUsage, juce::int64 sampleBytes, int numVoices)
{
    const double megabytes = (double) sampleBytes / 1024.0 / 1024.0;
    // Casting NaN, infinity or an out-of-range float to int is undefined, so non-finite loads
    // become 0 and the rest are clamped first.
    const int cpu = std::isfinite (cpuUsage) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, cpuUsage) : 0;
    return "CPU: " + juce::String (cpu) + "%, RAM: " + juce::String (megabytes, 1) + "MB , Voices: " + juce::String (numVoices);
}

void PerformanceLabelPanel::updateText()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // The samples of the main pool; expansions load into the same pool here.
    const auto bytes = mc->getSampleManager().getModulatorSamplerSoundPool().getMemoryUsage();
    // Without a main synth chain the voice count reads 0 and the other two figures are still
    // shown.
    auto* root = mc->getMainSynthChain();
    label.setText (createText (mc->getCpuUsage(), bytes, root != nullptr ? root->getNumActiveVoices() : 0), juce::dontSendNotification);
}

//==============================================================================
namespace
{
const PanelPropertyTable& noteProperties()
{
    // Entries stand in the order of the panel's enum, starting at the id given first; keep both in
    // step when adding a property.
    static const PanelPropertyTable table (Note::Text, { { "Text", juce::String() } });
    return table;
}
} // namespace

Note::Note (FloatingTile* parent) : PanelWithPropertyTable (parent, noteProperties(), numSpecialPanelIds)
{
    addAndMakeVisible (editor);
    // A TextEditor applies its font and text colour to text inserted later, so both are set before
    // a restore brings in any text.
    editor.setFont (FrameworkFonts::getLatoBold (14.0f));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xccffffff));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x80ffffff));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    editor.addListener (this);
    editor.setReturnKeyStartsNewLine (true);
    editor.setMultiLine (true, true);
    editor.setLookAndFeel (&laf);
}

Note::~Note()
{
    editor.removeListener (this);
    // The editor refers to laf without owning it, so the link is cut before either is destroyed.
    editor.setLookAndFeel (nullptr);
}

juce::var Note::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    setDefaultValue (o, Text, editor.getText(), getDefaultProperty (Text));
    return o;
}

int Note::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    editor.setText (getDefaultValue (object, Text).toString(), juce::sendNotification);
    return numSpecialPanelIds;
}

void Note::resized()
{
    // At the fixed height of 150 the editor gets 134 pixels; below 16 its height stays at 0
    // instead of going negative.
    editor.setBounds (0, 16, getWidth(), juce::jmax (0, getHeight() - 16));
}

//==============================================================================
namespace
{
const PanelPropertyTable& ledProperties()
{
    static const PanelPropertyTable table (ActivityLedPanel::ShowMidiLabel,
                                           { { "ShowMidiLabel", true },
                                             { "MidiLabel", "MIDI" },
                                             { "UseMidiPath", false },
                                             { "Base64MidiPath", juce::String() } });
    return table;
}

/** More than any icon path needs; a longer text is refused before it is decoded. */
constexpr int maxBase64PathLength = 1 << 20;
} // namespace

ActivityLedPanel::ActivityLedPanel (FloatingTile* parent) : PanelWithPropertyTable (parent, ledProperties(), numSpecialPanelIds)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff008000));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xff000000));

    // The reader is created once, here; with no main controller it stays null and poll() reports
    // the light as off.
    if (auto* mc = getMainController())
        midiInput = std::make_unique<MidiInputFlags::Reader> (mc->getMidiInputFlags());

    startTimer (pollIntervalMs);
}

ActivityLedPanel::~ActivityLedPanel()
{
    stopTimer();
    onPoll = nullptr;
}

juce::var ActivityLedPanel::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    auto* d = o.getDynamicObject();
    // All four properties are written whether or not they equal their defaults. The base class's
    // var must hold a dynamic object, as d is used directly.
    d->setProperty (getDefaultablePropertyId (ShowMidiLabel), showLabel);
    d->setProperty (getDefaultablePropertyId (MidiLabel), labelText);
    d->setProperty (getDefaultablePropertyId (UseMidiPath), usePath);
    d->setProperty (getDefaultablePropertyId (Base64MidiPath), base64Path);
    return o;
}

juce::Path ActivityLedPanel::decodePath (const juce::String& base64)
{
    // The limit is 1048576 characters, and a text of exactly that length is still decoded.
    if (base64.isEmpty() || base64.length() > maxBase64PathLength)
        return {};

    juce::Path p;
    path_data::readBase64 (base64, (size_t) maxBase64PathLength, p);
    return p;
}

int ActivityLedPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    showLabel = (bool) getDefaultValue (object, ShowMidiLabel);
    labelText = getDefaultValue (object, MidiLabel).toString();
    usePath = (bool) getDefaultValue (object, UseMidiPath);
    base64Path = getDefaultValue (object, Base64MidiPath).toString();

    // Each restore replaces the path (a path that grows with every restore draws the old
    // shapes under the new one).
    if (base64Path.isNotEmpty())
        ledPath = decodePath (base64Path);

    // A newly decoded path is still in its own coordinates; calling resized() fits it even though
    // the panel's size has not changed.
    resized();
    repaint();
    return numSpecialPanelIds;
}

void ActivityLedPanel::setOn (bool shouldBeOn)
{
    on = shouldBeOn;
    repaint();
}

void ActivityLedPanel::poll()
{
    // checkAndClear consumes the flag, so input seen by this poll lights the LED until the next
    // one, which turns it off unless more has arrived.
    setOn (midiInput != nullptr && midiInput->checkAndClear());
    ++numPolls;

    // Runs after the state and the counter are updated, so the callback sees this poll's values.
    if (onPoll)
        onPoll (numPolls, on);
}

void ActivityLedPanel::resized()
{
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);

    // The path is scaled in place, each time from its current bounds, with proportions kept. An
    // empty area is skipped because scaling to nothing would destroy the shape for later, larger
    // sizes.
    if (! ledPath.isEmpty() && area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        ledPath.applyTransform (ledPath.getTransformToScaleToFit (area, true));
}

void ActivityLedPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
    // Label and light share this colour, so the text changes with the state too.
    const auto colour = getColour (on ? ColourHolder::itemColour1 : ColourHolder::itemColour2);
    g.setColour (colour);

    if (showLabel)
    {
        g.setFont (getFont());
        g.drawText (labelText, 0, 0, getWidth(), getHeight(), juce::Justification::centredLeft, false);
    }

    if (usePath)
        g.fillPath (ledPath);
    else
        g.fillEllipse (getCircleArea().toFloat());
}

} // namespace quor
