/*
 * Shows a sequence's notes as rectangles with a moving playback line. A loaded sequence makes
 * rebuild fetch the rectangles, already scaled to the component, and paint draws them as they are.
 * The timer polls the player and repaints only when the position has changed, so a stopped player
 * causes no further drawing.
 */
#include "components/midi/SimpleMidiViewer.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/MainController.h"

namespace quor
{

SimpleMidiViewer::SimpleMidiViewer (MidiSequencePlayer* player)
    : MidiPlayerBaseType (player), SimpleTimer (SimpleMidiViewer::getUpdaterOf (player))
{
    setColour (bgColourId, juce::Colour (0x11000000));
    setColour (itemColour1Id, juce::Colour (0xccffffff));
    setColour (itemColour2Id, juce::Colour (0x44000000));
    setColour (textColourId, juce::Colours::white);
}

SimpleMidiViewer::~SimpleMidiViewer()
{
    cancelUpdates();
}

// Static, so that overlays can call it while initialising their timer base class. Gives null
// without a player or main controller.
PooledUIUpdater* SimpleMidiViewer::getUpdaterOf (MidiSequencePlayer* player)
{
    auto* mc = player != nullptr ? player->getMainController() : nullptr;
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

void SimpleMidiViewer::copyColours (const juce::Component& from, juce::Component& to)
{
    // findColour also resolves ids that the source has not set itself, so each of the five ends up
    // set explicitly on the target.
    for (int id : { (int) bgColourId, (int) itemColour1Id, (int) itemColour2Id, (int) itemColour3Id, (int) textColourId })
        to.setColour (id, from.findColour (id));
}

void SimpleMidiViewer::rebuild()
{
    // Emptied first, so that nothing stale remains when there is no player or sequence.
    rectangles.clearQuick();

    if (auto* p = getPlayer())
        if (auto sequence = p->getCurrentSequence())
            rectangles = sequence->getRectangleList (getLocalBounds().toFloat());

    repaint();
}

void SimpleMidiViewer::sequenceLoaded (QuorMidiSequence::Ptr) { rebuild(); }

void SimpleMidiViewer::sequencesCleared()
{
    rectangles.clear();
    repaint();
}

void SimpleMidiViewer::timerCallback()
{
    auto* p = getPlayer();
    const auto position = p != nullptr && p->getPlayState() != MidiSequencePlayer::Stop ? p->getPlaybackPosition() : -1.0;

    if (position != lastPosition)
    {
        lastPosition = position;
        repaint();
    }
}

void SimpleMidiViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColourId));

    for (const auto& r : rectangles)
    {
        g.setColour (findColour (itemColour1Id));
        g.fillRect (r);
        g.setColour (findColour (itemColour2Id));
        g.drawRect (r, 1.0f);
    }

    if (lastPosition >= 0.0)
    {
        g.setColour (findColour (textColourId));
        // The position is used as a fraction of the width: 0.25 in a 400-pixel component puts the
        // line at x = 100.
        const auto x = (float) (lastPosition * getWidth());
        g.drawVerticalLine ((int) x, 0.0f, (float) getHeight());
    }
}

} // namespace quor
