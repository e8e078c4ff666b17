// The on-screen keyboard and its panel: key ranges, channels, labels, latch mode, key images
// from the image pool, the panel's layout and MPE zone, and the keyboard look's geometry and
// per-note colours.

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/MidiKeyboardPanel.h"
#include "components/widgets/MPEKeyboard.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "quor_test/MessagePump.h"
#include "core/main_controller/MainController.h"
#include "scripting/tests/ImagePoolTestSupport.h"

#include <gtest/gtest.h>

namespace keyboard_panel_tests
{
using namespace quor;

/** A mouse event at a point of the keyboard from the main mouse source. */
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The point serves as both the current and the mouse-down position and the drag flag is false,
    // so each event reads as a fresh single click, even when a test passes it to mouseDrag.
    return { source, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}

/** The largest difference of any colour channel (or alpha) between two images of one size. */
int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    // Images of different size can't be compared pixel by pixel. 256 is one more than an 8-bit
    // channel can differ, so such a pair fails whatever tolerance the caller allows.
    if (a.getBounds() != b.getBounds())
        return 256;

    int most = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            // Alpha counts like a colour, so a pixel that is only more transparent also shows up.
            // The differences are signed, hence the abs: 10 against 14 gives 4.
            for (int d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                most = juce::jmax (most, std::abs (d));
        }

    return most;
}

// Holds one controller and one keyboard per test. The keyboard starts off the screen; a test that
// sends mouse events calls putOnScreen() first and skips itself when that returns false.
struct KeyboardFixture : public ::testing::Test
{
    KeyboardFixture()
    {
        keyboard.setBounds (0, 0, 868, 72);
        // Scrolls the view so that keys 60 and 62, which the tests click, lie inside the 868
        // pixels.
        keyboard.setLowestVisibleKey (48);
    }

    // Closes the window that putOnScreen() opened while the keyboard and controller still exist.
    // Tests that stayed off the screen have no window, hence the check.
    ~KeyboardFixture() override
    {
        if (keyboard.isOnDesktop())
            keyboard.removeFromDesktop();
    }

    /** JUCE finds the key under a point only in a keyboard on the screen. */
    bool putOnScreen()
    {
        if (! test::hasDisplay())
            return false;

        // The keyboard gets a native window of its own here, with no parent component, so event
        // positions are relative to the keyboard itself.
        keyboard.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        keyboard.setVisible (true);
        return true;
    }

    // Gives a point that hits a white key. Black keys cover only the upper part of their
    // neighbours, so the point lies 90% of the way down: y = 64.8 for a key 72 high. For a black
    // note this would still be a point within its own shorter rectangle.
    juce::Point<float> centreOfKey (int note) const
    {
        const auto r = keyboard.getRectangleForKey (note);
        return { r.getCentreX(), r.getY() + r.getHeight() * 0.9f };
    }

    // Must stay declared before the keyboard, which takes its address on construction. Members are
    // destroyed in reverse order, so the keyboard goes first.
    MainController mc;
    CustomKeyboard keyboard { &mc };
};

