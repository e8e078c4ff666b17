// The settings window and its panels, and the MIDI source and channel panels: rows and
// heights, zoom texts, what each box writes into the settings object, the panels' keys,
// toggles that reach the channel filter and the device manager, and the device set-up that
// the combined window's close button saves.
#include "PresetBrowserTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/settings/CustomSettingsWindowPanel.h"
#include "components/settings/MidiPanels.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "core/settings/GlobalSettingManager.h"
#include "tools/helpers/QuorDeviceSimulator.h"
#include "tools/platform/ApplicationDataFolder.h"

#include "quor_test/CapturedLog.h"
#include "quor_test/ReadOnlyPlace.h"

#include <optional>

namespace quor
{
namespace settings_panel_tests
{
/** A stand-alone host's controller: its settings object with a device manager (no device opened). */
struct HostController : public MainController,
                        public AudioProcessorDriver
{
    // Passing false leaves the controller without device objects, which is how the tests below
    // play a plug-in; passing true gives it the device manager of a stand-alone host.
    explicit HostController (bool withDevices)
    {
        if (withDevices)
            createDeviceObjects();
    }

    /** A set-up chosen on the device manager (no device: none is opened), which a save writes. */
    void chooseSetUp()
    {
        // The second argument marks the set-up as chosen by the user. Without it a JUCE device
        // manager has no state to hand out, createStateXml gives null and there would be nothing
        // to save.
        getDeviceManager()->setAudioDeviceSetup ({}, true);
        // A fatal assertion in a helper only returns from the helper, so the calling test goes on
        // after a failure here.
        ASSERT_NE (getDeviceManager()->createStateXml(), nullptr);
    }
};

/** The editor a dialog shows in. */
struct EditorWindow : public juce::Component,
                      public ModalBaseWindow
{
};

// Base of the tests below. Its members outlive the locals of a test body, so a controller that
// saves its settings while it is destroyed still finds the temporary application data and the
// answered dialogs in place.
struct SettingsPanels : public ::testing::Test
{
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so no test has to check for a
        // display itself.
        if (! test::hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    juce::var parse (const juce::String& text)
    {
        juce::var v;
        // A typing error in a test's JSON is reported here, but does not stop the test.
        EXPECT_TRUE (juce::JSON::parse (text, v).wasOk());
        return v;
    }

    static juce::StringArray items (juce::ComboBox& c)
    {
        juce::StringArray s;

        for (int i = 0; i < c.getNumItems(); ++i)
            s.add (c.getItemText (i));

        return s;
    }

    static juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<const char*> names)
    {
        juce::Array<juce::MidiDeviceInfo> d;

        // The identifier differs from the name ("Keys" has "id-Keys"), so code that mixes up the
        // two finds no match by accident.
        for (auto n : names)
            d.add ({ n, juce::String ("id-") + n });

        return d;
    }

