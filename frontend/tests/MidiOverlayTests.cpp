// The MIDI overlays of a real MIDI player under Xvfb: the drop target's texts, colours, drops
// and temporary files, the note and controller viewers against the file's notes, the looper's
// buttons, the overlay panel with its factory, and the pool's MIDI preview picture.

#include "MidiTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "components/midi/MidiFileDragAndDropper.h"
#include "components/midi/MidiLooper.h"
#include "components/midi/MidiOverlayFactory.h"
#include "components/midi/SimpleCCViewer.h"
#include "components/midi/SimpleMidiViewer.h"
#include "components/panels/MidiOverlayPanel.h"
#include "components/panels/PoolTableHelpers.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/MessagePump.h"
#include "scripting/api_objects/InterfaceApiRegistration.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <gtest/gtest.h>

#include <map>

namespace quor
{
namespace
{
using midi_test::PlayerProject;

/** The component shown on the desktop at its size, painted into a picture. */
juce::Image snapshotOf (juce::Component& c)
{
    // A component needs a native window to count as showing, and that window appears only after
    // messages have been handled, hence the pumping before the picture is taken. The scale of 1.0
    // makes picture pixels equal component coordinates, which the pixel checks of the tests rely
    // on. The wait uses EXPECT because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns an image.
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setVisible (true);
    EXPECT_TRUE (test::pumpUntil ([&c] { return c.isShowing() && c.getPeer() != nullptr; }, 10000));
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    // Taking the component off the desktop again lets a test call this repeatedly on the same
    // component, as the polling loops do.
    c.removeFromDesktop();
    return image;
}

/** The columns in which some pixel of the row band is brighter than the threshold. */
juce::Range<int> brightColumns (const juce::Image& image, int y0, int y1, juce::uint8 threshold = 0x80)
{
    int first = -1, last = -1;

    // Columns are scanned from left to right, so the first hit fixes the start and each later hit
    // moves the end. Brightness ignores transparency, so the alpha test is what keeps faint,
    // nearly transparent edge pixels of white text out of the result.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = y0; y < y1; ++y)
            if (image.getPixelAt (x, y).getBrightness() * 255.0f > threshold && image.getPixelAt (x, y).getAlpha() > 0x80)
            {
                if (first < 0)
                    first = x;

                last = x;
            }

    // The end of a juce::Range is exclusive: hits in columns 10 to 19 give the range 10 to 20 with
    // length 10. Without a hit the range is empty, which callers test before using its centre.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

//==============================================================================
TEST (MidiOverlays, TheDropTargetShowsItsTwoTextsInItsColours)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    PlayerProject p;
    MidiFileDragAndDropper dropper (p.player);
    dropper.setSize (400, 40);

    EXPECT_EQ (dropper.getPreferredHeight(), 40);
    EXPECT_EQ (dropper.findColour (bgColourId), juce::Colour (0x11000000));

    // Without a sequence: the short text, centred, white on the background.
    auto empty = snapshotOf (dropper);
    EXPECT_EQ (empty.getPixelAt (1, 1), juce::Colour (0x11000000)) << "the background fills the area";
    // Rows 10 to 29 are the middle half of the 40-pixel height, where a vertically centred line of
    // text lies. Pixel (1, 1) above is far from the text, so it shows the plain background.
    const auto shortText = brightColumns (empty, 10, 30);
    ASSERT_FALSE (shortText.isEmpty()) << "the text is drawn";
    EXPECT_NEAR (shortText.getStart() + shortText.getLength() / 2, 200, 6) << "centred";

    // With a sequence: the longer text.
    p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());
    auto full = snapshotOf (dropper);
    const auto longText = brightColumns (full, 10, 30);
    // The short text has 19 characters and the long one 41, so the long one should be about twice
    // as wide. Asking for more than one and a half times leaves room for differing glyph widths:
    // 100 columns before would need more than 150 now.
    EXPECT_GT (longText.getLength(), shortText.getLength() * 3 / 2);
    EXPECT_EQ (full.getPixelAt (1, 1), juce::Colour (0x11000000)) << "no frame while nothing hovers";

    // A file over it draws the 3-pixel frame in itemColour3Id.
    dropper.setColour (itemColour3Id, juce::Colour (0xffff0000));
    // The drag callbacks are called directly, so no real drag is needed. The hover state lasts
    // until fileDragExit, which is why the snapshot below still shows the frame.
    dropper.fileDragEnter ({ "x.mid" }, 5, 5);
    EXPECT_TRUE (dropper.isHovered());
    auto hovered = snapshotOf (dropper);

