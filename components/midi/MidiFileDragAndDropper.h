#pragma once

#include "core/processors/MidiPlayerBaseType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The "Drag 'n Drop" overlay of a MIDI player: a drop target for one MIDI file (from the
    file system, or a pool reference dragged from inside the interface) and a drag source that
    hands the player's current sequence to other applications as a MIDI file.

    - Dropping exactly one ".mid" file loads it into the player and selects it; any other set
      of files is refused (the target does not light up).
    - A left-button press while the player has a sequence writes the current track into a
      temporary ".mid" file and starts an external drag of it; when the drag ends the file is
      deleted 2,000 ms later, or at shutdown when that time has not come yet, so no file is
      left behind. A right-button press opens the file chooser "Open MIDI File" (*.mid).
    - It paints through a forwarding look-and-feel of its player's main controller (so a
      script can draw it under "drawMidiDropper") with the text "Drop MIDI file or Drag to
      external target" while the player has a sequence, else "Drop MIDI file here".
    - Colours: bgColourId (0x11000000), itemColour3Id (the hover frame, white) and
      textColourId (white) of WidgetColourIds; an overlay panel replaces them.

    Message thread only.
*/
class MidiFileDragAndDropper : public juce::Component,
                               public MidiPlayerBaseType,
                               public juce::FileDragAndDropTarget,
                               public juce::DragAndDropTarget
{
public:
    /** The drawing interface of the drop target; its own drawing is the default look: the
        area filled with bgColourId, a 3-pixel frame in itemColour3Id while something hovers
        over it, and the text centred (cut with an ellipsis) in the target's font and
        textColourId. Colours come from the target first, then its look-and-feel. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();
        virtual void drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, MidiFileDragAndDropper& d);
    };

    static constexpr int preferredHeight = 40;
    static constexpr int temporaryFileLifetimeMs = 2000;

    explicit MidiFileDragAndDropper (MidiSequencePlayer* player);
    ~MidiFileDragAndDropper() override;

    int getPreferredHeight() const override { return preferredHeight; }

    /** The texts the target shows. */
    static const juce::String& getTextWithSequence();
    static const juce::String& getTextWithoutSequence();

    bool isHovered() const noexcept { return hover; }
    bool isDraggingExternally() const noexcept { return externalDrag; }
    bool hasSequence() const;

    /** The temporary file of the last drag out (it may be deleted by now). */
    const juce::File& getLastDragFile() const noexcept { return lastDragFile; }

    /** Deletes every temporary file whose delayed deletion is still pending (what happens at
        shutdown); returns how many there were. */
    static int deletePendingTemporaryFiles();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // DragAndDropTarget: a pool reference text of a ".mid" file
    bool isInterestedInDragSource (const SourceDetails& source) override;
    void itemDragEnter (const SourceDetails& source) override;
    void itemDragExit (const SourceDetails& source) override;
    void itemDropped (const SourceDetails& source) override;

    // MidiPlayerBaseType
    void sequenceLoaded (QuorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    /** What the drop of one file does: loads it into the player; false when it was refused. */
    bool loadFile (const juce::String& pathOrReference);

    /** Ends an external drag: clears the flag, repaints and schedules the file's deletion.
        The drag's completion callback runs it. */
    void externalDragFinished (const juce::File& file);

private:
    void setHover (bool shouldHover);
    void startExternalDrag();
    void openFileChooser();

    bool hover = false;
    bool externalDrag = false;
    juce::File lastDragFile;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiFileDragAndDropper)
};

} // namespace quor