TEST_F (KeyboardFixture, RangesAndChannelsAreClampedAndAChannelChangeReleasesHeldKeys)
{
    // Two ranges are checked per case: the one CustomKeyboard stores and reports, and the one its
    // JUCE base class uses to show keys. They may differ, as the cases below show.
    struct RangeCase { int low, high, storedLow, storedHigh, shownLow, shownHigh; };
    // The stored high end may reach 128, while the shown one stops at the last MIDI note: 200 is
    // stored as 128 and shown as 127. Each end is clamped on its own, so 100 and 10 are stored as
    // asked and only the shown range is raised to 100 ... 100.
    const RangeCase ranges[] = {
        { -5, 200, 0, 128, 0, 127 },
        { 12, 127, 12, 127, 12, 127 },
        { 100, 10, 100, 10, 100, 100 }, // a low key above the high key shows one key
        { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, 128, 0, 127 },
    };

    for (const auto& c : ranges)
    {
        SCOPED_TRACE (juce::String (c.low) + " " + juce::String (c.high));
        keyboard.setRange (c.low, c.high);
        EXPECT_EQ (keyboard.getRangeStart(), c.storedLow);
        EXPECT_EQ (keyboard.getRangeEnd(), c.storedHigh);
        // The qualified call picks the JUCE getter; the plain call above finds the one in
        // CustomKeyboard.
        EXPECT_EQ (keyboard.juce::MidiKeyboardComponent::getRangeStart(), c.shownLow);
        EXPECT_EQ (keyboard.juce::MidiKeyboardComponent::getRangeEnd(), c.shownHigh);
    }

    // Leaves a range that contains key 60, which is clicked further down.
    keyboard.setRange (9, 127);

    // Channels run from 1 to 16: 0 and -3 become 1, 20 becomes 16. Only the first entry names
    // std::pair, as the list's element type is deduced from it.
    for (auto [asked, expected] : { std::pair { 0, 1 }, { 20, 16 }, { 5, 5 }, { -3, 1 } })
    {
        keyboard.setMidiChannel (asked);
        EXPECT_EQ (keyboard.getMidiChannel(), expected) << asked;
    }

    // A key held by the mouse on channel 5 is released there before the channel changes.
    if (! putOnScreen())
        GTEST_SKIP() << "needs an X display";

    // The keyboard plays into the controller's shared state, so the tests read the notes there
    // rather than from the keyboard.
    auto& state = mc.getKeyboardState();
    keyboard.setMidiChannel (5);
    // There is no mouseUp on purpose: the key has to be still held when the channel changes.
    keyboard.mouseDown (mouseAt (keyboard, centreOfKey (60)));
    EXPECT_TRUE (state.isNoteOn (5, 60));
    keyboard.setMidiChannel (9);
    // The mask 0xffff covers all 16 channels, so the check fails both for a note left hanging on
    // channel 5 and for one carried over to channel 9.
    EXPECT_FALSE (state.isNoteOnForChannels (0xffff, 60));
    EXPECT_EQ (keyboard.getMidiChannel(), 9);
}

TEST_F (KeyboardFixture, ClicksPlayAndReleaseOrLatchInToggleModeAndACallbackCanSwallowThem)
{
    if (! putOnScreen())
        GTEST_SKIP() << "needs an X display";

    auto& state = mc.getKeyboardState();
    const auto c4 = centreOfKey (60);

    // Without toggle mode a note lasts as long as the press. Channel 1 is what the keyboard uses
    // when no channel was set.
    keyboard.mouseDown (mouseAt (keyboard, c4));
    EXPECT_TRUE (state.isNoteOn (1, 60));
    keyboard.mouseUp (mouseAt (keyboard, c4));
    EXPECT_FALSE (state.isNoteOn (1, 60));

    keyboard.setEnableToggleMode (true);
    EXPECT_TRUE (keyboard.isToggleModeEnabled());
    keyboard.mouseDown (mouseAt (keyboard, c4));
    // In toggle mode the release must leave the note on; only the next press on the same key ends
    // it.
    keyboard.mouseUp (mouseAt (keyboard, c4));
    EXPECT_TRUE (state.isNoteOn (1, 60)) << "a click latches the note";
    keyboard.mouseDrag (mouseAt (keyboard, centreOfKey (62)));
    EXPECT_FALSE (state.isNoteOn (1, 62)) << "dragging plays nothing";
    keyboard.mouseDown (mouseAt (keyboard, c4));
    EXPECT_FALSE (state.isNoteOn (1, 60)) << "a second click releases it";
    // x = 5000 is far to the right of the 868 pixel wide keyboard. Such a click must not latch the
    // last key, 127.
    keyboard.mouseDown (mouseAt (keyboard, { 5000.0f, 30.0f }));
    EXPECT_FALSE (state.isNoteOnForChannels (0xffff, 127));

    // Back to plain mode, where this press would start note 60 if the callback let it through.
    keyboard.setEnableToggleMode (false);
    int calls = 0;
    // Returning true tells the keyboard that the event is handled, so no note starts. The counter
    // shows that one press asks the callback once.
    keyboard.mouseCallback = [&calls] (const juce::MouseEvent&, bool) { ++calls; return true; };
    keyboard.mouseDown (mouseAt (keyboard, c4));
    EXPECT_FALSE (state.isNoteOn (1, 60));
    EXPECT_EQ (calls, 1);
}

