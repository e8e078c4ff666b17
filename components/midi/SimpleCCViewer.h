#pragma once

#include "components/midi/SimpleMidiViewer.h"

#include <map>

namespace quor
{

/** The "CC Viewer" overlay: the notes of the player's current sequence (a SimpleMidiViewer in
    the upper half) over the lane of one controller in the lower half, drawn as the value it
    holds from each change to the next (0 at the bottom, 127 at the top). A selector lists the
    controller numbers the track uses; the first one is shown until another is chosen.

    The controller tables are rebuilt on the same notifications as the viewer's notes; a
    pooled timer moves the position line over the lane while the player plays. Colours:
    those of SimpleMidiViewer; the lane is filled with itemColour1Id.

    Message thread only.
*/
class SimpleCCViewer : public juce::Component,
                       public MidiPlayerBaseType,
                       public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int preferredHeight = 200;

    /** One controller's changes: the tick (0..1 of the sequence) and the value. */
    using Table = juce::Array<std::pair<double, int>>;

    explicit SimpleCCViewer (MidiSequencePlayer* player);
    ~SimpleCCViewer() override;

    int getPreferredHeight() const override { return preferredHeight; }

    /** The controller numbers of the current track, ascending. */
    juce::Array<int> getControllerNumbers() const;

    /** The table of one controller (empty when the track has none). */
    Table getTable (int controllerNumber) const;

    void showController (int controllerNumber);
    int getShownController() const noexcept { return shownController; }

    SimpleMidiViewer& getNoteViewer() noexcept { return notes; }
    juce::ComboBox& getControllerSelector() noexcept { return selector; }

    /** The area the lane is drawn into. */
    juce::Rectangle<int> getLaneArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

    void sequenceLoaded (QuorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;
    void timerCallback() override;

private:
    void rebuildTables();

    SimpleMidiViewer notes;
    juce::ComboBox selector;
    std::map<int, Table> tables;
    int shownController = -1;
    double lastPosition = -1.0;
};

} // namespace quor
