#pragma once

#include "components/midi/SimpleMidiViewer.h"

namespace quor
{

/** The "Looper" overlay: play, stop and record buttons over the player's notes (a
    SimpleMidiViewer). The buttons call the player's transport at timestamp 0; the one of the
    current play state is lit, followed through a pooled timer (the play state may change on
    the audio thread).

    Colours: those of SimpleMidiViewer; the buttons use textColourId, lit ones itemColour3Id.

    Message thread only.
*/
class MidiLooper : public juce::Component,
                   public MidiPlayerBaseType,
                   public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int preferredHeight = 92;
    static constexpr int buttonHeight = 24;

    explicit MidiLooper (MidiSequencePlayer* player);
    ~MidiLooper() override;

    int getPreferredHeight() const override { return preferredHeight; }

    juce::ShapeButton& getPlayButton() noexcept { return playButton; }
    juce::ShapeButton& getStopButton() noexcept { return stopButton; }
    juce::ShapeButton& getRecordButton() noexcept { return recordButton; }
    SimpleMidiViewer& getNoteViewer() noexcept { return notes; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void colourChanged() override;

    void sequenceLoaded (QuorMidiSequence::Ptr) override { updateButtons(); }
    void sequencesCleared() override { updateButtons(); }
    void timerCallback() override { updateButtons(); }

private:
    void updateButtons();
    void setButtonColours (juce::ShapeButton& b, bool lit);

    juce::ShapeButton playButton { "Start", {}, {}, {} };
    juce::ShapeButton stopButton { "Stop", {}, {}, {} };
    juce::ShapeButton recordButton { "Record", {}, {}, {} };
    SimpleMidiViewer notes;
    int shownState = -1;
};

} // namespace quor