TEST (CustomKeyboard, KeysRedrawnIntoTheCacheMatchAFullPaintAfterEveryChange)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs an X display (JUCE finds keys under the mouse on the screen only)";

    // Each drawing style gets its own controller, window and keyboard, so held notes and key
    // colours from one round don't reach the next.
    for (const bool flat : { false, true })
    {
        MainController mc;
        auto& state = mc.getKeyboardState();
        // Declared before the keyboard, so it outlives its child. The parent is also needed for
        // the test itself: a component's cached image is used when its parent paints it.
        juce::Component window;
        window.setSize (600, 72);
        CustomKeyboard keyboard (&mc);
        keyboard.setBounds (window.getLocalBounds());
        keyboard.setLowestVisibleKey (48);
        keyboard.setUseVectorGraphics (true, flat);
        window.addAndMakeVisible (keyboard);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        // Without the cache both snapshots below would come from a full paint, and comparing them
        // would prove nothing.
        ASSERT_TRUE (keyboard.isDrawingCached());

        auto keyCentre = [&] (int note)
        {
            const auto r = keyboard.getRectangleForKey (note);
            // White keys are hit near the bottom, where no black key covers them. A black key is
            // hit 30% down its own rectangle.
            return juce::Point<float> (r.getCentreX(), r.getY() + r.getHeight() * (juce::MidiMessage::isMidiNoteBlack (note) ? 0.3f : 0.9f));
        };

        // Each step changes what a key shows the way the framework repaints it (the key
        // under the mouse, a note from elsewhere with its key repainted as the keyboard's
        // timer does); the window then draws from the cache, which redrew just those keys.
        struct Step { const char* what; std::function<void()> change; };
        // The steps build on each other and must keep their order: note 64 stays on to the end,
        // and the press on 65 is the one dragged to 67 and released there. The key colour has
        // alpha 0x80, so it blends with what lies below it, and drawing it over old pixels would
        // give a different shade than a full paint. The last point, y = 500, lies outside the
        // keyboard.
        const Step steps[] = {
            { "first paint", [] {} },
            { "mouse enters key 60", [&] { keyboard.mouseEnter (mouseAt (keyboard, keyCentre (60))); } },
            { "mouse moves to black key 61", [&] { keyboard.mouseMove (mouseAt (keyboard, keyCentre (61))); } },
            { "note 64 from elsewhere", [&] { state.noteOn (1, 64, 1.0f);
                                              // A key's rectangle has fractional edges. Its
                                              // smallest integer container widens it to whole
                                              // pixels, so the edge pixels are redrawn too.
                                              keyboard.repaint (keyboard.getRectangleForKey (64).getSmallestIntegerContainer()); } },
            { "press on key 65", [&] { keyboard.mouseDown (mouseAt (keyboard, keyCentre (65))); } },
            { "drag to key 67", [&] { keyboard.mouseDrag (mouseAt (keyboard, keyCentre (67))); } },
            { "release", [&] { keyboard.mouseUp (mouseAt (keyboard, keyCentre (67))); } },
            { "a key colour", [&] { state.setColourForSingleKey (62, juce::Colour (0x8000ff00)); keyboard.repaint(); } },
            { "mouse leaves", [&] { keyboard.mouseExit (mouseAt (keyboard, { 300.0f, 500.0f })); } },
        };

        for (const auto& step : steps)
        {
            step.change();
            // Painting the window draws its child from the cached image. A snapshot of the
            // keyboard itself bypasses that image and calls its paint code, which makes it the
            // reference.
            const auto viaCache = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            const auto direct = keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f);
            // JUCE's rasteriser may give a pixel on the edge of a clipped redraw one level
            // off the full paint (a window's partial repaint does the same without a cache).
            EXPECT_LE (maxChannelDifference (viaCache, direct), 2) << step.what << (flat ? " (flat)" : "");
        }

        // The mouse steps must not end a note that did not come from the mouse.
        EXPECT_TRUE (state.isNoteOn (1, 64));
        EXPECT_FALSE (state.isNoteOn (1, 67)) << "the release ended the dragged note";
        EXPECT_FALSE (keyboard.isMouseOverKey (67));
        window.removeFromDesktop();
    }
}

