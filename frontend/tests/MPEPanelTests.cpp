// The MPE panel: what the header says in each state, the rows it lists from the MPE data,
// the title-bar shift, the look's colours and bars, the icons, and the clipboard actions.

#include "frontend/panels/MPEPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/tests/SettingsTestSupport.h"
#include "components/tests/WidgetTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/modulators/MPEModulator.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/HostileXmlDocuments.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace mpe_panel_tests
{
using namespace quor;

// Puts two MPE modulators into the main chain's gain chain but connects neither. A test changes
// the shared MPE data and then waits for the panel to follow.
struct MPEPanelFixture : public ::testing::Test
{
    MPEPanelFixture()
    {
        MPEPanel::registerWithFloatingTiles();
        auto* gain = mc.getMainSynthChain()->getGainChain()->getHandler();
        gain->add (press = new MPEModulator (&mc, "MPEPress", 16, Modulation::GainMode), nullptr);
        gain->add (slide = new MPEModulator (&mc, "MPESlideAmount", 16, Modulation::GainMode), nullptr);
    }

    ~MPEPanelFixture() override
    {
        // The panel is destroyed before its create function is cleared and before the controller
        // and modulators it shows.
        tile = nullptr;
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (MPEPanel::getPanelId(), nullptr);
    }

    // The controller's own data, not a copy, so changes made here reach the panel through its
    // notifications, as changes from elsewhere would.
    MPEData& data() { return mc.getMacroManager().getMidiControlAutomationHandler().getMPEData(); }

    // Replaces the previous tile, so a panel pointer from an earlier call is dead afterwards. With
    // forceTitle 1 the content starts at the top; with 2 a title bar takes its room above.
    MPEPanel* makePanel (int forceTitle = 1)
    {
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type":"MPEPanel"})"));
        tile->getLayoutData().setForceShowTitle (forceTitle);
        tile->setSize (900, 500);
        return dynamic_cast<MPEPanel*> (tile->getCurrentFloatingPanel());
    }

    /** Waits until the panel's notifier has shown the latest state. */
    bool settled (MPEPanel& p, const juce::String& message, int rows)
    {
        // Message and row count must match in the same check, since a change can alter either. A
        // state that does not arrive within 5 seconds gives false.
        return test::pumpUntil ([&] { return p.getHeaderMessage() == message && p.getModel().getNumRows() == rows; }, 5000);
    }

    MainController mc;
    MPEModulator* press = nullptr;
    MPEModulator* slide = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (MPEPanelFixture, TheHeaderSaysWhetherMPEIsOffOrHasNoModulations)
{
    auto* panel = makePanel();
    ASSERT_NE (panel, nullptr);
    // The row count is the connected modulators plus one last row while some modulator is still
    // unconnected: 0 + 1 here, then 1 + 1 with press, then 2 + 0 with both.
    ASSERT_TRUE (settled (*panel, "MPE is disabled", 1)) << "both unconnected: only the last row";
    EXPECT_FALSE (panel->getList().isVisible());
    EXPECT_FALSE (panel->getCurveEditor().isVisible());

    // MPE is switched on in the data, not by a click, so the button's toggle state below shows
    // that the panel follows the data.
    data().setEnabled (true);
    ASSERT_TRUE (settled (*panel, "No Active Modulations", 1));
    EXPECT_TRUE (panel->getEnableButton().getToggleState());
    EXPECT_TRUE (panel->getList().isVisible());

    data().connectModulator (press);
    ASSERT_TRUE (settled (*panel, "", 2)) << "one row and the last row";
    data().connectModulator (slide);
    ASSERT_TRUE (settled (*panel, "", 2)) << "two rows, no last row";

    // The header shows the column titles: the first cell, inset by 1, in fillColour at 0x1a.
    panel->setSize (900, 500);
    const auto img = test::paintToImage (*panel);
    const auto header = panel->getLayout().header;
    EXPECT_EQ (header.getY(), 32 + 30);
    EXPECT_EQ (img.getPixelAt (header.getX() + 3, header.getY() + 3).getAlpha(), 0x1a);
}

