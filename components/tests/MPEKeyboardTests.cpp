// The MPE keyboard: the channel each touch takes (and the stolen-channel fault mended), the
// expression a drag sends, the notes it draws from received MIDI, and hostile input.

#include "components/widgets/MPEKeyboard.h"

#include "components/tests/WidgetTestSupport.h"
#include "core/main_controller/CustomKeyboardState.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace mpe_keyboard_tests
{
using namespace quor;

/** An event of the first mouse source (the only one a test can make). */
juce::MouseEvent touch (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, float pressure = 1.0f)
{
    // One time stamp serves as both event time and press time. The event counts as dragged as soon
    // as its position differs from the press position.
    const auto now = juce::Time::getCurrentTime();
    auto* source = juce::Desktop::getInstance().getMouseSource (0);
    return juce::MouseEvent (*source, pos, juce::ModifierKeys::leftButtonModifier, pressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             down, now, 1, pos != down);
}

// At 480 x 100 the 24 keys are 20 pixels wide each, and key 0 is note 36. The expected positions,
// bends and slides in the tests are worked out from this size.
struct MPEKeyboardFixture : public ::testing::Test
{
    MPEKeyboardFixture() { keyboard.setSize (480, 100); }

    /** Every pending message of the keyboard state, oldest first. */
    std::vector<juce::MidiMessage> takeMidi()
    {
        // The buffer is made as large as the queue can get and then cut to the number of messages
        // really taken. Taking empties the queue, so tests also call this just to discard earlier
        // messages.
        std::vector<juce::MidiMessage> out (CustomKeyboardState::maxPendingInput);
        out.resize ((size_t) state.takePendingInput (out.data(), CustomKeyboardState::maxPendingInput));
        return out;
    }

    // Returns the value of the last pitch wheel message, or of the last message of the given
    // controller when bend is false. -1 means that none was sent, so comparing with a real value
    // also proves that a message went out.
    int lastValue (const std::vector<juce::MidiMessage>& midi, bool bend, int controller = 74)
    {
        int value = -1;
        for (auto& m : midi)
            if (bend && m.isPitchWheel())
                value = m.getPitchWheelValue();
            else if (! bend && m.isControllerOfType (controller))
                value = m.getControllerValue();
        return value;
    }

    // For example key 5 gives x = 5.5 * 20 = 110, at half the keyboard's height.
    juce::Point<float> keyCentre (int key) const { return { (key + 0.5f) * 20.0f, 50.0f }; }

    // Received notes reach the keyboard's note list through an asynchronous update, so this has to
    // run before that list is read. Touches change the list at once and need no flush.
    bool flush()
    {
        return test::pumpUntil ([&] { return ! keyboard.isUpdatePending(); }, 5000);
    }

    // The keyboard is built on this state, so the state must be declared first: members are
    // created in this order and destroyed in reverse.
    CustomKeyboardState state;
    MPEKeyboard keyboard { state };
};

TEST_F (MPEKeyboardFixture, TouchesTakeChannelOneThenTheRangeInTurn)
{
    std::vector<int> channels;

    // Each touch is released before the next, yet the channel still moves on. Seventeen touches
    // are one on channel 1, fifteen on 2 to 16, and one more to show that the turn goes back to 2
    // and not to 1.
    for (int i = 0; i < 17; ++i)
    {
        const auto p = keyCentre (i % 24);
        keyboard.mouseDown (touch (keyboard, p, p));
        ASSERT_EQ (keyboard.getNumNotes(), 1);
        channels.push_back (keyboard.getNote (0).channel);
        EXPECT_TRUE (state.isNoteOn (channels.back(), 36 + i % 24)) << i;
        keyboard.mouseUp (touch (keyboard, p, p));
        EXPECT_EQ (keyboard.getNumNotes(), 0);
        EXPECT_FALSE (state.isNoteOn (channels.back(), 36 + i % 24));
    }

    const std::vector<int> expected { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 2 };
    EXPECT_EQ (channels, expected);
}

TEST_F (MPEKeyboardFixture, AHeldTouchKeepsItsChannelAndAFullRangePlaysNothing)
{
    // Received notes hold channels 2 .. 16 (the way 15 held touches would); channel 1 is the
    // first touch's. A further touch must not land on a sounding channel.
    for (int ch = 2; ch <= 16; ++ch)
        keyboard.handleIncomingMidiMessage (juce::MidiMessage::noteOn (ch, 40 + ch, (juce::uint8) 100));
    ASSERT_TRUE (flush());
    ASSERT_EQ (keyboard.getNumNotes(), 15);

    const auto p = keyCentre (0);
    keyboard.mouseDown (touch (keyboard, p, p));
    // A new touch is appended, so with 15 received notes it has index 15.
    ASSERT_EQ (keyboard.getNumNotes(), 16);
    EXPECT_EQ (keyboard.getNote (15).channel, 1);
    keyboard.mouseUp (touch (keyboard, p, p));

    // Channel 1 is silent again by now, but it was only for the first touch. Later touches choose
    // from 2 to 16, and all of those are taken.
    keyboard.mouseDown (touch (keyboard, p, p));
    EXPECT_EQ (keyboard.getNumNotes(), 15) << "all of 2..16 sound: the touch plays nothing";
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_FALSE (state.isNoteOn (ch, 36)) << ch;

    // Channel 9 goes quiet: the next touch takes it, not the next channel in turn.
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::noteOff (9, 49));
    // Note 49 is the 40 + 9 that was started on channel 9. Until this update has run, the keyboard
    // still counts that channel as sounding.
    ASSERT_TRUE (flush());
    ASSERT_EQ (keyboard.getNumNotes(), 14);
    keyboard.mouseDown (touch (keyboard, p, p));
    ASSERT_EQ (keyboard.getNumNotes(), 15);
    EXPECT_EQ (keyboard.getNote (14).channel, 9);
    EXPECT_TRUE (state.isNoteOn (9, 36));
}