TEST (CustomKeyboard, OctaveLabelsNameMiddleCAsC3)
{
    // The expected names follow note / 12 - 2 for the octave: 60 gives 5 - 2 = 3, and 0 gives -2.
    struct Case { int note; const char* label; };
    for (const auto& c : { Case { 60, "C3" }, Case { 36, "C1" }, Case { 0, "C-2" }, Case { 120, "C8" } })
        EXPECT_EQ (CustomKeyboard::getOctaveLabel (c.note), c.label) << c.note;
}

TEST (CustomKeyboard, TheFirstMissingKeyImageTurnsImageDrawingOff)
{
    MainController mc;
    test::ImagePoolProject project (mc);
    // One plain orange image serves for all keys, up and down, so a single pixel tells whether an
    // image was drawn, whatever state the key is in.
    juce::Image key (juce::Image::ARGB, 10, 40, true);
    key.clear (key.getBounds(), juce::Colours::orange);

    // A full set is 12 up and 12 down images, one pair for each note of the octave. Leaving out
    // down_7 puts the gap in the middle of the set.
    for (int i = 0; i < 12; ++i)
    {
        project.write (key, "keyboard/up_" + juce::String (i) + ".png");

        if (i != 7)
            project.write (key, "keyboard/down_" + juce::String (i) + ".png");
    }

    CustomKeyboard keyboard (&mc);
    keyboard.setUseCustomGraphics (true);
    EXPECT_FALSE (keyboard.isUsingCustomGraphics());
    // The counts show the order of loading: pair by pair, up before down, stopping at the first
    // gap. up_7 is therefore still loaded, while down_7 and everything after it is not.
    EXPECT_EQ (keyboard.getNumUpImages(), 8) << "up images 0 ... 7";
    EXPECT_EQ (keyboard.getNumDownImages(), 7) << "down images 0 ... 6";

    // With every image present, the keys are the images.
    project.write (key, "keyboard/down_7.png");
    // The failed attempt switched image drawing off, so it has to be asked for again, which also
    // looks for the images again.
    keyboard.setUseCustomGraphics (true);
    EXPECT_TRUE (keyboard.isUsingCustomGraphics());
    EXPECT_EQ (keyboard.getNumDownImages(), 12);

    keyboard.setBounds (0, 0, 300, 72);
    const auto shot = test::paintToImage (keyboard);
    // Samples just above the key's lower edge, where neighbouring black keys don't reach.
    const auto r = keyboard.getRectangleForKey (keyboard.getLowestVisibleKey() + 2).toNearestInt();
    EXPECT_EQ (shot.getPixelAt (r.getCentreX(), r.getBottom() - 3), juce::Colours::orange);
}