TEST_F (MPEPanelFixture, ATitleBarMovesEverythingDownByEighteenPixels)
{
    // Set before any panel exists. The state lives in the controller, so both panels of the loop
    // come up enabled although the first tile is destroyed in between.
    data().setEnabled (true);

    struct Case
    {
        int forceTitle, buttonY, headerY;
    };

    // The second case is the first shifted by the title bar's 18: the button goes from 2 to 20 and
    // the header from 62 to 80.
    for (auto c : { Case { 1, 2, 62 }, Case { 2, 20, 80 } })
    {
        auto* panel = makePanel (c.forceTitle);
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (settled (*panel, "No Active Modulations", 1));
        panel->resized();
        EXPECT_EQ (panel->getEnableButton().getY(), c.buttonY) << c.forceTitle;
        EXPECT_EQ (panel->getLayout().header.getY(), c.headerY) << c.forceTitle;
    }
}

TEST_F (MPEPanelFixture, TheLookDrawsItsBarsAndIconsInItsColours)
{
    MPEPanel::LookAndFeel laf;
    EXPECT_EQ (laf.fillColour.getARGB(), 0x80ffffffu);
    EXPECT_EQ (laf.lineColour.getARGB(), 0x1affffffu);

    struct Case
    {
        double min, max, value;
        float x, width;
    };

    // Width 102: a range across zero runs from the centre (w - 2 = 100), others from x = 2.
    const Case cases[] = { { -1.0, 1.0, 0.5, 52.0f, 25.0f }, { -1.0, 1.0, -1.0, 2.0f, 50.0f }, { 0.0, 1.0, 0.25, 2.0f, 24.5f },
                           { 0.0, 1.0, 1.0, 2.0f, 98.0f } };

    for (auto& c : cases)
    {
        juce::Slider s;
        s.setRange (c.min, c.max);
        s.setValue (c.value, juce::dontSendNotification);
        s.setSize (102, 20);
        // For -1 to 1 the value 0.5 lies at 0.75 of the range, so the bar starts at the centre, 2
        // + 50 = 52, and is 0.25 * 100 = 25 wide; -1 fills the left half from 2. For 0 to 1 the
        // full width is 98, so 0.25 gives 24.5.
        const auto bar = MPEPanel::LookAndFeel::getValueBar (s);
        EXPECT_FLOAT_EQ (bar.getX(), c.x) << c.value;
        EXPECT_FLOAT_EQ (bar.getWidth(), c.width) << c.value;
        EXPECT_FLOAT_EQ (bar.getY(), 2.0f);
    }

    // The 1-pixel outline in lineColour and the bar's fill over a transparent image.
    juce::Slider s;
    s.setRange (0.0, 1.0);
    s.setValue (1.0, juce::dontSendNotification);
    s.setSize (102, 20);
    s.setEnabled (false);
    // The slider positions passed in are all 0, so the fill expected at x = 50 has to come from
    // the slider's own value. At its maximum the bar spans x = 2 to 100, which leaves x = 0 to the
    // outline alone.
    const auto img = test::drawToImage (102, 20, [&] (juce::Graphics& g) { laf.drawLinearSlider (g, 0, 0, 102, 20, 0, 0, 0, juce::Slider::LinearBar, s); });
    EXPECT_EQ (img.getPixelAt (0, 10).getAlpha(), 0x1a) << "the outline";
    EXPECT_NEAR ((int) img.getPixelAt (50, 10).getAlpha(), 0x80, 8) << "the bar";

    MPEPanel::Factory icons;
    EXPECT_EQ (icons.getId(), "MPE Icons");
    for (auto* name : { "delete", "Delete", "bypass", "stroke", "press", "glide", "lift", "slide" })
        EXPECT_FALSE (icons.createPath (name).isEmpty()) << name;
    EXPECT_TRUE (icons.createPath ("nothing").isEmpty());
    EXPECT_TRUE (icons.createPath ("Polyphonic").isEmpty()) << "a mode box shows no icon";
}

/** Each window the paste showed, as "title|message". */
juce::StringArray titlesOf (const test::AnsweredWindows& windows)
{
    juce::StringArray titles;

    for (const auto& w : windows.shown)
        titles.add (w.title + "|" + w.message);

    return titles;
}

