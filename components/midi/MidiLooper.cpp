/*
 * Puts three transport buttons above a note viewer and keeps their look in step with the player.
 * Clicks, sequence notifications, colour changes and the timer all lead to updateButtons, which
 * reads the player afresh and recolours the buttons only when the play state differs from
 * shownState.
 */
#include "components/midi/MidiLooper.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/MainController.h"

namespace quor
{

MidiLooper::MidiLooper (MidiSequencePlayer* player)
    : MidiPlayerBaseType (player), SimpleTimer (SimpleMidiViewer::getUpdaterOf (player)), notes (player)
{
    setColour (bgColourId, juce::Colour (0x11000000));
    setColour (textColourId, juce::Colours::white);
    setColour (itemColour3Id, juce::Colours::white);

    for (auto* b : { &playButton, &stopButton, &recordButton })
    {
        // The button's name selects its icon, so the names given in the header are lookup keys.
        // The shape keeps its proportions and has no shadow.
        b->setShape (MidiPlayerBaseType::TransportPaths::createPath (b->getName()), false, true, false);
        addAndMakeVisible (b);
    }

    // Updating straight after the call shows the new state without waiting for the next timer
    // tick.
    playButton.onClick = [this] { if (auto* p = getPlayer()) p->play (0); updateButtons(); };
    stopButton.onClick = [this] { if (auto* p = getPlayer()) p->stop (0); updateButtons(); };
    recordButton.onClick = [this] { if (auto* p = getPlayer()) p->record (0); updateButtons(); };

    addAndMakeVisible (notes);
    updateButtons();
}

MidiLooper::~MidiLooper()
{
    cancelUpdates();
}

void MidiLooper::setButtonColours (juce::ShapeButton& b, bool lit)
{
    const auto c = lit ? findColour (itemColour3Id) : findColour (textColourId).withMultipliedAlpha (0.5f);
    b.setColours (c, c.brighter (0.2f), c.darker (0.2f));
}

void MidiLooper::updateButtons()
{
    auto* p = getPlayer();
    const auto state = p != nullptr ? p->getPlayState() : -1;
    const bool enabled = p != nullptr && p->getCurrentSequence() != nullptr;

    // Done before the early return below, because a sequence can come or go while the play state
    // stays the same.
    for (auto* b : { &playButton, &stopButton, &recordButton })
        b->setEnabled (enabled);

    if (state == shownState)
        return;

    shownState = state;
    setButtonColours (playButton, state == MidiSequencePlayer::Play);
    setButtonColours (stopButton, state == MidiSequencePlayer::Stop);
    setButtonColours (recordButton, state == MidiSequencePlayer::Record);
    repaint();
}

void MidiLooper::colourChanged()
{
    // The viewer is a separate component with colours of its own, so they have to be passed on
    // explicitly.
    SimpleMidiViewer::copyColours (*this, notes);
    shownState = -2; // the next update sets the buttons' colours again
    updateButtons();
}

void MidiLooper::resized()
{
    auto area = getLocalBounds();
    auto bar = area.removeFromTop (buttonHeight).reduced (2);

    // With a 24-pixel bar, reduced (2) leaves 20 pixels of height. Each button takes a 24-pixel
    // slot and shrinks by 3 per side to 18 x 14.
    for (auto* b : { &playButton, &stopButton, &recordButton })
        b->setBounds (bar.removeFromLeft (buttonHeight).reduced (3));

    notes.setBounds (area);
}

void MidiLooper::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColourId));
}

} // namespace quor