TEST (CustomKeyboard, AnOversizedKeyImageIsRefusedAndDrawsNothing)
{
    MainController mc;
    test::ImagePoolProject project (mc);

    // A PNG header that claims 16384 x 16384 pixels, with almost no data behind it.
    juce::MemoryOutputStream png;
    juce::Image small (juce::Image::ARGB, 1, 1, true);
    // Starts from a real 1 x 1 PNG, so that the signature and the chunk layout are right and only
    // the size has to be changed.
    juce::PNGImageFormat().writeImageToStream (small, png);
    juce::MemoryBlock bytes (png.getData(), png.getDataSize());
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const juce::uint8 side[] = { 0, 0, 0x40, 0 }; // 16384, big-endian
    // A PNG begins with an 8 byte signature, then the header chunk's 4 byte length and 4 byte
    // type. The width therefore starts at byte 16 and the height at byte 20.
    memcpy (data + 16, side, 4);
    memcpy (data + 20, side, 4);

    // These bytes are not an image that could be handed to project.write, so the file goes
    // straight into the project's image folder, under the name the keyboard asks for first.
    auto file = project.getFolder().getChildFile ("Images/keyboard/up_0.png");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());

    CustomKeyboard keyboard (&mc);
    keyboard.setUseCustomGraphics (true);
    EXPECT_FALSE (keyboard.isUsingCustomGraphics());
    // The very first image is refused, so nothing counts as loaded.
    EXPECT_EQ (keyboard.getNumUpImages(), 0);
}

//==============================================================================
TEST (KeyboardPanel, OptionsReachTheKeyboardAndTheDefaultLayoutCentresIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    MainController mc;
    // Some options are out of range on purpose: channel 20 has to become 16, and the MPE end
    // channel 3 lies below the start channel 5.
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "Keyboard", "LowKey": 24, "HiKey": 96, "KeyWidth": 20,
        "MidiChannel": 20, "ToggleMode": true, "DisplayOctaveNumber": true, "MPEStartChannel": 5, "MPEEndChannel": 3})"));
    tile.setBounds (0, 0, 1000, 72);
    auto* panel = dynamic_cast<MidiKeyboardPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* k = panel->getCustomKeyboard();
    ASSERT_NE (k, nullptr);

    EXPECT_EQ (k->getRangeStart(), 24);
    EXPECT_EQ (k->getRangeEnd(), 96);
    EXPECT_FLOAT_EQ (k->getKeyWidth(), 20.0f);
    EXPECT_EQ (k->getMidiChannel(), 16);
    EXPECT_TRUE (k->isToggleModeEnabled());
    EXPECT_TRUE (k->isShowingOctaveNumbers());
    // Both ends of this range are channels that belong to the zone, unlike the usual juce::Range
    // with an exclusive end. 5 ... 5 thus means channel 5 alone, not an empty zone.
    EXPECT_EQ (panel->getMpeZone(), juce::Range<int> (5, 5)) << "an end below the start gives one channel";
    EXPECT_EQ (panel->getFixedHeight(), 72);

    panel->setBounds (0, 0, 1000, 72);
    // The default layout is 868 x 72 at most and centred: (1000 - 868) / 2 = 66. A narrower panel
    // gives the keyboard its full width from x = 0, and a taller one, 100 here, leaves the height
    // at 72.
    EXPECT_EQ (k->asComponent()->getBounds(), juce::Rectangle<int> (66, 0, 868, 72));
    panel->setBounds (0, 0, 500, 100);
    EXPECT_EQ (k->asComponent()->getBounds(), juce::Rectangle<int> (0, 0, 500, 72));

    // Written back: what differs from the defaults, in the keyboard's own values.
    const auto out = panel->toDynamicObject();
    EXPECT_EQ ((int) out["LowKey"], 24);
    // The clamped channel is written, not the 20 that was read.
    EXPECT_EQ ((int) out["MidiChannel"], 16);
    EXPECT_FALSE (out.getDynamicObject()->hasProperty ("BlackKeyRatio"));

    // Without the default appearance the panel asks for no fixed height, reported as 0, and the
    // keyboard fills it. The pointer k is still used afterwards, so this relies on the restore
    // keeping the same keyboard object.
    panel->fromDynamicObject (juce::JSON::parse (R"({"Type": "Keyboard", "DefaultAppearance": false})"));
    EXPECT_EQ (panel->getFixedHeight(), 0);
    EXPECT_EQ (k->asComponent()->getBounds(), panel->getLocalBounds());
}