TEST_F (MPEPanelFixture, PastingValuesThatAreNoProcessorShowsNoValidData)
{
    // The system clipboard is shared with other programs and tests, so the lock is held for the
    // whole test. Otherwise a foreign copy could land between a copy and its paste.
    test::ClipboardLock clipboard;
    test::AnsweredWindows windows;

    auto* panel = makePanel();
    ASSERT_NE (panel, nullptr);
    // A value set beforehand lets the test see whether a refused paste still wrote something.
    press->setAttribute (MPEModulator::SmoothingTime, 700.0f, dispatch::DispatchType::sync);

    // Three ways to be refused: well-formed XML with another tag, the right tag with no
    // attributes, and text that is not XML.
    for (auto* text : { "<Other ID=\"x\"/>", "<Processor/>", "not xml at all" })
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        panel->pasteValues (*press);
    }

    ASSERT_EQ (windows.shown.size(), 3);
    for (auto& t : titlesOf (windows))
        EXPECT_EQ (t, "No Valid Data|The clipboard contains no valid MPE data.");
    EXPECT_FLOAT_EQ (press->getAttribute (MPEModulator::SmoothingTime), 700.0f) << "nothing changed";

    // A copy of one modulator pastes into the other under the other's id.
    panel->copyValues (*press);
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("UTF-8"));
    panel->pasteValues (*slide);
    // The count stays at the three refusals, so a paste that succeeds shows no window.
    EXPECT_EQ (windows.shown.size(), 3);
    EXPECT_FLOAT_EQ (slide->getAttribute (MPEModulator::SmoothingTime), 700.0f);
    EXPECT_EQ (slide->getId(), "MPESlideAmount");
}

// Pasted values became a tree through JUCE's own conversion, which reserves whatever a binary
// attribute's count claims: "2000000000.A" took 2 GB, "-1.A" threw std::bad_alloc out of the paste.
TEST_F (MPEPanelFixture, PastingHostileValuesShowsNoValidDataWithinBoundedMemory)
{
    test::ClipboardLock clipboard;
    test::AnsweredWindows windows;

    auto* panel = makePanel();
    ASSERT_NE (panel, nullptr);
    press->setAttribute (MPEModulator::SmoothingTime, 700.0f, dispatch::DispatchType::sync);

    // The tag content would be a plausible processor with a SmoothingTime of 20. If one of these
    // documents were accepted, the 700 set above would change.
    for (const auto& c : test::hostileXmlDocuments ("Processor ID=\"x\" SmoothingTime=\"20\""))
    {
        SCOPED_TRACE (c.name);
        // Cleared for each document, so the comparison below sees the windows of this paste alone.
        windows.shown.clear();
        juce::SystemClipboard::copyTextToClipboard (c.text);
        // Kept outside the block because the heap counter ends with its scope. That scope holds
        // just the paste, so building the document and filling the clipboard are not measured.
        long long peak = 0;

        EXPECT_NO_THROW ({
            test::ScopedHeapPeak heap;
            panel->pasteValues (*press);
            peak = heap.getPeakBytes();
        });

        if (test::ScopedHeapPeak::isAvailable())
        {
            EXPECT_LT (peak, 256ll * 1024 * 1024);
        }

        // Joining with line breaks checks the number of windows too: none gives an empty string,
        // and a second one adds a line.
        EXPECT_EQ (titlesOf (windows).joinIntoString ("\n"), "No Valid Data|The clipboard contains no valid MPE data.");
        EXPECT_FLOAT_EQ (press->getAttribute (MPEModulator::SmoothingTime), 700.0f) << "nothing changed";
    }
}

// Every read of the connected list while another thread connects and disconnects one modulator:
// each holds the list's lock (under the thread sanitizer none races with the changes) and reads
// a state the list had (the other modulator stays connected throughout, and first).
TEST_F (MPEPanelFixture, EveryReaderOfTheConnectionsHoldsItsLockWhileAnotherThreadConnects)
{
    data().setEnabled (true);
    // Connected before the other thread starts and never disconnected, so the list alternates
    // between slide alone and slide followed by press.
    data().connectModulator (slide);

    auto holdsSlide = [&] (const juce::Array<juce::WeakReference<Processor>>& list)
    {
        return list.size() >= 1 && list.getFirst().get() == slide;
    };

    struct Reader { const char* name; std::function<bool()> readOnce; };
    // Each check accepts both states of the list. Whether press is connected at the moment of a
    // read is unknown, so the checks rest on slide or on a count that allows for either.
    const Reader readers[] = {
        { "isConnected", [&] { return data().isConnected (slide); } },
        { "getNumConnected", [&] { const auto n = data().getNumConnected(); return n == 1 || n == 2; } },
        { "getConnectedModulator", [&] { return data().getConnectedModulator (0) == slide; } },
        { "getConnectedProcessors", [&] { return holdsSlide (data().getConnectedProcessors()); } },
        { "getUnconnectedModulatorIds", [&] { return ! data().getUnconnectedModulatorIds (false).contains ("MPESlideAmount"); } },
        { "saveToValueTree", [&] { return data().saveToValueTree().getNumChildren() >= 1; } },
    };

    std::atomic<bool> stop { false };
    std::atomic<int> cycles { 0 };
    std::thread other ([&]
    {
        while (! stop.load())
        {
            data().disconnectModulator (press);
            // Press has to come back behind slide when connected with -1, since the readers expect
            // slide at index 0.
            data().connectModulator (press, -1);
            cycles.fetch_add (1);
        }
    });

    for (const auto& r : readers)
    {
        const int before = cycles.load();
        int wrong = 0;

        // Runs until both conditions are met: at least 500 reads and at least 20 finished cycles
        // of the other thread. If 500 reads pass during 3 cycles, reading goes on, so a fast
        // reader still overlaps with changes.
        for (int i = 0; i < 500 || cycles.load() - before < 20; ++i)
            if (! r.readOnce())
                ++wrong;

        EXPECT_EQ (wrong, 0) << r.name;
    }

    // The other thread finishes its current pass, which ends with press connected. It uses locals
    // of this test by reference, so it must be joined before they go.
    stop = true;
    other.join();
}

