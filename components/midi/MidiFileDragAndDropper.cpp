/*
 * Loads dropped or chosen MIDI files into a player and offers the player's current sequence to
 * other applications as a temporary file. File drops, internal item drops and the chooser all end
 * in loadFile, which checks the name itself. A drag out runs from mouseDown through
 * startExternalDrag to externalDragFinished, which hands the file to a process-wide list polled by
 * a timer. That list does not depend on the component, so the file is still scheduled for deletion
 * when the component goes away during the drag.
 */
#include "components/midi/MidiFileDragAndDropper.h"

#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/MainController.h"
#include "tools/platform/WindowScreen.h"

namespace quor
{

namespace
{
// Compares the ending only and ignores case: "Loop.MID" passes, "loop.midi" does not. The disk is
// not consulted, so the test works for pool reference texts as well as for paths.
bool isMidiFileName (const juce::String& name)
{
    return name.endsWithIgnoreCase (".mid");
}

/** The temporary files of finished drags, each deleted once its time has come; whatever is
    left when the process shuts down goes with this object (JUCE deletes it at shutdown).
    Message thread. */
class PendingTemporaryFiles : public juce::DeletedAtShutdown,
                              private juce::Timer
{
public:
    ~PendingTemporaryFiles() override
    {
        deleteAll();
        // Resets the singleton pointer, which would otherwise dangle once this object is gone.
        clearSingletonInstance();
    }

    void schedule (const juce::File& file, int delayMs)
    {
        // The due time is an absolute counter value: a 2000 ms delay scheduled at 10000 falls due
        // at 12000, and the first timer tick from then on deletes the file.
        pending.add ({ file, juce::Time::getMillisecondCounter() + (juce::uint32) delayMs });
        startTimer (50);
    }

    int deleteAll()
    {
        // Taken before the list is cleared. It counts entries, so a file that could not be deleted
        // is included.
        const int n = pending.size();

        for (auto& p : pending)
            p.file.deleteFile();

        pending.clear();
        stopTimer();
        return n;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PendingTemporaryFiles)

private:
    struct Entry
    {
        juce::File file;
        juce::uint32 due = 0;
    };

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();

        // Walks backwards because remove shifts the later entries down: removing entry 1 of 3
        // moves entry 2 into its slot, and that one has been checked already.
        for (int i = pending.size(); --i >= 0;)
        {
            if (now >= pending.getReference (i).due)
            {
                pending.getReference (i).file.deleteFile();
                pending.remove (i);
            }
        }

        if (pending.isEmpty())
            stopTimer();
    }

    juce::Array<Entry> pending;
};

JUCE_IMPLEMENT_SINGLETON (PendingTemporaryFiles)
} // namespace

//==============================================================================
MidiFileDragAndDropper::LookAndFeelMethods::~LookAndFeelMethods() = default;

void MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                                                  MidiFileDragAndDropper& d)
{
    g.setColour (d.findColour (bgColourId));
    g.fillRect (area);

    if (d.isHovered())
    {
        g.setColour (d.findColour (itemColour3Id));
        g.drawRect (area, 3.0f);
    }

    g.setColour (d.findColour (textColourId));
    g.setFont (d.getFont());
    g.drawText (text, area, juce::Justification::centred, true);
}

//==============================================================================
MidiFileDragAndDropper::MidiFileDragAndDropper (MidiSequencePlayer* player)
    : MidiPlayerBaseType (player)
{
    setColour (bgColourId, juce::Colour (0x11000000));
    setColour (textColourId, juce::Colours::white);
    setColour (itemColour3Id, juce::Colours::white);
    // Hovering means a drag over the target, not the plain mouse, so setHover does the repainting
    // instead.
    setRepaintsOnMouseActivity (false);
}

MidiFileDragAndDropper::~MidiFileDragAndDropper()
{
    cancelUpdates();
}

const juce::String& MidiFileDragAndDropper::getTextWithSequence()
{
    static const juce::String text ("Drop MIDI file or Drag to external target");
    return text;
}

const juce::String& MidiFileDragAndDropper::getTextWithoutSequence()
{
    static const juce::String text ("Drop MIDI file here");
    return text;
}

bool MidiFileDragAndDropper::hasSequence() const
{
    auto* p = getPlayer();
    return p != nullptr && p->getCurrentSequence() != nullptr;
}

int MidiFileDragAndDropper::deletePendingTemporaryFiles()
{
    // Looks the list up without creating it, so a call before the first scheduled file just
    // returns 0.
    auto* files = PendingTemporaryFiles::getInstanceWithoutCreating();
    return files != nullptr ? files->deleteAll() : 0;
}

void MidiFileDragAndDropper::paint (juce::Graphics& g)
{
    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    // The main controller's scripted look draws it, whatever look-and-feel this component has.
    ScriptingObjects::ScriptedLookAndFeel::Laf laf (mc);
    laf.drawMidiDropper (g, getLocalBounds().toFloat(), hasSequence() ? getTextWithSequence() : getTextWithoutSequence(), *this);
}