TEST (KeyboardPanel, AnMpeKeyboardStandsInWhileMpeIsOnAndTheOptionAsksForIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    MainController mc;
    // The MPE switch belongs to the controller, not to a panel; a panel reacts to it later, on the
    // message thread.
    auto& mpe = mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();

    // Before the first restore an MPE switch swaps nothing.
    {
        // This tile lives in its own block, so its panel is gone before the next one is made.
        FloatingTile bare (&mc, nullptr, juce::JSON::parse (R"({"Type": "Keyboard"})"));
        auto* panel = dynamic_cast<MidiKeyboardPanel*> (bare.getCurrentFloatingPanel());
        ASSERT_NE (panel, nullptr);
        panel->fromDynamicObject (juce::var());
        mpe.setEnabled (true);
        // Waits until the panel has dealt with the switch. Checked at once, the expectation would
        // hold merely because nothing had happened yet.
        ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->isUpdatePending(); }));
        EXPECT_FALSE (panel->getKeyboard()->isMPEKeyboard());
        mpe.setEnabled (false);
        ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->isUpdatePending(); }));
    }

    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "Keyboard", "MPEKeyboard": true, "MPEStartChannel": 3,
        "MPEEndChannel": 9, "KeyWidth": 20, "ColourData": {"bgColour": "ff102030", "itemColour1": "40ff0000",
        "itemColour2": "ff00ff00", "itemColour3": "ff0000ff"}})"));
    tile.setBounds (0, 0, 1000, 120);
    auto* panel = dynamic_cast<MidiKeyboardPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->setBounds (0, 0, 1000, 120);
    EXPECT_FALSE (panel->getKeyboard()->isMPEKeyboard()) << "MPE is off: the custom keyboard stays";
    EXPECT_EQ (panel->getKeyboard()->asComponent()->getBounds(), juce::Rectangle<int> (66, 0, 868, 72));

    // Switching MPE on swaps in an MPE keyboard without a new restore (through the updater).
    mpe.setEnabled (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getKeyboard()->isMPEKeyboard(); }));
    // The keyboard is fetched from the panel anew after every switch, because a swap replaces the
    // object and an older pointer would dangle.
    auto* keys = dynamic_cast<MPEKeyboard*> (panel->getKeyboard());
    ASSERT_NE (keys, nullptr);
    EXPECT_EQ (panel->getCustomKeyboard(), nullptr);
    EXPECT_EQ (keys->getParentComponent(), panel);
    EXPECT_TRUE (keys->isVisible());
    EXPECT_EQ (keys->getBounds(), panel->getLocalBounds()) << "an MPE keyboard fills the panel";
    EXPECT_EQ (keys->getLowChannel(), 3);
    EXPECT_EQ (keys->getHighChannel(), 9);

    struct ColourCase { int id; juce::uint32 argb; };
    // Shows which option feeds which colour: itemColour1 is the pressed key, itemColour2 the note
    // and itemColour3 the drag. The alpha 0x40 must survive the trip through the JSON text.
    for (const auto& c : { ColourCase { MPEKeyboard::bgColour, 0xff102030 }, ColourCase { MPEKeyboard::keyOnColour, 0x40ff0000 },
                           ColourCase { MPEKeyboard::noteColour, 0xff00ff00 }, ColourCase { MPEKeyboard::dragColour, 0xff0000ff } })
        EXPECT_EQ (keys->findColour (c.id).getARGB(), c.argb) << c.id;

    // Its keyboard-base answers, and the panel writes its own options back unchanged.
    EXPECT_EQ (keys->getRangeEnd(), keys->getRangeStart() + 24);
    EXPECT_FLOAT_EQ (keys->getKeyWidth(), 1000.0f / 24.0f);
    EXPECT_DOUBLE_EQ (keys->getBlackNoteLengthProportion(), 0.5);
    const auto out = panel->toDynamicObject();
    EXPECT_TRUE ((bool) out["MPEKeyboard"]);
    EXPECT_EQ ((int) out["MPEStartChannel"], 3);

    // Off again: a custom keyboard with the stored options.
    mpe.setEnabled (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->getKeyboard()->isMPEKeyboard(); }));
    ASSERT_NE (panel->getCustomKeyboard(), nullptr);
    // The width is the 20 from the options, not the 41.7 of the MPE keyboard that was just
    // replaced.
    EXPECT_FLOAT_EQ (panel->getCustomKeyboard()->getKeyWidth(), 20.0f);
    EXPECT_EQ (panel->getKeyboard()->asComponent()->getBounds(), juce::Rectangle<int> (66, 0, 868, 72));

    // A layout that does not ask for it keeps the custom keyboard while MPE is on.
    panel->fromDynamicObject (juce::JSON::parse (R"({"Type": "Keyboard", "MPEKeyboard": false})"));
    mpe.setEnabled (true);
    // As nothing is meant to change, there is no swap to wait for; the end of the pending update
    // is the sign that the panel has decided.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->isUpdatePending(); }));
    EXPECT_FALSE (panel->getKeyboard()->isMPEKeyboard());
    mpe.setEnabled (false);
}

