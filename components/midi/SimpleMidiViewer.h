#pragma once

#include "core/processors/MidiPlayerBaseType.h"
#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The "Midi Viewer" overlay: the notes of the player's current sequence as rectangles over
    the component (the sequence's layout: time across, one row per note from the highest at
    the top), and the playback position as a line while the player plays.

    It rebuilds the rectangles when the player has a new current sequence, when the sequences
    are cleared and when it is resized; a pooled timer repaints while the position moves.
    Colours (WidgetColourIds): bgColourId the background, itemColour1Id the notes,
    itemColour2Id their outline, textColourId the position line.

    Message thread only.
*/
class SimpleMidiViewer : public juce::Component,
                         public MidiPlayerBaseType,
                         public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int preferredHeight = 80;

    explicit SimpleMidiViewer (MidiSequencePlayer* player);
    ~SimpleMidiViewer() override;

    int getPreferredHeight() const override { return preferredHeight; }

    /** The pooled interface updater of the player's main controller (null without one). */
    static PooledUIUpdater* getUpdaterOf (MidiSequencePlayer* player);

    /** Gives the overlay's child viewer the five WidgetColourIds of its parent overlay. */
    static void copyColours (const juce::Component& from, juce::Component& to);

    /** The rectangles as they were last built, in component coordinates. */
    const juce::Array<juce::Rectangle<float>>& getNoteRectangles() const noexcept { return rectangles; }

    void paint (juce::Graphics& g) override;
    void resized() override { rebuild(); }

    void sequenceLoaded (QuorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;
    void timerCallback() override;

private:
    void rebuild();

    juce::Array<juce::Rectangle<float>> rectangles;
    double lastPosition = -1.0;
};

} // namespace quor