TEST_F (MPEKeyboardFixture, DragsSendBendAndControllerSeventyFourOnTheTouchesChannel)
{
    struct Case
    {
        // dx and dy are the drag distance in pixels, with negative dy upwards. bend and slide are
        // the last pitch wheel and controller 74 values expected.
        float dx, dy;
        int bend, slide;
    };

    // One key width right is 4096 / 24 steps; far right stops at the top; half the height up
    // is 64 + 32; far down stops at 0.
    const Case cases[] = { { 20.0f, 0.0f, 8362, 64 }, { 100000.0f, 0.0f, 16383, 64 }, { -100000.0f, 0.0f, 0, 64 },
                           { 0.0f, -50.0f, 8192, 96 }, { 0.0f, 1.0e9f, 8192, 0 }, { -40.0f, -100.0f, 8192 - 341, 127 } };

    for (auto& c : cases)
    {
        // Drops what the previous case left in the queue, which could otherwise belong to another
        // channel.
        takeMidi();
        const auto p = keyCentre (5);
        keyboard.mouseDown (touch (keyboard, p, p));
        const int channel = keyboard.getNote (0).channel;
        // The bend is 8192 + dx / 480 * 4096 with the fraction cut off: 20 pixels add 170.67,
        // giving 8362, and -40 pixels take away 341. The slide is 64 - dy / 100 * 64, so a full
        // height upwards would reach 128 and is held at 127.
        keyboard.mouseDrag (touch (keyboard, p.translated (c.dx, c.dy), p));
        const auto midi = takeMidi();
        EXPECT_EQ (lastValue (midi, true), c.bend) << c.dx << "," << c.dy;
        EXPECT_EQ (lastValue (midi, false), c.slide) << c.dx << "," << c.dy;
        for (auto& m : midi)
            EXPECT_EQ (m.getChannel(), channel);
        EXPECT_FALSE (std::any_of (midi.begin(), midi.end(), [] (auto& m) { return m.isChannelPressure(); }))
            << "a pressure of 1 is not sent";
        keyboard.mouseUp (touch (keyboard, p, p));
    }

    // A pressure strictly between 0 and 1 goes out as channel pressure.
    const auto p = keyCentre (2);
    keyboard.mouseDown (touch (keyboard, p, p, 0.5f));
    // Pressure is scaled by 127 and cut to a whole number: 0.5 gives 63.5 and so 63, and 0.25
    // gives 31.75 and so 31.
    EXPECT_EQ (keyboard.getNote (0).pressureValue, 63);
    // The messages of the press are discarded, so the pressure of 31 found below can only come
    // from the drag.
    takeMidi();
    keyboard.mouseDrag (touch (keyboard, p.translated (3.0f, 0.0f), p, 0.25f));
    const auto midi = takeMidi();
    ASSERT_TRUE (std::any_of (midi.begin(), midi.end(), [] (auto& m) { return m.isChannelPressure() && m.getChannelPressureValue() == 31; }));
}

TEST_F (MPEKeyboardFixture, AReleaseFromASourceWithoutANoteReleasesEverything)
{
    // A note started through the state belongs to no mouse source, which the list marks with
    // finger index -1.
    state.noteOn (3, 40, 0.7f);
    ASSERT_TRUE (flush());
    const auto p = keyCentre (1);
    keyboard.mouseDown (touch (keyboard, p, p));
    ASSERT_EQ (keyboard.getNumNotes(), 2);

    auto* source = juce::Desktop::getInstance().getMouseSource (0);
    std::vector<int> fingers;
    for (int i = 0; i < keyboard.getNumNotes(); ++i)
        fingers.push_back (keyboard.getNote (i).fingerIndex);
    ASSERT_EQ (fingers, (std::vector<int> { -1, source->getIndex() }));

    // The first mouse-up of the touch's source releases the touch only; the second comes
    // from a source that owns no note any more.
    keyboard.mouseUp (touch (keyboard, p, p));
    EXPECT_EQ (keyboard.getNumNotes(), 1);
    EXPECT_EQ (keyboard.getNote (0).fingerIndex, -1);
    EXPECT_TRUE (state.isNoteOn (3, 40));

    // The touch's note is already gone, so this release finds nothing of its own and clears the
    // whole list. The received note on channel 3 is switched off in the state too.
    keyboard.mouseUp (touch (keyboard, p, p));
    EXPECT_EQ (keyboard.getNumNotes(), 0) << "no note of that source: all are released";
    EXPECT_FALSE (state.isNoteOn (3, 40));
}

