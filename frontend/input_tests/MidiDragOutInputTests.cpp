// Real mouse input from xdotool on the test's own X display: a press on the MIDI drop target
// drags the player's track out as a temporary file, which mido reads back and which is gone
// two seconds after the drag ended; a click on the looper's play button starts the player; a
// drag-out that is still running when its test ends is ended, so the next window gets its input.

#include "frontend/tests/MidiTestSupport.h"

#include "components/midi/MidiFileDragAndDropper.h"
#include "components/midi/MidiLooper.h"
#include "quor_test/DragSelection.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/StuckDragOut.h"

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

/** Waits until JUCE's drag-out runs its exchange with the drop target under the pointer (the
    drop target itself, which then shows the file hovering): its pointer grab is in place and
    the target has the file, so the release that follows is the drag's drop. JUCE tells the
    target only after a motion, so the pointer moves a pixel at a time within the target. */
bool waitForTheDragToReachItsTarget (MidiFileDragAndDropper& dropper)
{
    const auto centre = dropper.getScreenBounds().getCentre();

    for (int step = 1; step <= 40 && ! dropper.isHovered(); ++step)
        if (! xdotoolWhilePumping ({ "mousemove", juce::String (centre.x + (step % 2 == 0 ? 1 : -1)), juce::String (centre.y) })
            || test::pumpUntil ([&] { return dropper.isHovered(); }, 500))
            break;

    return dropper.isHovered();
}

/** Shows a looper of the player's and clicks its play button: the step that did not happen,
    empty when the player plays. */
juce::String clickTheLoopersPlayButton (midi_test::PlayerProject& p)
{
    MidiLooper looper (p.player);
    looper.setSize (300, 92);

    if (! showAt (looper, 100, 300))
        return "the looper did not show";

    if (! test::movePointerOnto (looper.getPlayButton(), looper.getPlayButton().getScreenBounds().getCentre()))
        return "the pointer did not reach the play button";

    if (! xdotoolWhilePumping ({ "click", "1" }))
        return "the click was not sent";

    if (! test::pumpUntil ([&p] { return p.player->getPlayState() == MidiSequencePlayer::Play; }, 10000))
        return "the click did not start the player";

    looper.removeFromDesktop();
    return {};
}

/** Presses the dropper and waits until the press started its drag-out. */
bool startTheDragOut (MidiFileDragAndDropper& dropper)
{
    return xdotoolWhilePumping ({ "mousedown", "1" }) && test::pumpUntil ([&] { return dropper.isDraggingExternally(); }, 10000);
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
    const test::EndsAStuckDragOut endsAStuckDrag ([&] { return dropper.isDraggingExternally(); });

    ASSERT_TRUE (startTheDragOut (dropper)) << "the press starts the drag";

    const auto file = dropper.getLastDragFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileExtension(), ".mid");
    EXPECT_EQ (midi_test::notesOf (file), midi_test::notesOf (source)) << "mido reads the track that was dragged";

    ASSERT_TRUE (waitForTheDragToReachItsTarget (dropper)) << "JUCE's drag runs its exchange with the target under it";
    ASSERT_TRUE (xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! dropper.isDraggingExternally(); }, 10000)) << "the release ends the drag";
    const auto dropped = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (file.existsAsFile()) << "the receiving application still has time to read it";

    ASSERT_TRUE (test::pumpUntil ([&] { return ! file.existsAsFile(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - dropped, 1900.0);
    dropper.removeFromDesktop();
}

TEST (MidiDragOut, ADragOutStillRunningAtTheEndOfItsTestIsEndedAndTheNextWindowGetsItsClick)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    // A drag whose release never came, and one that no release ends (JUCE's drag did not see
    // it): taking the drag selection away ends that one while the button is still held.
    enum class Stuck { noReleaseCame, noReleaseEndsIt };

    for (auto stuck : { Stuck::noReleaseCame, Stuck::noReleaseEndsIt })
    {
        SCOPED_TRACE (stuck == Stuck::noReleaseCame ? "no release came" : "no release ends it");
        midi_test::PlayerProject p;
        p.write ("make4", "four.mid");
        ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());

        {
            MidiFileDragAndDropper dropper (p.player);
            dropper.setSize (300, 40);
            ASSERT_TRUE (showAt (dropper, 100, 100));
            ASSERT_TRUE (startTheDragOut (dropper));

            if (stuck == Stuck::noReleaseEndsIt)
            {
                ASSERT_TRUE (test::takeTheDragSelectionAway()) << "the drag owns the selection";
                EXPECT_TRUE (test::pumpUntil ([&] { return ! dropper.isDraggingExternally(); }, 10000)) << "losing it ends the drag";
                EXPECT_TRUE (test::isAnyMouseButtonHeld()) << "before the button's release";
            }

            EXPECT_TRUE (test::endStuckDragOut ([&] { return dropper.isDraggingExternally(); }));
            EXPECT_FALSE (dropper.isDraggingExternally());
            EXPECT_FALSE (test::isAnyMouseButtonHeld());
        }

        EXPECT_EQ (clickTheLoopersPlayButton (p), "") << "the next window gets its click";
    }
}

TEST (MidiDragOut, AClickOnTheLoopersPlayButtonStartsThePlayer)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    midi_test::PlayerProject p;
    p.write ("make4", "four.mid");
    ASSERT_TRUE (p.player->loadMidiFile (p.referenceTo ("four.mid"), true).wasOk());
    EXPECT_EQ (clickTheLoopersPlayButton (p), "");
}

} // namespace
} // namespace quor
