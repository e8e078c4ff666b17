/*
 * Draws the value curve of one MIDI controller below a note viewer, with a selector for the
 * controller. Each sequence notification runs rebuildTables, which sorts the controller events
 * into one table per number, refills the selector and settles which controller is shown. paint
 * then turns the shown table into a stepped shape, while the timer only moves the position line.
 */
#include "components/midi/SimpleCCViewer.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/MainController.h"

namespace quor
{

namespace
{
constexpr int selectorHeight = 20;

} // namespace

SimpleCCViewer::SimpleCCViewer (MidiSequencePlayer* player)
    : MidiPlayerBaseType (player), SimpleTimer (SimpleMidiViewer::getUpdaterOf (player)), notes (player)
{
    setColour (bgColourId, juce::Colour (0x11000000));
    setColour (itemColour1Id, juce::Colour (0xccffffff));
    setColour (textColourId, juce::Colours::white);
    addAndMakeVisible (notes);
    addAndMakeVisible (selector);
    // Item ids are the controller number plus one, because a ComboBox uses id 0 for no selection:
    // controller 0 has id 1. A cleared selection arrives here as -1, which showController ignores.
    selector.onChange = [this] { showController (selector.getSelectedId() - 1); };
    rebuildTables();
}

SimpleCCViewer::~SimpleCCViewer()
{
    cancelUpdates();
}

juce::Array<int> SimpleCCViewer::getControllerNumbers() const
{
    juce::Array<int> numbers;

    for (const auto& t : tables)
        numbers.add (t.first);

    return numbers;
}

SimpleCCViewer::Table SimpleCCViewer::getTable (int controllerNumber) const
{
    const auto it = tables.find (controllerNumber);
    return it != tables.end() ? it->second : Table();
}

void SimpleCCViewer::rebuildTables()
{
    tables.clear();
    auto* p = getPlayer();

    if (auto sequence = p != nullptr ? p->getCurrentSequence() : nullptr)
    {
        // At least 1, so an empty sequence cannot cause a division by zero. As a double it also
        // keeps the fraction: tick 480 of 1920 becomes 0.25.
        const auto length = juce::jmax (1.0, (double) sequence->getLengthInTicks());

        for (const auto& t : sequence->getTimedEvents())
            if (t.event.getType() == QuorEvent::Type::Controller)
                tables[t.event.getControllerNumber()].add ({ t.tick / length, t.event.getControllerValue() });
    }

    selector.clear (juce::dontSendNotification);

    for (const auto& t : tables)
        selector.addItem ("CC " + juce::String (t.first), t.first + 1);

    // The chosen controller survives a reload if the new track uses it too. Otherwise the lowest
    // number is taken, as the map is ordered, or -1 when there is none.
    if (tables.find (shownController) == tables.end())
        shownController = tables.empty() ? -1 : tables.begin()->first;

    // -1 becomes id 0 and deselects. Without dontSendNotification the selector would call back
    // into showController.
    selector.setSelectedId (shownController + 1, juce::dontSendNotification);
    repaint();
}

void SimpleCCViewer::showController (int controllerNumber)
{
    if (tables.find (controllerNumber) == tables.end())
        return;

    shownController = controllerNumber;
    selector.setSelectedId (controllerNumber + 1, juce::dontSendNotification);
    repaint();
}

// Has to split the height as resized does: at 200 pixels the notes take 100 and the selector 20,
// which leaves 80 for the lane.
juce::Rectangle<int> SimpleCCViewer::getLaneArea() const
{
    auto area = getLocalBounds();
    area.removeFromTop (getHeight() / 2);
    area.removeFromTop (selectorHeight);
    return area;
}

void SimpleCCViewer::colourChanged()
{
    SimpleMidiViewer::copyColours (*this, notes);
}

void SimpleCCViewer::resized()
{
    auto area = getLocalBounds();
    notes.setBounds (area.removeFromTop (getHeight() / 2));
    selector.setBounds (area.removeFromTop (selectorHeight).removeFromLeft (100));
}

void SimpleCCViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColourId));

    const auto lane = getLaneArea().toFloat();
    const auto table = getTable (shownController);

    if (table.isEmpty() || lane.isEmpty())
        return;

    // Each value holds from its change to the next one (or the end).
    juce::Path p;
    // Starts on the bottom edge below the first change, so the stretch before it stays unfilled.
    p.startNewSubPath (lane.getX() + (float) table.getFirst().first * lane.getWidth(), lane.getBottom());

    for (int i = 0; i < table.size(); ++i)
    {
        const auto x0 = lane.getX() + (float) table[i].first * lane.getWidth();
        const auto x1 = i + 1 < table.size() ? lane.getX() + (float) table[i + 1].first * lane.getWidth() : lane.getRight();
        // Value 127 reaches the top of the lane; in an 80-pixel lane, 64 lies about 40 pixels
        // above the bottom.
        const auto y = lane.getBottom() - lane.getHeight() * (float) table[i].second / 127.0f;
        p.lineTo (x0, y);
        p.lineTo (x1, y);
    }

    p.lineTo (lane.getRight(), lane.getBottom());
    p.closeSubPath();
    g.setColour (findColour (itemColour1Id));
    g.fillPath (p);

    if (lastPosition >= 0.0)
    {
        g.setColour (findColour (textColourId));
        g.drawVerticalLine ((int) (lane.getX() + (float) lastPosition * lane.getWidth()), lane.getY(), lane.getBottom());
    }
}

void SimpleCCViewer::sequenceLoaded (QuorMidiSequence::Ptr) { rebuildTables(); }
void SimpleCCViewer::sequencesCleared() { rebuildTables(); }

void SimpleCCViewer::timerCallback()
{
    auto* p = getPlayer();
    // -1 stands for no position and hides the line in paint.
    const auto position = p != nullptr && p->getPlayState() != MidiSequencePlayer::Stop ? p->getPlaybackPosition() : -1.0;

    if (position != lastPosition)
    {
        lastPosition = position;
        // Only the lane is redrawn, since the note viewer follows the position with its own timer.
        repaint (getLaneArea());
    }
}

} // namespace quor