TEST (KeyboardPanel, NumbersFromOutsideGiveASaneKeyboard)
{
    MainController mc;
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "Keyboard"})"));
    auto* panel = dynamic_cast<MidiKeyboardPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);

    // The three texts cover numbers far outside int, where a plain cast from double is undefined
    // in C++, values of the wrong type (strings, an array, an object), and pairs in the wrong
    // order. They are restored one after another into the same panel.
    for (auto json : { R"({"LowKey": 1e300, "HiKey": -1e300, "KeyWidth": 1e300, "MidiChannel": 1e300, "BlackKeyRatio": -7})",
                       R"({"LowKey": -1e300, "HiKey": 1e300, "KeyWidth": "wide", "MidiChannel": [1], "BlackKeyRatio": 1e9})",
                       R"({"LowKey": "x", "HiKey": {}, "KeyWidth": 0, "MPEStartChannel": 1e300, "MPEEndChannel": -1e300})" })
    {
        SCOPED_TRACE (json);
        panel->fromDynamicObject (juce::JSON::parse (json));
        auto* k = panel->getCustomKeyboard();
        // This JUCE check includes both ends, so a low key of 0 or 100 passes.
        EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (k->getRangeStart(), 100));
        EXPECT_TRUE (k->getRangeEnd() >= 10 && k->getRangeEnd() <= 128);
        EXPECT_TRUE (k->getKeyWidth() >= 1.0f && k->getKeyWidth() <= 1000.0f);
        EXPECT_TRUE (k->getMidiChannel() >= 1 && k->getMidiChannel() <= 16);
        EXPECT_TRUE (k->getBlackNoteLengthProportion() >= 0.0 && k->getBlackNoteLengthProportion() <= 1.0);
        EXPECT_LE (panel->getMpeZone().getStart(), panel->getMpeZone().getEnd());

        // Lays out and paints with the restored values, so they also pass through the geometry and
        // drawing code. The image itself is not looked at.
        panel->setBounds (0, 0, 700, 72);
        test::paintToImage (*panel);
    }
}

