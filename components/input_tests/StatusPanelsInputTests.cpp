// A layout of the keyboard, a peak meter of the master chain, the tooltip panel, the performance
// label, the activity light, the about page and a visibility toggle bar on the test's own X
// display, while a sine from sox at -6 dBFS plays through the engine: the screenshot shows the
// keys, the meter bar and the about text where they belong, and real clicks (xdotool) play
// notes into the engine's blocks, light the LED, show a tooltip and hide a tile.

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/panels/AboutPagePanel.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/panels/MidiKeyboardPanel.h"
#include "components/panels/StatusPanels.h"
#include "components/panels/VisibilityToggleBar.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace status_panels_input
{
using namespace quor;

/** Records the notes of each engine block's MIDI buffer (audio thread, lock-free). */
struct RecordingController : public MainController
{
    void handleHostMidi (const juce::MidiBuffer& midi, int) override
    {
        const int block = blocks.fetch_add (1);

        for (const auto m : midi)
        {
            const auto* d = m.data;

            if (m.numBytes >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0)
                noteOnBlock.store (block * 1000 + d[1]);
            else if (m.numBytes >= 3 && ((d[0] & 0xf0) == 0x80 || (d[0] & 0xf0) == 0x90))
                noteOffBlock.store (block * 1000 + d[1]);
        }
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> noteOnBlock { -1 }, noteOffBlock { -1 };
};

struct Window : public juce::Component,
                public ModalBaseWindow
{
};

template <class T>
T* findPanel (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            return t;

        if (auto* t = findPanel<T> (*child))
            return t;
    }

    return nullptr;
}

struct StatusLayout : public ::testing::Test
{
    void SetUp() override
    {
        if (! test::canSendRealInput() || ! test::isProgramAvailable ({ "sox", "--version" }))
            GTEST_SKIP() << "needs an X display, xdotool and sox (scripts/setup.sh)";

        folder = test::createUniqueTemporaryFolder ("status_panels_sine");
        const auto wav = folder.getChildFile ("sine.wav");
        ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", wav.getFullPathName(), "synth", "1",
                                       "sine", "997", "gain", "-6.0206" }), 0);

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        sine.setSize (2, (int) reader->lengthInSamples);
        reader->read (&sine, 0, sine.getNumSamples(), 0, true, true);

        mc.prepareToPlay (48000.0, 512);
        audio = std::thread ([this] { playSine(); });

        root = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
            {"Type": "VisibilityToggleBar", "LayoutData": {"Size": 26}},
            {"Type": "Keyboard", "LayoutData": {"Size": 72}},
            {"Type": "VerticalTile", "Content": [
                {"Type": "MatrixPeakMeter", "ProcessorId": "Master Chain", "SegmentLedSize": 4, "PaddingSize": 1,
                 "ShowMaxPeak": false, "ColourData": {"itemColour1": "ffffffff", "itemColour2": "ff404040"}},
                {"Type": "AboutPagePanel"}]},
            {"Type": "Note", "Title": "Notes", "LayoutData": {"Size": 60}},
            {"Type": "ActivityLed", "LayoutData": {"Size": 40}},
            {"Type": "PerformanceLabel", "LayoutData": {"Size": 30}},
            {"Type": "TooltipPanel", "LayoutData": {"Size": 30}}]})"));

        window.setBounds (20, 20, 900, 700);
        root->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*root);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (test::pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));
        ASSERT_TRUE (test::xdotool ({ "mousemove", "0", "0" }));
    }

    void TearDown() override
    {
        stopAudio.store (true);

        if (audio.joinable())
            audio.join();

        if (window.isOnDesktop())
            window.removeFromDesktop();

        root = nullptr;
        folder.deleteRecursively();
    }

    /** The host's side: 512-sample blocks of the sine, one about every 10 ms. */
    void playSine()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        int position = 0;

        while (! stopAudio.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, sine.getSample (c, (position + i) % sine.getNumSamples()));

            position = (position + 512) % sine.getNumSamples();
            midi.clear();
            mc.processBlockChunked (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    RecordingController mc;
    Window window;
    std::unique_ptr<FloatingTile> root;
    juce::File folder;
    juce::AudioBuffer<float> sine;
    std::thread audio;
    std::atomic<bool> stopAudio { false };
};

