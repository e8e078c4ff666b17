// Real mouse input from xdotool on the test's own X display: a press on the MIDI drop target
// drags the player's track out as a temporary file, which mido reads back and which is gone
// two seconds after the drag ended; a click on the looper's play button starts the player.

#include "frontend/tests/MidiTestSupport.h"

#include "components/midi/MidiFileDragAndDropper.h"
#include "components/midi/MidiLooper.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quor
{
namespace
{
using test::xdotool;
using test::xdotoolWhilePumping;

/** Shows the component as a desktop window at a fixed place and moves the pointer onto it. */
bool showAt (juce::Component& c, int x, int y)
{
    c.setTopLeftPosition (x, y);
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setVisible (true);

    // "mousemove --sync" waits for a motion event: a move elsewhere first makes it real.
    return test::pumpUntil ([&c] { return c.isShowing() && c.getPeer() != nullptr; }, 30000)
           && xdotool ({ "mousemove", "0", "0" })
           && xdotool ({ "mousemove", "--sync", juce::String (x + c.getWidth() / 2), juce::String (y + c.getHeight() / 2) });
}

TEST (MidiDragOut, APressDragsTheTrackOutAndTheFileGoesTwoSecondsAfterTheDrop)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    midi_test::PlayerProject p;
    const auto source = p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());

    MidiFileDragAndDropper dropper (p.player);
    dropper.setSize (300, 40);
    ASSERT_TRUE (showAt (dropper, 100, 100));

    ASSERT_TRUE (xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return dropper.isDraggingExternally(); }, 10000)) << "the press starts the drag";

    const auto file = dropper.getLastDragFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileExtension(), ".mid");
    EXPECT_EQ (midi_test::notesOf (file), midi_test::notesOf (source)) << "mido reads the track that was dragged";

    ASSERT_TRUE (xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! dropper.isDraggingExternally(); }, 10000)) << "the release ends the drag";
    const auto dropped = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (file.existsAsFile()) << "the receiving application still has time to read it";

    ASSERT_TRUE (test::pumpUntil ([&] { return ! file.existsAsFile(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - dropped, 1900.0);
    dropper.removeFromDesktop();
}

TEST (MidiDragOut, AClickOnTheLoopersPlayButtonStartsThePlayer)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    midi_test::PlayerProject p;
    p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());

    MidiLooper looper (p.player);
    looper.setSize (300, 92);
    ASSERT_TRUE (showAt (looper, 100, 300));

    const auto centre = looper.getPlayButton().getScreenBounds().getCentre();
    ASSERT_TRUE (test::movePointerOnto (looper.getPlayButton(), centre));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.player->getPlayState() == MidiSequencePlayer::Play; }, 10000));
    looper.removeFromDesktop();
}

} // namespace
} // namespace quor