    // The points cover the outermost and innermost column of the left edge (x of 0 and 2), the top
    // edge, and the bottom right corner of the 400 x 40 area.
    for (auto pt : { juce::Point<int> (0, 20), juce::Point<int> (2, 20), juce::Point<int> (200, 1), juce::Point<int> (398, 38) })
        EXPECT_EQ (hovered.getPixelAt (pt.x, pt.y), juce::Colour (0xffff0000)) << pt.toString();

    EXPECT_EQ (hovered.getPixelAt (4, 20), juce::Colour (0x11000000)) << "the frame is 3 pixels wide";
    dropper.fileDragExit ({ "x.mid" });
    EXPECT_FALSE (dropper.isHovered());
}

/** The interface processor with the API objects and Test.keep(name, value). */
struct KeepingProcessor : public JavascriptMidiProcessor
{
    explicit KeepingProcessor (MainController* mc) : JavascriptMidiProcessor (mc, "Interface")
    {
        // The processor calls this with the engine that is to receive the API. The lambdas capture
        // this, so the engine's Test object refers back to the processor and must not outlive its
        // members.
        apiObjectRegistration = [this] (JavascriptMidiProcessor& jp, QuorJavascriptEngine& engine)
        {
            registerInterfaceApiObjects (engine, jp, nullptr);
            auto* test = new juce::DynamicObject();
            test->setMethod ("keep", [this] (const juce::var::NativeFunctionArgs& a)
            {
                // The script may call this from another thread than the one on which the test
                // reads the values, so both sides take the lock. A repeated name overwrites its
                // value, which leaves the state of the latest call.
                const juce::ScopedLock sl (lock);
                kept[a.arguments[0].toString()] = a.arguments[1];
                return juce::var();
            });
            engine.registerNativeObject ("Test", juce::var (test));
        };
    }

    // The members lock and kept are destroyed before the base class destructor runs, while
    // Test.keep still points at them. The engine therefore has to be cleaned up here, where both
    // still exist.
    ~KeepingProcessor() override { cleanupEngine(); }

    juce::var get (const juce::String& name)
    {
        const juce::ScopedLock sl (lock);
        // A name that was not kept yet yields a void var, which reads as an empty text, false or
        // 0. The lookup also inserts that entry, so it too needs the lock.
        return kept[name];
    }

    // Guards kept, which is written by Test.keep and read by get.
    juce::CriticalSection lock;
    std::map<juce::String, juce::var> kept;
};

TEST (MidiOverlays, AScriptDrawsTheDropTargetWithItsState)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    PlayerProject p;
    KeepingProcessor script (&p.mc);
    // The script function records the properties it is given on each paint, then fills the target
    // with opaque green. That colour is not used by the built-in drawing, so a green pixel proves
    // that the script did the painting.
    ASSERT_TRUE (script.parseSnippetsFromString (
        "const var laf = Engine.createGlobalScriptLookAndFeel();\n"
        "laf.registerFunction(\"drawMidiDropper\", function(g, obj)\n"
        "{\n"
        "    Test.keep(\"text\", obj.text); Test.keep(\"active\", obj.active); Test.keep(\"hover\", obj.hover);\n"
        "    Test.keep(\"bg\", obj.bgColour); Test.keep(\"item\", obj.itemColour); Test.keep(\"textColour\", obj.textColour);\n"
        "    Test.keep(\"hasItem2\", obj.itemColour2 != undefined); Test.keep(\"area\", obj.area[2]);\n"
        "    g.fillAll(0xFF00FF00);\n"
        "});\n"
        "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\nfunction onControl(n, v) {}\n"))
        << script.getLastParseError();