TEST_F (StatusLayout, KeysMeterAndTextShowAndClicksPlayLightHideAndExplain)
{
    auto* keyboardPanel = findPanel<MidiKeyboardPanel> (*root);
    auto* meterPanel = findPanel<MatrixPeakMeter> (*root);
    auto* about = findPanel<AboutPagePanel> (*root);
    auto* led = findPanel<ActivityLedPanel> (*root);
    auto* tooltip = findPanel<TooltipPanel> (*root);
    auto* bar = findPanel<VisibilityToggleBar> (*root);
    auto* note = findPanel<Note> (*root);
    ASSERT_TRUE (keyboardPanel && meterPanel && about && led && tooltip && bar && note);
    auto* keyboard = keyboardPanel->getCustomKeyboard();
    auto* meter = meterPanel->getMeter();
    ASSERT_NE (keyboard, nullptr);
    ASSERT_NE (meter, nullptr);

    // The meter follows the sine: its peak, 0.5 (-6 dB), shows once the engine has played it.
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (meter->getCurrentValue (0) - 0.5f) < 0.02f; }, 20000))
        << "meter value " << meter->getCurrentValue (0);

    // The screenshot: white keys light at their bottom, black keys dark at their top.
    const auto shotArea = window.getScreenBounds();
    juce::Image shot;
    const auto local = [&] (juce::Component& c, juce::Point<int> p) { return window.getLocalPoint (&c, p); };
    const auto keyPixel = [&] (int note, float depth)
    {
        const auto r = keyboard->getRectangleForKey (note);
        return shot.getPixelAt (local (*keyboard, { juce::roundToInt (r.getCentreX()), juce::roundToInt (r.getY() + r.getHeight() * depth) }).x,
                                local (*keyboard, { juce::roundToInt (r.getCentreX()), juce::roundToInt (r.getY() + r.getHeight() * depth) }).y);
    };

    const auto keysDrawn = [&]
    {
        shot = test::grabScreen (shotArea);
        return shot.isValid() && keyPixel (60, 0.9f).getBrightness() > 0.6f;
    };
    ASSERT_TRUE (test::pumpUntil (keysDrawn, 10000));

    for (int n : { 60, 62, 64, 65, 67, 69, 71, 72 })
        EXPECT_GT (keyPixel (n, 0.9f).getBrightness(), 0.6f) << "white key " << n;

    for (int n : { 61, 63, 66, 68, 70 })
        EXPECT_LT (keyPixel (n, 0.4f).getBrightness(), 0.45f) << "black key " << n;

    // The meter's first channel: lit (white) from its start to within one segment of half its
    // length, unlit segments after. A meter wider than high draws its channels as rows.
    const auto meterTop = local (*meter, { 0, 0 });
    const bool vertical = meter->getWidth() < meter->getHeight();
    const int length = (vertical ? meter->getHeight() : meter->getWidth()) - 2;
    // How far the lit segments reach along the strip, and how many separate segments it has.
    const auto litExtent = [&]
    {
        int last = -1;

        for (int i = 0; i < length; ++i)
        {
            const auto p = vertical ? juce::Point<int> (meter->getWidth() / 4, meter->getHeight() - 2 - i)
                                    : juce::Point<int> (1 + i, meter->getHeight() / 4);

            if (shot.getPixelAt (meterTop.x + p.x, meterTop.y + p.y).getBrightness() > 0.9f)
                last = i;
        }

        return last + 1;
    };

    const float expectedExtent = (float) length * 0.5f;
    const float segment = (float) length / (float) juce::roundToInt ((float) length / 5.0f);
    const auto meterDrawn = [&]
    {
        shot = test::grabScreen (shotArea);
        return shot.isValid() && std::abs ((float) litExtent() - expectedExtent) <= segment;
    };
    EXPECT_TRUE (test::pumpUntil (meterDrawn, 10000)) << "lit to " << litExtent() << " of " << length;

    // The about text: bright glyph pixels in the page's top lines.
    int bright = 0;
    const auto aboutTop = local (*about, { 0, 0 });

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < about->getWidth(); ++x)
            bright += shot.getPixelAt (aboutTop.x + x, aboutTop.y + y).getBrightness() > 0.7f ? 1 : 0;

    EXPECT_GT (bright, 50) << "the product name and version lines";

    // A click on key 60: note-on in the keyboard state and in the next block's MIDI; the LED
    // lights by its second poll; the release sends the note-off.
    int lastPoll = -1, pollWhenLit = -1;
    led->onPoll = [&] (int n, bool isOn)
    {
        lastPoll = n;

        if (isOn && pollWhenLit < 0)
            pollWhenLit = n;
    };
    ASSERT_TRUE (test::pumpUntil ([&] { return lastPoll >= 0; }, 5000));
    ASSERT_FALSE (led->isOn()) << "no MIDI has arrived yet";

    const auto r = keyboard->getRectangleForKey (60);
    const auto keyOnScreen = keyboard->localPointToGlobal (juce::Point<int> (juce::roundToInt (r.getCentreX()), juce::roundToInt (r.getBottom() - 8.0f)));
    ASSERT_TRUE (test::xdotoolWhilePumping (test::pointerTo (keyOnScreen)));
    const int blocksBefore = mc.blocks.load();
    const int pollsAtPress = lastPoll;
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getKeyboardState().isNoteOn (1, 60); }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.noteOnBlock.load() >= 0; }, 5000));
    const int pollAtNote = lastPoll;
    EXPECT_EQ (mc.noteOnBlock.load() % 1000, 60);
    EXPECT_GE (mc.noteOnBlock.load() / 1000, blocksBefore) << "a block after the press";

    // The LED's state change is waited for (by its polls, not by a time).
    ASSERT_TRUE (test::pumpUntil ([&] { return pollWhenLit >= 0; }, 10000));
    EXPECT_GT (pollWhenLit, pollsAtPress);
    EXPECT_LE (pollWhenLit, pollAtNote + 2) << "lit by the second poll after the note reached the engine";

    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! mc.getKeyboardState().isNoteOn (1, 60); }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.noteOffBlock.load() % 1000 == 60; }, 5000));
    EXPECT_GT (mc.noteOffBlock.load() / 1000, mc.noteOnBlock.load() / 1000);
    led->onPoll = nullptr;

    // Hovering the toggle bar's icon shows its tooltip in the tooltip panel; a click hides
    // the note's tile.
    ASSERT_EQ (bar->getNumIcons(), 6) << "every sibling but the bar itself";
    VisibilityToggleBar::Icon* noteIcon = nullptr;

    for (int i = 0; i < bar->getNumIcons(); ++i)
        if (bar->getIcon (i)->getTile()->getCurrentFloatingPanel() == note)
            noteIcon = bar->getIcon (i);

    ASSERT_NE (noteIcon, nullptr);
    const auto iconCentre = noteIcon->getScreenBounds().getCentre();
    ASSERT_TRUE (test::xdotoolWhilePumping (test::pointerTo (iconCentre + juce::Point<int> (1, 0))));
    ASSERT_TRUE (test::xdotoolWhilePumping (test::pointerTo (iconCentre)));
    EXPECT_TRUE (test::pumpUntil ([&] { return tooltip->getTooltipBar().getCurrentText() == "Hide Notes"; }, 5000))
        << tooltip->getTooltipBar().getCurrentText();

    ASSERT_TRUE (test::xdotoolWhilePumping ({ "click", "1" }));
    auto* noteTile = noteIcon->getTile();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! noteTile->getLayoutData().isVisible(); }, 5000));
    EXPECT_TRUE (test::pumpUntil ([&] { return ! noteTile->isVisible() || noteTile->getHeight() == 0; }, 5000));
}

} // namespace status_panels_input