    test::TemporaryAppData appData;
    test::AnsweredDialogs dialogs;
};
} // namespace settings_panel_tests

using namespace settings_panel_tests;

// Each shown row takes 40 pixels, and the sample folder takes 40 more for the text row that shows
// its path. All thirteen rows therefore need 13 x 40 + 40 = 560, and hidden rows take no space.
TEST_F (SettingsPanels, HeightsCountTheShownRows)
{
    HostController host (true);
    CustomSettingsWindow w (&host, true);

    // Every row but OpenGL at first; with it all rows: 13 x 40 + 40.
    EXPECT_EQ (w.getHeightForShownRows(), 12 * 40 + 40);
    // One more row: 520 + 40 = 560.
    w.setProperty (CustomSettingsWindow::UseOpenGL, true);
    EXPECT_EQ (w.getHeightForShownRows(), 560);
    // Hiding this row takes away its text row as well, so the height falls by 80 rather than 40,
    // from 560 to 480.
    w.setProperty (CustomSettingsWindow::SampleLocation, false);
    EXPECT_EQ (w.getHeightForShownRows(), 480);

    // A plug-in has no device manager: the five device rows never show.
    HostController plugin (false);
    CustomSettingsWindow p (&plugin, true);
    p.setProperty (CustomSettingsWindow::UseOpenGL, true);
    // Thirteen rows less the five device rows leave eight: 8 x 40 + 40 = 360. The sample folder is
    // among them, hence the extra 40.
    EXPECT_EQ (p.getHeightForShownRows(), 8 * 40 + 40);
    p.setSize (320, 600);
    EXPECT_FALSE (p.getComboBoxForProperty (CustomSettingsWindow::Driver)->isVisible());
    // With the device rows gone the tempo box moves up to the first place, at the 10 pixels where
    // the driver box sits in a stand-alone host.
    EXPECT_EQ (p.getComboBoxForProperty (CustomSettingsWindow::GlobalBPM)->getY(), 10);
    p.comboBoxChanged (p.getComboBoxForProperty (CustomSettingsWindow::Device)); // nothing to reach: no crash

    // Layout: boxes at w/2 - 20, the debug button below the sample folder's text row.
    w.setSize (320, 600);
    // At a width of 320 the box starts at 320 / 2 - 20 = 140 and is 160 wide, which leaves 20
    // pixels free on the right.
    EXPECT_EQ (w.getComboBoxForProperty (CustomSettingsWindow::Driver)->getBounds(), juce::Rectangle<int> (140, 10, 160, 30));
    // The row was hidden for the height check above. Once it is back, the debug button lies two
    // row heights below the relocate button: one for the button's own row and one for the text.
    w.setProperty (CustomSettingsWindow::SampleLocation, true);
    auto* relocate = w.getButtonForProperty (CustomSettingsWindow::SampleLocation);
    EXPECT_EQ (w.getButtonForProperty (CustomSettingsWindow::DebugMode)->getY(), relocate->getY() + 80);

    // Other device types start without zoom, streaming and sample folder.
    QuorDeviceSimulator::setDeviceType (QuorDeviceSimulator::iPad);
    // The simulated device type is shared by the whole program, so it is reset right after the
    // window is made. The checks below thus read what the constructor stored, not the type in
    // force at that moment.
    CustomSettingsWindow mobile (&plugin, true);
    QuorDeviceSimulator::resetDeviceType();
    EXPECT_FALSE (mobile.getProperty (CustomSettingsWindow::ScaleFactor));
    EXPECT_FALSE (mobile.getProperty (CustomSettingsWindow::StreamingMode));
    EXPECT_FALSE (mobile.getProperty (CustomSettingsWindow::SampleLocation));
}

TEST_F (SettingsPanels, BoxesWriteTheSettingsObject)
{
    HostController host (false);
    // Both values are set before the window is made, so its boxes have to start from them: 1.25 is
    // the fourth zoom entry, index 3, and a multiplier of 4 shows as 256 / 4 = 64 voices.
    host.globalScaleFactor = 1.25;
    host.voiceAmountMultiplier = 4;
    CustomSettingsWindow w (&host, true);

    auto& zoom = *w.getComboBoxForProperty (CustomSettingsWindow::ScaleFactor);
    EXPECT_EQ (items (zoom).joinIntoString ("|"), "50%|75%|100%|125%|150%|200%");
    EXPECT_EQ (zoom.getSelectedItemIndex(), 3);

    auto& voices = *w.getComboBoxForProperty (CustomSettingsWindow::VoiceAmountMultiplier);
    EXPECT_EQ (items (voices).joinIntoString ("|"), "256 voices|128 voices|64 voices|32 voices");
    EXPECT_EQ (voices.getText(), "64 voices");
    // Index 1 is "128 voices", which is stored as the divisor of 256: 256 / 128 = 2. The
    // synchronous notification makes the window write the value before the next line reads it.
    voices.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (host.voiceAmountMultiplier, 2);

    zoom.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (host.globalScaleFactor, 2.0);

    auto& bpm = *w.getComboBoxForProperty (CustomSettingsWindow::GlobalBPM);
    // In this box the item id is the tempo itself, so id 120 writes 120.0.
    bpm.setSelectedId (120, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (host.globalBPM.load(), 120.0);
    // Id 1 is the exception to that rule: it writes -1.0 and not a tempo of 1.
    bpm.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (host.globalBPM.load(), -1.0);

    auto& disk = *w.getComboBoxForProperty (CustomSettingsWindow::StreamingMode);
    disk.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (host.diskMode, 1);

    // "No" turns OpenGL off and says so every time.
    host.useOpenGL = true;
    // The setting was changed behind the window's back, so the boxes are filled again. A combo box
    // notifies only when its selection changes, and choosing "No" in a box that already showed it
    // would do nothing.
    w.rebuildMenus();
    auto& gl = *w.getComboBoxForProperty (CustomSettingsWindow::UseOpenGL);
    gl.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_FALSE (host.useOpenGL);
    // Switching back on is reported too, so the three changes off, on, off leave three windows
    // with the same title.
    gl.setSelectedItemIndex (0, juce::sendNotificationSync);
    gl.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (dialogs.titles().joinIntoString ("|"), "Open GL Setting changed|Open GL Setting changed|Open GL Setting changed");

    // Debug logging toggles.
    w.buttonClicked (w.getButtonForProperty (CustomSettingsWindow::DebugMode));
    EXPECT_TRUE (host.getDebugLogger().isLogging());
    w.buttonClicked (w.getButtonForProperty (CustomSettingsWindow::DebugMode));
    EXPECT_FALSE (host.getDebugLogger().isLogging());

    // A chosen folder becomes the sample location.
    const auto folder = appData.getFolder().getChildFile ("Samples");
    folder.createDirectory();
    // The answer has to be in place before the click, because the click asks for the folder and
    // uses the reply at once.
    dialogs.chosenFile = folder;
    w.buttonClicked (w.getButtonForProperty (CustomSettingsWindow::SampleLocation));
    EXPECT_EQ (dialogs.requests.joinIntoString ("|"), "Select new Sample folder");
    EXPECT_EQ (host.getFrontendHandler().getSampleLocation(), folder);
    // The relocation is confirmed in a window of its own, after the request for the folder.
    EXPECT_EQ (dialogs.last()->title, "Sample Folder relocated");
}

TEST_F (SettingsPanels, ZoomTextsTruncateAndAListFromThePanelReplacesThem)
{
    // The text is the factor times 100 without its decimals: 0.333 gives 33.3 and shows as "33%".
    EXPECT_EQ (CustomSettingsWindow::getScaleFactorText (1.1), "110%");
    EXPECT_EQ (CustomSettingsWindow::getScaleFactorText (0.333), "33%");
    EXPECT_EQ (CustomSettingsWindow::getScaleFactorText (1.5), "150%");

    HostController host (false);
    // The tile makes the panel named by "Type" and hands it the rest of the object, so the zoom
    // list reaches the window by the same way as in a saved layout.
    FloatingTile tile (&host, nullptr, parse (R"({"Type": "CustomSettings", "ScaleFactorList": [1.0, 2.0]})"));
    auto* panel = dynamic_cast<CustomSettingsWindowPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (items (*panel->getWindow().getComboBoxForProperty (CustomSettingsWindow::ScaleFactor)).joinIntoString ("|"), "100%|200%");

    // A value that is no array keeps the list.
    panel->fromDynamicObject (parse (R"({"Type": "CustomSettings", "ScaleFactorList": "big"})"));
    EXPECT_EQ (panel->getWindow().getScaleFactorList().size(), 2);
}

// A panel differs from a window made directly: keys that are missing from its object count as
// shown, so OpenGL, which the bare window hides at first, is visible here and the height is the
// full 560.
TEST_F (SettingsPanels, APanelFromItsTypeAloneShowsEveryRowAndExportsTheFourteenKeys)
{
    HostController host (true);
    FloatingTile tile (&host, nullptr, parse (R"({"Type": "CustomSettings"})"));
    tile.setSize (400, 700);
    auto* panel = dynamic_cast<CustomSettingsWindowPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (tile.showTitle());

    auto& w = panel->getWindow();
    EXPECT_TRUE (w.getProperty (CustomSettingsWindow::UseOpenGL));
    EXPECT_EQ (w.getHeight(), 560);
    // The window leaves room for the scroll bar and a margin of 5 pixels, even though its 560
    // pixels are less than the tile's height of 700.
    EXPECT_EQ (w.getWidth(), 400 - panel->getViewport().getScrollBarThickness() - 5);
    EXPECT_EQ (w.getScaleFactorList().size(), 6);

    const auto exported = panel->toDynamicObject();
    juce::StringArray keys;

    for (const auto& p : exported.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    const auto expected = juce::StringArray { "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM",
                                              "StreamingMode", "ScaleFactor", "VoiceAmountMultiplier", "ClearMidiCC",
                                              "SampleLocation", "DebugMode", "UseOpenGL", "ScaleFactorList" };
    // Only the last fourteen keys are compared, in order. Whatever the panel exports ahead of them
    // does not matter to this test.
    const auto tail = juce::StringArray (keys.strings.begin() + (keys.size() - 14), 14);
    EXPECT_EQ (tail.joinIntoString ("|"), expected.joinIntoString ("|"));
    EXPECT_EQ (juce::JSON::toString (exported["ScaleFactorList"], true), "[0.5, 0.75, 1.0, 1.25, 1.5, 2.0]");

    // "SampleLocation" off: 80 pixels less, and exported as false.
    panel->fromDynamicObject (parse (R"({"Type": "CustomSettings", "SampleLocation": false})"));
    EXPECT_EQ (w.getHeight(), 480);
    EXPECT_FALSE ((bool) panel->toDynamicObject()["SampleLocation"]);
}

TEST_F (SettingsPanels, AllChannelsChangesOnlyItsFlagAndAPanelShowsARestoredFilter)
{
    MainController mc;
    auto& channels = mc.getMainSynthChain()->getActiveChannelData();
    // The filter is filled before the panel exists, so the toggles can only get their states by
    // reading it. Channel numbers count from 1 here, while the array of flags checked below counts
    // from 0.
    channels.enableAllChannels = false;
    channels.setChannelEnabled (3, true);
    channels.setChannelEnabled (10, true);

    // As a host-state restore leaves it: the panel made afterwards shows it.
    FloatingTile tile (&mc, nullptr, parse (R"({"Type": "MidiChannelList"})"));
    tile.setSize (200, 500);
    auto* panel = dynamic_cast<MidiChannelPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto& list = panel->getList();
    // Button 0 is "All Channels" and buttons 1 to 16 are the channels, so a button's index equals
    // its channel number.
    ASSERT_EQ (list.getNumButtons(), 17);
    EXPECT_EQ (list.getButton (0)->getButtonText(), "All Channels");
    EXPECT_EQ (list.getButton (16)->getButtonText(), "Channel 16");
    EXPECT_FALSE (list.getButton (0)->getToggleState());
    EXPECT_TRUE (list.getButton (3)->getToggleState());
    EXPECT_TRUE (list.getButton (10)->getToggleState());
    EXPECT_FALSE (list.getButton (4)->getToggleState());

    // Turning on all channels must not overwrite the single choices: channels 3 and 10 stay the
    // only ones set, in the filter and on the buttons, and are there again when the flag is turned
    // off.
    list.getButton (0)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (channels.enableAllChannels.load());

    for (int c = 1; c <= 16; ++c)
    {
        EXPECT_EQ (channels.channels[(size_t) c - 1].load(), c == 3 || c == 10) << c;
        EXPECT_EQ (list.getButton (c)->getToggleState(), c == 3 || c == 10) << c;
    }

    // A single channel can still be switched while "All Channels" is on. Button 5 is channel 5,
    // stored at index 4.
    list.getButton (5)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (channels.channels[4].load());

    // The channel panel asks for a title bar; when the tile shows one the viewport sits below it.
    EXPECT_TRUE (panel->wantsTitleBar());
    // With a title bar the top is 5 + 18 = 23, without one it is the plain margin of 5.
    EXPECT_EQ (panel->getViewport().getY(), tile.showTitle() ? 5 + 18 : 5);
}

TEST_F (SettingsPanels, MidiSourcesListTheSystemsInputsAndSwitchThemByIdentifier)
{
    // The function that lists the inputs is shared by every panel, so the one in use is kept and
    // put back once the tile below is gone.
    auto previous = MidiSourcePanel::midiInputSource();
    auto current = devices ({ "Keys", "Pads" });
    // The list is read through a reference at each call, so assigning a new one to the variable
    // later acts like plugging in a device.
    MidiSourcePanel::midiInputSource() = [&] { return current; };

    HostController plugin (false);
    {
        FloatingTile tile (&plugin, nullptr, parse (R"({"Type": "MidiSources"})"));
        tile.setSize (200, 300);
        auto* panel = dynamic_cast<MidiSourcePanel*> (tile.getCurrentFloatingPanel());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getList().getNames().joinIntoString ("|"), "Keys|Pads");
        EXPECT_FALSE (tile.showTitle());

        // No device manager in a plug-in: a toggle changes nothing and nothing breaks.
        panel->toggleButtonWasClicked (1, true);
        // Row 7 lies past the two names, so the index has to be tolerated as well as the missing
        // device manager.
        panel->toggleButtonWasClicked (7, true);

        // A new device shows at the next check.
        current = devices ({ "Keys", "Pads", "Drums" });
        // The check is called by hand, so the test does not wait for a timer. The list has to grow
        // in place from two toggles to three.
        panel->periodicCheckCallback (panel->getList());
        EXPECT_EQ (panel->getList().getNumButtons(), 3);
    }

    MidiSourcePanel::midiInputSource() = previous;
}

TEST_F (SettingsPanels, TheCombinedWindowAddsAToggleForANewMidiInput)
{
    // The combined window has an input function of its own, apart from the source panel's, and it
    // is replaced and put back in the same way.
    auto previous = CombinedSettingsWindow::midiInputSource();
    auto current = devices ({ "Keys" });
    CombinedSettingsWindow::midiInputSource() = [&] { return current; };

    HostController host (false);
    {
        CombinedSettingsWindow w (&host);
        EXPECT_EQ (w.getMidiInputList().getNumButtons(), 1);
        current = devices ({ "Keys", "Pads" });
        w.periodicCheckCallback (w.getMidiInputList());
        EXPECT_EQ (w.getMidiInputList().getNames().joinIntoString ("|"), "Keys|Pads");
        w.toggleButtonWasClicked (5, true); // past the list: nothing

        // The MIDI list follows the settings at a gap of 15 pixels, so it moves with the number of
        // rows shown above it.
        EXPECT_EQ (w.getMidiInputList().getY(), w.getSettings().getBottom() + 15);
    }

    CombinedSettingsWindow::midiInputSource() = previous;
}

TEST_F (SettingsPanels, TheCloseButtonSaysWhyTheDeviceSetUpWasNotSavedAndTheEndOfTheDriverLogsIt)
{
    // The close button answered a failed save with nothing: the window closed as if the set-up
    // were saved. Both places that save it say the checked writer's words: the close button in a
    // "Save failed" window before it closes, the driver's end in the log.
    const auto folder = ApplicationDataFolder::getProductFolder();
    const auto file = folder.getChildFile (GlobalSettingManager::deviceSettingsFileName);

    // The two failing places break the save at different points: in one the folder exists but
    // takes no new file, in the other the folder's own path is an ordinary file.
    enum class Place { writable, readOnly, fileInItsPlace };

    struct Case
    {
        const char* name;
        Place place;
        juce::StringArray reasons; ///< one of them follows "Can't write <file>: "; none: saved
    };

    const Case cases[] = {
        { "a writable folder", Place::writable, {} },
        { "a read-only folder", Place::readOnly, test::ReadOnlyPlace::refusals() },
        { "a file where the folder goes", Place::fileInItsPlace, { "Not a directory" } },
    };

    enum class Caller { closeButton, endOfTheDriver };

    // Two callers and three places give six rounds. Each one starts from a new folder, an empty
    // list of shown windows and a new log, so the counts below belong to one round alone.
    for (const auto caller : { Caller::closeButton, Caller::endOfTheDriver })
    {
        for (const auto& c : cases)
        {
            const auto where = juce::String (caller == Caller::closeButton ? "the close button" : "the driver's end") + ", " + c.name;
            SCOPED_TRACE (where);
            // The last round may have left a folder, with or without a saved file, or a plain file
            // of the same name. Both are cleared, since a saved file left behind would spoil the
            // check that a failed save writes none.
            folder.deleteRecursively();
            folder.deleteFile();
            ASSERT_TRUE (folder.createDirectory());

            if (c.place == Place::fileInItsPlace)
            {
                ASSERT_TRUE (folder.deleteRecursively() && folder.replaceWithText ("not a folder"));
            }

            // The log is opened outside the next block because the driver writes its line while it
            // is destroyed, and the lines are read after that.
            test::CapturedLog log;
            dialogs.shown.clear();
            bool closed = false;

            {
                // The guard lives as long as this block, so the folder is still read-only when the
                // controller ends and is free again for the next round's clean-up.
                std::optional<test::ReadOnlyPlace> readOnly;

                if (c.place == Place::readOnly)
                {
                    readOnly.emplace (folder);

                    // Some accounts can write to a read-only folder regardless. The save would
                    // succeed there, so the round is left out.
                    if (! readOnly->isEnforced())
                        continue;
                }

                // Held by pointer so that the driver can be ended at a chosen point, while the
                // read-only guard still stands.
                auto host = std::make_unique<HostController> (true);
                host->chooseSetUp();

                if (caller == Caller::closeButton)
                {
                    EditorWindow editor;
                    auto* w = new CombinedSettingsWindow (host.get());
                    editor.setModalComponent (w);
                    ASSERT_EQ (editor.getModalComponent(), w);
                    // No button is passed, so the handler has to save and close without looking at
                    // its argument. Afterwards only the editor is asked for the result, as the
                    // window may be gone by then.
                    w->buttonClicked (nullptr);
                    closed = ! editor.isShowingModalComponent();
                }

                // The device manager's set-up is written again when the driver ends.
                host.reset();
            }

            // Gathered only to make the failure messages below readable.
            const auto shownTexts = [&]
            {
                juce::StringArray s;

                for (const auto& d : dialogs.shown)
                    s.add (d.title + "|" + d.message);

                return s.joinIntoString ("\n");
            }();

            // The window's message and the log line share this opening, so it serves to recognise
            // both.
            const auto start = "Can't write " + file.getFullPathName() + ": ";

            if (caller == Caller::closeButton)
            {
                EXPECT_TRUE (closed) << "the dialog closes either way";

                if (c.reasons.isEmpty())
                {
                    EXPECT_EQ (dialogs.shown.size(), 0) << shownTexts;
                }
                else
                {
                    EXPECT_EQ (dialogs.shown.size(), 1) << "the close button said nothing of the failed save";
                }

                // The expectation above does not stop the test, so the count is checked again
                // before the first element is read.
                if (! c.reasons.isEmpty() && dialogs.shown.size() == 1)
                {
                    const auto& shown = dialogs.shown.getReference (0);
                    EXPECT_EQ (shown.kind, PresetHandler::WindowKind::message);
                    EXPECT_EQ (shown.title, CombinedSettingsWindow::saveFailedTitle);
                    EXPECT_EQ (shown.icon, 3) << "an error";
                    EXPECT_TRUE (shown.message.startsWith (start)) << shown.message;
                    // The whole message reads: the opening with the file's path, the reason, then
                    // the fixed closing sentence on a line of its own.
                    EXPECT_TRUE (shown.message.endsWith (juce::String ("\n") + CombinedSettingsWindow::notSavedText)) << shown.message;

                    bool saysWhy = false;

                    for (const auto& reason : c.reasons)
                        saysWhy = saysWhy || shown.message.fromFirstOccurrenceOf (start, false, false).contains (reason);

                    EXPECT_TRUE (saysWhy) << shown.message << "\nexpected one of: " << c.reasons.joinIntoString (", ");
                }
            }
            else
            {
                EXPECT_EQ (dialogs.shown.size(), 0) << "nobody is asked at the end: " << shownTexts;
            }

            // Each failed save writes the same words to the log (the close button's and the end's).
            int logged = 0;

            for (const auto& line : log.getLines())
            {
                // Lines about other things are passed over. In a round that expects a good save, a
                // line with this opening fails below, as there is no reason it could match.
                if (! line.startsWith (start))
                    continue;

                ++logged;
                bool saysWhy = false;

                for (const auto& reason : c.reasons)
                    saysWhy = saysWhy || line.contains (reason);

                EXPECT_TRUE (saysWhy) << line;
            }

            // The close button saves once and the driver's end saves again, so a failing place is
            // logged twice; when only the driver ends, once.
            const int saves = caller == Caller::closeButton ? 2 : 1;
            EXPECT_EQ (logged, c.reasons.isEmpty() ? 0 : saves) << log.getLines().joinIntoString ("\n");

            if (c.reasons.isEmpty())
            {
                // The file itself is read back, as the absence of a message does not prove that
                // something was written. DEVICESETUP is the root tag of JUCE's device state.
                std::unique_ptr<juce::XmlElement> saved (juce::XmlDocument::parse (file));
                ASSERT_NE (saved, nullptr);
                EXPECT_TRUE (saved->hasTagName ("DEVICESETUP"));
            }
            else
            {
                EXPECT_FALSE (file.existsAsFile());
            }

            // Removes the plain file of the third place. A folder that still holds a saved file is
            // not deleted by this call, and is left to the next round's start.
            folder.deleteFile();
        }
    }
}

} // namespace quor

// The streaming mode of a settings file is 0 (fast, SSD) or 1 (slow, HDD); a file with anything
// else (a hand edit, another program's value) reads as the fast mode the engine has always
// played it as, and the form's box shows that mode rather than nothing.
TEST_F (SettingsPanels, AStreamingModeTheSettingsFileDoesNotKnowReadsAsTheFastOne)
{
    struct Case
    {
        const char* stored;
        int mode;
    };

    // Beside other whole numbers the list has a negative one, a word without digits and a number
    // too large for 32 bits. All of them must end at 0, and only "1" gives the slow mode.
    for (const auto& c : { Case { "1", 1 }, Case { "0", 0 }, Case { "7", 0 }, Case { "-1", 0 }, Case { "2", 0 },
                           Case { "yes", 0 }, Case { "99999999999", 0 } })
    {
        SCOPED_TRACE (c.stored);
        // A folder for each round, so the settings file read by the controller is the one written
        // just below.
        test::TemporaryAppData data;
        ASSERT_TRUE (GlobalSettingManager::getGeneralSettingsFile().replaceWithText (
            juce::String ("<GLOBAL_SETTINGS DISK_MODE=\"") + c.stored + "\" SCALE_FACTOR=\"1.0\"/>"));

        HostController host (false);
        ASSERT_TRUE (host.loadGeneralSettings (false, &host.getFrontendHandler()));
        EXPECT_EQ (host.diskMode, c.mode);
        // The sample manager keeps a mode of its own, so it is checked beside the setting: the two
        // must agree after loading.
        EXPECT_EQ (host.getSampleManager().getDiskMode(), c.mode);

        CustomSettingsWindow w (&host, true);
        // The box has entries 0 and 1 only. A stored 7 that was passed on unchanged would select
        // nothing, while the corrected 0 selects the first entry.
        EXPECT_EQ (w.getComboBoxForProperty (CustomSettingsWindow::StreamingMode)->getSelectedItemIndex(), c.mode);
    }
}