    // The flag is shared with the callback by value, so it stays alive even if the wait below
    // times out and the test returns before the compilation has reported.
    auto done = std::make_shared<std::atomic<bool>> (false);
    script.compileScript ([done] (const JavascriptProcessor::SnippetResult& r) { EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage(); done->store (true); });
    ASSERT_TRUE (test::pumpUntil ([done] { return done->load(); }, 20000));
    // Both locks are only tried, so the pumping thread never blocks on them. They are released
    // again when the lambda returns: the wait shows that both were free at the same moment, but
    // does not keep them free for the paint that follows.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        ReadWriteSpinLock::ScopedTryReadLock rl (p.mc.getJavascriptThreadPool().getLookAndFeelRenderLock());
        const juce::ScopedTryLock sl (script.getScriptLock());
        return rl.ok() && sl.isLocked();
    }, 20000));

    MidiFileDragAndDropper dropper (p.player);
    dropper.setSize (300, 40);
    juce::Image drawn;
    // A single paint need not reach the script function yet, so the target is painted again until
    // its centre (150, 20) turns green. From then on the values read below have been recorded.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        drawn = snapshotOf (dropper);
        return drawn.getPixelAt (150, 20) == juce::Colour (0xff00ff00);
    }, 20000)) << "the script's function draws the target";

    EXPECT_EQ (script.get ("text").toString(), "Drop MIDI file here");
    EXPECT_FALSE ((bool) script.get ("active"));
    EXPECT_FALSE ((bool) script.get ("hover"));
    // Colours are compared as 64-bit integers because 0xffffffff does not fit into a signed 32-bit
    // int, where it would become -1.
    EXPECT_EQ ((juce::int64) script.get ("bg"), (juce::int64) 0x11000000);
    EXPECT_EQ ((juce::int64) script.get ("item"), (juce::int64) 0xffffffff);
    EXPECT_EQ ((juce::int64) script.get ("textColour"), (juce::int64) 0xffffffff);
    EXPECT_FALSE ((bool) script.get ("hasItem2"));
    // Element 2 of the area is its width, so it matches the 300 pixels set above.
    EXPECT_EQ ((double) script.get ("area"), 300.0);

    p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());
    dropper.itemDragEnter ({ "{PROJECT_FOLDER}four.mid", nullptr, {} });
    // Here the snapshot is taken just for its side effect: painting runs the script function,
    // which records the new state. The text is polled because the target is already green from
    // before and its colour can't show the change.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        snapshotOf (dropper);
        return script.get ("text").toString() == "Drop MIDI file or Drag to external target";
    }, 20000));
    EXPECT_TRUE ((bool) script.get ("active"));
    EXPECT_TRUE ((bool) script.get ("hover"));
}

TEST (MidiOverlays, ADropOfOneMidiFileLoadsItAndTwoFilesAreRefused)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    PlayerProject p;
    const auto a = p.write ("make4", "a.mid");
    const auto b = p.write ("make", "b.mid");
    MidiFileDragAndDropper dropper (p.player);

    EXPECT_TRUE (dropper.isInterestedInFileDrag ({ a.getFullPathName() }));
    EXPECT_FALSE (dropper.isInterestedInFileDrag ({ a.getFullPathName(), b.getFullPathName() }));
    EXPECT_FALSE (dropper.isInterestedInFileDrag ({ "/home/user/notes.txt" }));

    // This call bypasses isInterestedInFileDrag, so the drop handler has to refuse the pair by
    // itself.
    dropper.filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 1, 1);
    EXPECT_EQ (p.player->getNumSequences(), 0) << "two files are refused";

    dropper.filesDropped ({ a.getFullPathName() }, 1, 1);
    ASSERT_EQ (p.player->getNumSequences(), 1);
    // The absolute path of the dropped file has become a reference relative to the project folder,
    // the same form that the internal drag below passes in.
    EXPECT_EQ (p.player->getCurrentSequence()->getReferenceText(), "{PROJECT_FOLDER}a.mid");
    EXPECT_TRUE (dropper.hasSequence());

    // A pool reference dragged inside the interface loads too.
    dropper.itemDropped ({ "{PROJECT_FOLDER}b.mid", nullptr, {} });
    EXPECT_EQ (p.player->getNumSequences(), 2);
    // The attribute counts from one: 2 stands for the second of the two sequences.
    EXPECT_EQ (p.player->getAttribute (MidiSequencePlayer::CurrentSequence), 2.0f) << "a dropped file becomes the current sequence";
}