TEST_F (MPEPanelFixture, AModulatorRemovedWhileShownTakesOnlyItsRow)
{
    data().setEnabled (true);
    data().connectModulator (press);
    data().connectModulator (slide);
    auto* panel = makePanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (settled (*panel, "", 2));
    panel->setCurrentModulator (slide);
    ASSERT_NE (panel->getPlotter(), nullptr);

    // A connecting thread while the panel refreshes: the list copy is taken under its lock.
    std::atomic<bool> stop { false };
    // This thread touches press alone; slide, the panel's current modulator, stays connected
    // during the refreshes.
    std::thread other ([&]
    {
        while (! stop.load())
        {
            data().disconnectModulator (press);
            data().connectModulator (press, -1);
        }
    });
    for (int i = 0; i < 200; ++i)
        panel->refreshList();
    stop = true;
    other.join();

    // Removing slide from the chain destroys it, so the fixture's plain pointer is cleared at
    // once. The panel must let go by itself.
    mc.getMainSynthChain()->getGainChain()->getHandler()->remove (slide);
    slide = nullptr;
    EXPECT_EQ (panel->getCurrentModulator(), nullptr) << "held weakly";
    // The condition refreshes the list itself instead of waiting for a notification. Press was
    // left connected by the thread, so one row remains.
    ASSERT_TRUE (test::pumpUntil ([&] { panel->refreshList(); return panel->getModel().connected.size() == 1; }, 5000));
    // An empty and a very large size are painted to exercise the layout with the shortened list;
    // the pictures themselves are not compared.
    panel->setSize (0, 0);
    test::paintToImage (*panel);
    panel->setSize (8000, 8000);
    test::paintToImage (*panel);
}

TEST_F (MPEPanelFixture, ARowMeterShowsItsModulatorsDisplayValue)
{
    data().setEnabled (true);
    data().connectModulator (press);
    auto* panel = makePanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (settled (*panel, "", 2)) << "its row and the row that adds the other";

    juce::Slider* meter = nullptr;
    // A std::function, because a lambda held in auto could not call itself by name. It walks the
    // whole component tree, as the meter sits inside a row and not directly in the panel.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* s = dynamic_cast<juce::Slider*> (child); s != nullptr && s->getName() == "Meter")
                meter = s;

            find (*child);
        }
    };
    find (*panel);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getValue(), 0.0);

    // A voice of the modulator rendered with a pressure of 0.5: the meter follows on its timer.
    press->prepareToPlay (44100.0, 64);
    // With no smoothing time the pressure can show in full within the single block rendered below.
    press->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);
    press->handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 2));
    press->startVoice (0);
    // Sent on channel 2, matching the 2 given with the note, because MPE ties a pressure to its
    // note by channel. The value 64 of 127 is about 0.504.
    press->handleQuorEvent (QuorEvent (juce::MidiMessage::channelPressureChange (2, 64)));
    std::vector<float> values (64, 1.0f), scratch (64);
    // The scratch memory is handed over before rendering and must outlive the render call. It
    // holds 64 samples, the block size given to prepareToPlay.
    press->referToScratch (scratch.data(), 64);
    press->render (0, values.data(), scratch.data(), 0, 64);
    const float shown = press->getDisplayValue();
    // Makes sure the display value is well away from the meter's starting 0, so the wait below
    // cannot succeed within its 0.01 tolerance before the meter has moved.
    ASSERT_GT (shown, 0.4f);
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (meter->getValue() - shown) <= 0.01; }, 5000)) << meter->getValue();
}

} // namespace mpe_panel_tests