void MidiFileDragAndDropper::mouseDown (const juce::MouseEvent& e)
{
    // Handled first and left with a return, so a right click does not start a drag even when a
    // sequence is loaded.
    if (e.mods.isRightButtonDown())
    {
        openFileChooser();
        return;
    }

    if (hasSequence())
        startExternalDrag();
}

// Requires a player with a current sequence; mouseDown makes sure of that through hasSequence
// before calling.
void MidiFileDragAndDropper::startExternalDrag()
{
    auto sequence = getPlayer()->getCurrentSequence();
    const auto file = sequence->writeToTemporaryFile();

    // No state has changed up to here, so a failed write leaves no flag to undo.
    if (! file.existsAsFile())
        return;

    lastDragFile = file;
    externalDrag = true;
    repaint();

    juce::Component::SafePointer<MidiFileDragAndDropper> safeThis (this);

    // The false argument tells the target that it may not move the file. The callback keeps its
    // own copy of the file and a SafePointer, which turns null when the component is deleted; in
    // that case the file goes straight to the pending list.
    const bool started = juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this, [safeThis, file]
    {
        if (auto* d = safeThis.getComponent())
            d->externalDragFinished (file);
        else
            PendingTemporaryFiles::getInstance()->schedule (file, temporaryFileLifetimeMs);
    });

    // A drag that did not start is ended here, so that externalDrag does not stay set and the file
    // is still deleted.
    if (! started)
        externalDragFinished (file);
}

void MidiFileDragAndDropper::externalDragFinished (const juce::File& file)
{
    externalDrag = false;
    repaint();
    PendingTemporaryFiles::getInstance()->schedule (file, temporaryFileLifetimeMs);
}

void MidiFileDragAndDropper::openFileChooser()
{
    if (! WindowScreen::isAvailableFor ("Open MIDI File"))
        return;

    // Kept in a member because launchAsync returns at once and the chooser has to outlive this
    // call.
    chooser = std::make_unique<juce::FileChooser> ("Open MIDI File", juce::File(), "*.mid");
    juce::Component::SafePointer<MidiFileDragAndDropper> safeThis (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [safeThis] (const juce::FileChooser& fc)
    {
        // A cancelled chooser gives an empty File, for which existsAsFile is false, so nothing is
        // loaded.
        if (auto* d = safeThis.getComponent(); d != nullptr && fc.getResult().existsAsFile())
            d->loadFile (fc.getResult().getFullPathName());
    });
}

bool MidiFileDragAndDropper::loadFile (const juce::String& pathOrReference)
{
    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    // mc is also null when there is no player, so this one test covers both pointers before p is
    // used.
    if (mc == nullptr || ! isMidiFileName (pathOrReference))
        return false;

    const PoolReference ref (mc->getResourcePoolHost(), pathOrReference, FileHandlerBase::MidiFiles);
    const auto r = p->loadMidiFile (ref, true);

    if (r.failed())
        mc->getConsoleHandler().writeToConsole (r.getErrorMessage(), 1);

    return r.wasOk();
}

void MidiFileDragAndDropper::setHover (bool shouldHover)
{
    // Enter and exit callbacks may repeat the current state; only a real change costs a repaint.
    if (hover != shouldHover)
    {
        hover = shouldHover;
        repaint();
    }
}

bool MidiFileDragAndDropper::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && isMidiFileName (files[0]);
}

void MidiFileDragAndDropper::fileDragEnter (const juce::StringArray&, int, int) { setHover (true); }
void MidiFileDragAndDropper::fileDragExit (const juce::StringArray&) { setHover (false); }

void MidiFileDragAndDropper::filesDropped (const juce::StringArray& files, int, int)
{
    // The exit callback may not follow a drop, so the hover frame has to be cleared here.
    setHover (false);

    if (isInterestedInFileDrag (files))
        loadFile (files[0]);
}

bool MidiFileDragAndDropper::isInterestedInDragSource (const SourceDetails& source)
{
    return source.description.isString() && isMidiFileName (source.description.toString());
}

void MidiFileDragAndDropper::itemDragEnter (const SourceDetails&) { setHover (true); }
void MidiFileDragAndDropper::itemDragExit (const SourceDetails&) { setHover (false); }

void MidiFileDragAndDropper::itemDropped (const SourceDetails& source)
{
    setHover (false);
    // The description needs no check of its own, since loadFile refuses a text without the MIDI
    // ending.
    loadFile (source.description.toString());
}

void MidiFileDragAndDropper::sequenceLoaded (QuorMidiSequence::Ptr) { repaint(); }
void MidiFileDragAndDropper::sequencesCleared() { repaint(); }

} // namespace quor