TEST (MidiOverlays, FinishedDragsDeleteTheirFilesLaterOrAtShutdown)
{
    PlayerProject p;
    p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());

    MidiFileDragAndDropper dropper (p.player);
    const auto file = p.player->getCurrentSequence()->writeToTemporaryFile();
    ASSERT_TRUE (file.existsAsFile());

    // The drag ended: the file is still there for the receiving application...
    const auto ended = juce::Time::getMillisecondCounterHiRes();
    dropper.externalDragFinished (file);
    EXPECT_TRUE (file.existsAsFile());

    // ...and is gone once its 2 seconds have passed.
    ASSERT_TRUE (test::pumpUntil ([&file] { return ! file.existsAsFile(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - ended, 1900.0);

    // A file whose time has not come yet is deleted at shutdown.
    const auto second = p.player->getCurrentSequence()->writeToTemporaryFile();
    dropper.externalDragFinished (second);
    // The result counts the files still pending. The first one is already gone, so just the second
    // is left, and nothing is pumped in between that could let its delay run out.
    EXPECT_EQ (MidiFileDragAndDropper::deletePendingTemporaryFiles(), 1);
    EXPECT_FALSE (second.existsAsFile());
}

TEST (MidiOverlays, TheViewerDrawsTheFilesNotesWhereTheyLie)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    PlayerProject p;
    const auto f = p.write ("make4", "four.mid");
    SimpleMidiViewer viewer (p.player);
    viewer.setSize (400, 80);
    viewer.setColour (bgColourId, juce::Colours::black);
    viewer.setColour (itemColour1Id, juce::Colours::white);
    viewer.setColour (itemColour2Id, juce::Colours::white);
    EXPECT_TRUE (viewer.getNoteRectangles().isEmpty());

    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());
    // The expected notes are read from the written file itself and not from the player, so the
    // comparison does not depend on the sequence code.
    const auto notes = midi_test::notesOf (f);
    ASSERT_EQ (notes.size(), 4u);
    // Nothing is pumped between loading and this check, so the rectangles have to be rebuilt
    // within the load call.
    ASSERT_EQ (viewer.getNoteRectangles().size(), 4) << "rebuilt when the sequence came";

    // One bar (3840 ticks) across 400 pixels; notes 60 ... 67 are 8 rows of 10 pixels.
    for (int i = 0; i < 4; ++i)
    {
        // A pixel is 9.6 ticks wide, so a note of 480 ticks takes 50 pixels. The highest note lies
        // on top: 67 starts at y = 0 and 60 at y = 70.
        const auto [on, off, number] = notes[(size_t) i];
        const juce::Rectangle<float> expected ((float) on / 3840.0f * 400.0f, (float) (67 - number) * 10.0f, (float) (off - on) / 3840.0f * 400.0f, 10.0f);
        EXPECT_EQ (viewer.getNoteRectangles()[i], expected) << i;
    }

    const auto image = snapshotOf (viewer);

    for (int i = 0; i < 4; ++i)
    {
        // The centre is sampled because it stays clear of the rectangle's edges, which may be
        // blended with the background.
        const auto centre = viewer.getNoteRectangles()[i].getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::white) << "note " << i;
    }

    // x = 75 corresponds to tick 720 and y = 75 lies in the bottom row, that of note 60.
    EXPECT_EQ (image.getPixelAt (75, 75), juce::Colours::black) << "between the notes";

    p.player->clearSequences (dispatch::DispatchType::async);
    EXPECT_TRUE (viewer.getNoteRectangles().isEmpty()) << "cleared with the sequences";
}