TEST_F (MPEKeyboardFixture, ReceivedNotesFollowTheirChannelsExpression)
{
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::noteOn (4, 36 + 2, (juce::uint8) 127));
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 36 + 4, (juce::uint8) 127));
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::noteOn (5, 100, (juce::uint8) 127));
    ASSERT_TRUE (flush());
    ASSERT_EQ (keyboard.getNumNotes(), 2) << "channel 1 lies outside the MPE range";

    const auto& inside = keyboard.getNote (0);
    // Note 38 is key 2, whose centre is 2.5 * 20 = 50, at half of the height of 100.
    EXPECT_EQ (inside.startPoint, juce::Point<int> (50, 50));
    EXPECT_EQ (keyboard.getNote (1).noteNumber, 100);
    EXPECT_TRUE (keyboard.getKeyArea (100).isEmpty()) << "kept but outside the 24 keys";

    // This is the drag arithmetic in reverse: 12288 - 8192 = 4096 steps are one width of 480
    // pixels, and a slide of 96 is 32 above the middle, which is half the height, or 50 pixels up.
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::pitchWheel (4, 12288));
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::controllerEvent (4, 74, 96));
    keyboard.handleIncomingMidiMessage (juce::MidiMessage::channelPressureChange (4, 77));
    ASSERT_TRUE (flush());
    EXPECT_EQ (keyboard.getNote (0).dragPoint.x, 50 + 480) << "12288 moves the point one keyboard width";
    EXPECT_EQ (keyboard.getNote (0).dragPoint.y, 50 - 50);
    EXPECT_EQ (keyboard.getNote (0).pressureValue, 77);
    EXPECT_EQ (keyboard.getNote (1).dragPoint, juce::Point<int>()) << "another channel's note stays";

    // Only the shown note is drawn: its key lights up, the key of note 100 would be off-screen.
    keyboard.setColour (MPEKeyboard::bgColour, juce::Colours::black);
    // x = 50 lies on key 2 and x = 150 on key 7, which is note 43. Both are white keys, so the
    // difference in brightness comes from the note and not from the kind of key.
    const auto img = test::paintToImage (keyboard);
    EXPECT_GT (img.getPixelAt (50, 20).getBrightness(), 0.2f) << "the note's key is lit";
    EXPECT_LT (img.getPixelAt (150, 20).getBrightness(), 0.1f) << "an unplayed white key stays dark";

    keyboard.handleIncomingMidiMessage (juce::MidiMessage::noteOff (4, 38));
    ASSERT_TRUE (flush());
    EXPECT_EQ (keyboard.getNumNotes(), 1);
}

TEST_F (MPEKeyboardFixture, NotesFromAnotherThreadAndHostileInputNeverBreakIt)
{
    std::thread audio ([this]
    {
        // The loop spreads its notes over channels 2 to 16 and all 24 keys, and sends far more of
        // them than the list may hold.
        for (int i = 0; i < 2000; ++i)
            keyboard.handleNoteOn (&state, 2 + i % 15, 36 + i % 24, 0.5f);
    });
    // The thread is joined before the flush, so every note has been handed over when the list is
    // read.
    audio.join();
    ASSERT_TRUE (flush());
    EXPECT_LE (keyboard.getNumNotes(), MPEKeyboard::maxNotes);
    EXPECT_GT (keyboard.getNumNotes(), 0);

    // The drag covers 2e9 pixels, a bend of about 1.7e10 steps before it is limited, which no
    // 32-bit integer can hold. This part has no expectations: it passes by getting through.
    const auto far = juce::Point<float> (1.0e9f, -1.0e9f);
    keyboard.mouseDown (touch (keyboard, far, far));
    keyboard.mouseDrag (touch (keyboard, -far, far));
    keyboard.mouseUp (touch (keyboard, -far, far));

    // A width or height of 0 leaves nothing to scale a drag by. At 8000 x 8000 the keyboard is far
    // larger than the 64 x 64 image it is painted into.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (8000, 8000) })
    {
        keyboard.setSize (size.x, size.y);
        const auto p = juce::Point<float> (10.0f, 10.0f);
        keyboard.mouseDown (touch (keyboard, p, p));
        keyboard.mouseDrag (touch (keyboard, p.translated (1.0e7f, 5.0f), p));
        keyboard.mouseUp (touch (keyboard, p, p));
        juce::Image img (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (img);
        keyboard.paint (g);
    }
}

} // namespace mpe_keyboard_tests