//==============================================================================
TEST (KeyboardLook, FlatAndDefaultKeyGeometry)
{
    struct Case { int y, h; int expectedTop, expectedHeight; };
    // A normal key loses 2 pixels on each side, 5 at the top and 1 at the bottom: height 20 gives
    // top 5 and height 20 - 6 = 14. Keys too short for that get height 0 instead of a negative
    // one, with the top at 1.
    for (const auto& c : { Case { 0, 20, 5, 14 }, Case { 10, 20, 15, 14 }, Case { 0, 2, 1, 0 }, Case { 0, 0, 1, 0 }, Case { 0, 72, 5, 66 } })
    {
        const auto r = CustomKeyboardLookAndFeelBase::getFlatWhiteKeyArea (3, c.y, 14, c.h);
        EXPECT_EQ (r.getY(), c.expectedTop) << c.h;
        EXPECT_EQ (r.getHeight(), c.expectedHeight) << c.h;
        EXPECT_EQ (r.getX(), 5);
        EXPECT_EQ (r.getWidth(), 10);
    }

    // With false, a twentieth of the height is left free, rounded down: 100 loses 5, and 72 loses
    // 3 (from 3.6), which gives 69. With true the key takes the full height.
    EXPECT_EQ (CustomKeyboardLookAndFeelBase::getDefaultWhiteKeyHeight (100, false), 95);
    EXPECT_EQ (CustomKeyboardLookAndFeelBase::getDefaultWhiteKeyHeight (100, true), 100);
    EXPECT_EQ (CustomKeyboardLookAndFeelBase::getDefaultWhiteKeyHeight (72, false), 69);
}

TEST (KeyboardLook, NoteColoursCoverTheKeyAndTransparentBlackDrawsNoOverlay)
{
    CustomKeyboardState state;
    CustomKeyboardLookAndFeel laf;

    // Draws one key without a keyboard component, passing null for it. The black argument picks
    // the drawing method, not the note number, so note 60 can be drawn as a black key as well. The
    // style is set on the shared look and stays set after the call.
    auto drawKey = [&] (int note, bool black, bool flat)
    {
        laf.useFlatStyle = flat;
        return test::drawToImage (20, 100, [&] (juce::Graphics& g)
        {
            if (black)
                laf.drawBlackNote (&state, nullptr, note, g, 0, 0, 20, 100, false, false, juce::Colours::black);
            else
                laf.drawWhiteNote (&state, nullptr, note, g, 0, 0, 20, 100, false, false, juce::Colours::black, juce::Colours::black);
        });
    };

    // 127 is the last MIDI note and so checks the upper end of the per-note colours.
    for (int note : { 60, 127 })
    {
        SCOPED_TRACE (note);
        // Taken before this note is given any colour, as the reference for the next check.
        const auto plain = drawKey (note, false, false);
        state.setColourForSingleKey (note, juce::Colour (0x00000000));
        EXPECT_EQ (drawKey (note, false, false).getPixelAt (10, 50), plain.getPixelAt (10, 50)) << "colour 0 is no overlay";

        state.setColourForSingleKey (note, juce::Colours::red);
        // Red is opaque, so the pixel must be exactly red, with nothing of the key showing
        // through.
        EXPECT_EQ (drawKey (note, false, false).getPixelAt (10, 50), juce::Colours::red);
        EXPECT_EQ (drawKey (note, true, false).getPixelAt (10, 40), juce::Colours::red);
        state.setColourForSingleKey (note, juce::Colour (0x00000000));
    }

    // The flat style fills with its own colours and draws no background.
    const auto flat = drawKey (61, true, true);
    EXPECT_EQ (flat.getPixelAt (10, 50), laf.blackKeyColour);
    // Depends on the flat style that the drawKey call above left switched on. Alpha 0 means the
    // pixel was not touched.
    const auto background = test::drawToImage (40, 40, [&] (juce::Graphics& g) { laf.drawKeyboardBackground (g, nullptr, 40, 40); });
    EXPECT_EQ (background.getPixelAt (1, 20).getAlpha(), 0);
}

} // namespace keyboard_panel_tests