TEST (MidiOverlays, TheControllerViewerShowsARamp)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    PlayerProject p;

    QuorMidiSequence::Ptr ramp (new QuorMidiSequence());
    QuorMidiSequence::TimeSignature sig;
    sig.numBars = 1;
    ramp->setTimeSignature (sig);
    juce::Array<QuorEvent> events;

    // The 32 events are 120 ticks apart and fill the bar of 3840 ticks, the last one at 3720.
    // Their values rise in steps of 4 from 0 to 124, which stays within the MIDI limit of 127.
    for (int i = 0; i < 32; ++i)
    {
        QuorEvent cc (QuorEvent::Type::Controller, 1, (uint8_t) (i * 4), 1);
        cc.setTimestamp (i * 120);
        events.add (cc);
    }

    QuorMidiSequence::loadFromEventList (ramp, events, 120.0, 48000.0, QuorMidiSequence::TimestampFormat::ticks);

    // The viewer exists before the sequence is added, so the checks below also prove that it
    // follows a change of the player's sequence.
    SimpleCCViewer viewer (p.player);
    viewer.setSize (400, 200);
    viewer.setColour (bgColourId, juce::Colours::black);
    viewer.setColour (itemColour1Id, juce::Colours::white);
    p.player->addSequence (ramp, true);

    EXPECT_EQ (viewer.getPreferredHeight(), 200);
    ASSERT_EQ (viewer.getControllerNumbers(), juce::Array<int> ({ 1 }));
    EXPECT_EQ (viewer.getShownController(), 1);
    EXPECT_EQ (viewer.getTable (1).size(), 32);
    EXPECT_EQ (viewer.getControllerSelector().getText(), "CC 1");

    const auto image = snapshotOf (viewer);
    const auto lane = viewer.getLaneArea();

    // Counts the white pixels of one column inside the lane. Restricting it to the lane keeps the
    // controller selector's pixels out of the count.
    auto filledHeight = [&] (int x)
    {
        int n = 0;

        for (int y = lane.getY(); y < lane.getBottom(); ++y)
            n += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;

        return n;
    };

    // The value at 1/8, 3/8, 5/8 and 7/8 of the bar: 16, 48, 80, 112 of 127 of the lane.
    int previous = -1;

    for (int k : { 1, 3, 5, 7 })
    {
        // With k = 3 the position is tick 1440, where event 12 sets the value 48. The 2 extra
        // pixels move the sample off the step's edge and into the step that starts there.
        const int x = lane.getX() + lane.getWidth() * k / 8 + 2;
        const int h = filledHeight (x);
        EXPECT_NEAR (h, lane.getHeight() * (k * 16) / 127, 2) << "at " << x;
        // The bars must grow strictly, so a flat picture fails here. Starting from -1 lets the
        // first bar have any height.
        EXPECT_GT (h, previous);
        previous = h;
    }
}

TEST (MidiOverlays, TheLoopersButtonsDriveThePlayer)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    PlayerProject p;
    MidiLooper looper (p.player);
    looper.setSize (300, 92);
    EXPECT_FALSE (looper.getPlayButton().isEnabled()) << "nothing to play yet";

    p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());
    EXPECT_TRUE (looper.getPlayButton().isEnabled());

    // triggerClick delivers the click through the message queue, so each state is pumped for
    // before the next button is pressed. Otherwise the clicks could overlap and a state in between
    // would be missed.
    looper.getPlayButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.player->getPlayState() == MidiSequencePlayer::Play; }));
    looper.getRecordButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.player->getPlayState() == MidiSequencePlayer::Record; }));
    looper.getStopButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.player->getPlayState() == MidiSequencePlayer::Stop; }));
    // The looper's own note viewer still holds the file's four notes after recording was started
    // and stopped without any input.
    EXPECT_EQ (looper.getNoteViewer().getNoteRectangles().size(), 4);
}

//==============================================================================
struct OverlayPanelTest : public ::testing::Test
{
    MidiOverlayPanel* makePanel (const juce::String& processorId, int index)
    {
        // The var passed to the tile takes over the reference-counted object. The tile owns the
        // panel, so the returned pointer is valid only until the next makePanel call or the end of
        // the fixture. It is null if the tile shows another kind of panel.
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", "MidiOverlayPanel");
        o->setProperty ("ProcessorId", processorId);
        o->setProperty ("Index", index);
        tile = std::make_unique<FloatingTile> (&p.mc, nullptr, juce::var (o));
        tile->setSize (300, 300);
        return dynamic_cast<MidiOverlayPanel*> (tile->getCurrentFloatingPanel());
    }

    // The tile works with the main controller inside p, so it has to go first.
    ~OverlayPanelTest() override { tile = nullptr; }

    PlayerProject p;
    std::unique_ptr<FloatingTile> tile;
};

juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));

    return items;
}

TEST_F (OverlayPanelTest, ThePanelShowsTheChosenOverlayInItsColours)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    // The second player has to exist before the panel is made, because the panel's processor
    // selector is expected to list it.
    p.addPlayer ("Second");

    EXPECT_EQ (MidiOverlayFactory::getInstance().getOverlayNames(), juce::StringArray ({ "Drag 'n Drop", "Midi Viewer", "Looper", "CC Viewer" }));

    auto* panel = makePanel ("Player", 3);
    ASSERT_NE (panel, nullptr);
    // "Disconnect" comes before the overlays, so the list positions are shifted by one against the
    // factory's: overlay 3, the CC viewer, is the fifth entry here.
    EXPECT_EQ (itemsOf (panel->getIndexSelector()), juce::StringArray ({ "Disconnect", "Drag 'n Drop", "Midi Viewer", "Looper", "CC Viewer" }));
    EXPECT_EQ (itemsOf (panel->getProcessorSelector()), juce::StringArray ({ "Disconnect", "Player", "Second" })) << "both players, in tree order";
    EXPECT_NE (dynamic_cast<SimpleCCViewer*> (panel->getContent()), nullptr);
    EXPECT_EQ (panel->getFixedHeight(), 200);

    panel->connectWithUndo (p.player, 0);
    // Connecting swaps the panel's content, so this pointer is used only up to the next
    // connectWithUndo call.
    auto* dropper = dynamic_cast<MidiFileDragAndDropper*> (panel->getContent());
    ASSERT_NE (dropper, nullptr);
    EXPECT_EQ (panel->getFixedHeight(), 40);
    EXPECT_EQ (dropper->findColour (bgColourId), juce::Colour (0x25000000)) << "the panel's colour, not the overlay's own";
    EXPECT_EQ (dropper->findColour (itemColour1Id), juce::Colour (0xff888888));
    EXPECT_EQ (dropper->findColour (itemColour2Id), juce::Colour (0xff444444));
    EXPECT_EQ (dropper->getFont().getHeight(), panel->getFont().getHeight());

    panel->connectWithUndo (p.player, 1);
    EXPECT_EQ (panel->getFixedHeight(), 80);
    panel->connectWithUndo (p.player, 2);
    EXPECT_EQ (panel->getFixedHeight(), 92);

    // No content: an index outside the list, or a processor that is no MIDI player.
    panel->getIndexSelector().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel->getCurrentIndex(), -1);
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getFixedHeight(), 0);

    test::TestGainFx other (&p.mc, "Other");
    panel->connectWithUndo (&other, 1);
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getFixedHeight(), 0);
    // The panel lives on in the fixture, while the effect above is destroyed at the end of this
    // test. Disconnecting here keeps the panel from holding on to it.
    panel->connectWithUndo (nullptr, -1);
}

//==============================================================================
TEST (MidiOverlays, ThePoolPreviewOfAFourNoteFileShowsFourWhiteRectangles)
{
    PlayerProject p;
    p.write ("make4", "four.mid");
    auto& pool = p.mc.getResourcePools()->getMidiFilePool();
    auto entry = pool.loadFromReference (p.referenceTo ("four.mid"), LoadStrong);
    ASSERT_NE (entry.getData(), nullptr);

    // The caller chooses just the width. The height is 200, which gives each of the 8 note rows 25
    // pixels.
    const auto image = PoolTableHelpers::getPreviewImage (entry.getData(), 400.0f);
    EXPECT_EQ (image.getWidth(), 400);
    EXPECT_EQ (image.getHeight(), 200);
    EXPECT_TRUE (image.hasAlphaChannel());

    // One bar over 400 pixels, notes 60 ... 67 as 8 rows of 25 pixels from the top.
    const auto notes = midi_test::notesOf (p.folder.getChildFile ("four.mid"));
    // Counting over the whole picture catches stray white pixels as well as missing or overlapping
    // notes, which checks at single points would not: the sum has to be exactly 5000.
    int whitePixels = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            whitePixels += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;

    EXPECT_EQ (whitePixels, 4 * 50 * 25) << "four rectangles of 50 x 25 pixels, nothing else";

    for (const auto& [on, off, number] : notes)
    {
        // Multiplying before dividing keeps the integer arithmetic exact: 480 ticks give 480 * 400
        // / 3840 = 50 pixels. The right edge is exclusive, so x + w - 1 is still white and x + w
        // already transparent.
        const int x = on * 400 / 3840, w = (off - on) * 400 / 3840, y = (67 - number) * 25;
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::white) << number;
        EXPECT_EQ (image.getPixelAt (x + w - 1, y + 24), juce::Colours::white) << number;
        EXPECT_EQ (image.getPixelAt (x + w, y).getAlpha(), 0) << number;
    }

    // Without a file there is still a picture of the requested width, so callers need no null
    // check. The cast gives the null pointer the type of a pooled MIDI file.
    EXPECT_EQ (PoolTableHelpers::getPreviewImage (static_cast<const SharedFileReference<juce::MidiFile>*> (nullptr), 256.0f).getWidth(), 256);
}

} // namespace
} // namespace quor
