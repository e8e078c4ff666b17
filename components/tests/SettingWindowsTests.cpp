/*
 * Drives a real SettingWindows on top of a live settings engine and checks what the user sees,
 * what lands in the settings tree and what the engine does with it. A small fixture owns the
 * engine, the modal host and a pointer to the window that turns null once the window is gone.
 * Edits go in through the property rows or the window's buttons, and results are read back from
 * the engine's nodes, the auto saver and the recorded message windows. Row edits are checked
 * straight away, while button clicks, search text and change messages need the message loop pumped
 * first. Painting the window needs no more than the same fixture.
 */
#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/settings/FileNameValuePropertyComponent.h"
#include "components/settings/SettingWindows.h"
#include "core/settings/SettingCatalogue.h"
#include "quor_test/UniqueTemporaryFolder.h"

using namespace quor;
using namespace quor::test;

namespace
{
/** A settings window shown quasi-modally in a host, as the editor shows it. */
struct OpenWindow
{
    // The window is given a pointer to engine.data, so the engine is declared first among the
    // members and is destroyed last. The SafePointer does not own the window; it only tells
    // whether the window still exists.
    OpenWindow()
    {
        auto* w = new SettingWindows (&engine.data);
        w->setModalBaseWindowComponent (&host);
        window = w;
    }

    ~OpenWindow() { host.clearModalComponent(); }

    // Stands for typing into a text row. The callers read the tree and the engine right after it
    // without pumping, so they rely on the edit being applied synchronously. The ASSERT leaves
    // only this helper when the row is missing or is not a text row; the calling test goes on.
    void type (const juce::String& rowName, const juce::String& text)
    {
        auto* row = dynamic_cast<juce::TextPropertyComponent*> (findRow (*window, rowName));
        ASSERT_NE (row, nullptr) << rowName;
        row->setText (text);
    }

    // triggerClick() posts the click instead of running it, so the loop has to be pumped before
    // anything happens. The wait ends when the window is gone, which fits only buttons that close
    // it. A timeout is not reported here: callers assert that window is null afterwards.
    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpUntil ([&] { return window == nullptr; }, 3000);
    }

    SettingsEngine engine;
    ModalHost host;
    juce::Component::SafePointer<SettingWindows> window;
};

juce::uint32 argb (const juce::Image& img, int x, int y)
{
    return img.getPixelAt (x, y).getARGB();
}
} // namespace

TEST (SettingWindows, TheProductBuildShowsAllAndDevelopmentWithTenRowsWithHelp)
{
    // The skip stands before the fixture in every test, so that no window is constructed when
    // there is no display.
    QUOR_SKIP_WITHOUT_DISPLAY();
    OpenWindow w;

    const auto tabs = w.window->getVisibleTabs();
    ASSERT_EQ (tabs.size(), 2);
    EXPECT_EQ (tabs[0]->getButtonText(), "All");
    EXPECT_TRUE (tabs[0]->getToggleState());
    EXPECT_EQ (tabs[1]->getButtonText(), "Development");
    EXPECT_EQ (w.window->getWidth(), 800);
    EXPECT_EQ (w.window->getHeight(), 650);

    const juce::StringArray expectedRows { "Use Open GL", "Global Sample Path", "Enable Autosave", "Autosave Interval",
                                           "Audio Thread Guard Enabled", "External Editor Path", "Auto Show Workspace",
                                           "Enable Shader Line Numbers", "Show Welcome Screen", "Global Quor Scale Factor" };

    // Shared by both tabs, which are expected to show the same rows in the same order. Each help
    // button is tied to its row through the heading of its text, so a row "Use Open GL" needs help
    // that starts with "### Use Open GL" and a line break.
    const auto check = [&]
    {
        EXPECT_EQ (w.window->getPanel().getSectionNames(), juce::StringArray ({ "Other Settings" }));
        juce::StringArray names;
        for (auto* r : findRows (w.window->getPanel()))
            names.add (r->getName());
        EXPECT_EQ (names, expectedRows);
        EXPECT_EQ (w.window->getHelpButtons().size(), 10);

        for (auto* b : w.window->getHelpButtons())
            EXPECT_TRUE (b->getHelpText().startsWith ("### " + b->getOwner()->getName() + "\n"));
    };

    check();

    // Compiler and scripting settings are not in the product's tree: the same one section.
    tabs[1]->triggerClick();
    // The click arrives through the message loop, so the tab's state is the signal that the switch
    // has happened. Checking the rows earlier would only test the first tab again.
    ASSERT_TRUE (pumpUntil ([&] { return tabs[1]->getToggleState(); }));
    EXPECT_FALSE (tabs[0]->getToggleState());
    EXPECT_EQ (w.window->getCurrentList().size(), 3);
    check();
}

TEST (SettingWindows, RowsMatchTheKindOfTheirSetting)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    OpenWindow w;

    EXPECT_NE (dynamic_cast<juce::BooleanPropertyComponent*> (findRow (*w.window, "Use Open GL")), nullptr);
    EXPECT_NE (dynamic_cast<juce::ChoicePropertyComponent*> (findRow (*w.window, "Global Quor Scale Factor")), nullptr);
    EXPECT_NE (dynamic_cast<juce::TextPropertyComponent*> (findRow (*w.window, "Autosave Interval")), nullptr);
    EXPECT_NE (dynamic_cast<FileNameValuePropertyComponent*> (findRow (*w.window, "Global Sample Path")), nullptr);

    // A toggle writes "Yes" / "No", never a bool.
    auto* toggle = dynamic_cast<juce::BooleanPropertyComponent*> (findRow (*w.window, "Enable Autosave"));
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->getState());
    // Goes through the row, not the tree, so the stored text and the effect on the auto saver are
    // tested together.
    toggle->setState (false);
    EXPECT_EQ (w.engine.node ("EnableAutosave")["value"].toString(), "No");
    EXPECT_TRUE (w.engine.node ("EnableAutosave")["value"].isString());
    EXPECT_FALSE (w.engine.mc.getAutoSaver().isRunning());
}

TEST (SettingWindows, TheSearchFieldHidesRowsWithoutTheTypedText)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    OpenWindow w;

    // The field reports its change asynchronously.
    w.window->getSearchBar().setText ("AUTOSAVE", true);
    // The upper-case text has to find "Enable Autosave" and "Autosave Interval", so the match must
    // ignore case.
    ASSERT_TRUE (pumpUntil ([&] { return findRows (w.window->getPanel()).size() == 2; }));
    juce::StringArray names;
    for (auto* r : findRows (w.window->getPanel()))
        names.add (r->getName());
    EXPECT_EQ (names, juce::StringArray ({ "Enable Autosave", "Autosave Interval" }));

    w.window->getSearchBar().setText ("nothing matches this", true);
    // A section without a matching row disappears with its rows, so the panel ends up with no
    // section names at all.
    EXPECT_TRUE (pumpUntil ([&] { return w.window->getPanel().getSectionNames().isEmpty(); }));

    // Emptying the field lifts the filter, and all ten rows return.
    w.window->getSearchBar().setText ({}, true);
    EXPECT_TRUE (pumpUntil ([&] { return findRows (w.window->getPanel()).size() == 10; }));
}

TEST (SettingWindows, LayoutAndColoursAt800By650)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    OpenWindow w;
    auto& win = *w.window;

    // The three buttons are 70 wide with gaps of 10: 286 to 356, 366 to 436 and 446 to 516.
    EXPECT_EQ (win.getSaveButton().getBounds(), juce::Rectangle<int> (286, 594, 70, 30));
    EXPECT_EQ (win.getCancelButton().getBounds(), juce::Rectangle<int> (366, 594, 70, 30));
    EXPECT_EQ (win.getUndoButton().getBounds(), juce::Rectangle<int> (446, 594, 70, 30));
    // Starts at 33, which leaves room for the icon on the left, and ends at 33 + 766 = 799, just
    // inside the one pixel outline.
    EXPECT_EQ (win.getSearchBar().getBounds(), juce::Rectangle<int> (33, 51, 766, 28));
    EXPECT_EQ (win.getVisibleTabs()[0]->getBounds(), juce::Rectangle<int> (1, 83, 120, 40));
    EXPECT_EQ (win.getVisibleTabs()[1]->getBounds(), juce::Rectangle<int> (1, 123, 120, 40));
    // Measured on the panel's parent. It keeps 10 pixels clear on both sides: the tabs end at 1 +
    // 120 = 121 and it starts at 131; it ends at 131 + 658 = 789 and the outline is at 799.
    EXPECT_EQ (win.getPanel().getParentComponent()->getBounds(), juce::Rectangle<int> (131, 93, 658, 466));

    const auto img = paintToImage (win);
    EXPECT_EQ (argb (img, 0, 0), 0xff666666u);          // outline
    EXPECT_EQ (argb (img, 799, 649), 0xff666666u);
    EXPECT_EQ (argb (img, 20, 20), 0xff333333u);        // title bar
    EXPECT_EQ (argb (img, 30, 60), 0xff333333u);        // search row, right of the icon
    // The search row ends at 51 + 28 = 79, so y = 80 lies just below it. Only "darker than the
    // background" is checked, not an exact shade.
    EXPECT_LT (img.getPixelAt (30, 80).getBrightness(), juce::Colour (0xff444444).getBrightness()); // its shadow
    EXPECT_EQ (argb (img, 20, 620), 0xff333333u);       // bottom bar
    EXPECT_EQ (argb (img, 125, 300), 0xff444444u);      // background between the tabs and the content
    EXPECT_EQ (argb (img, 10, 100), 0xff444444u);       // "All" is on: it joins the background

    // The tab column's gradient runs from 0x333333 at the window's top to 0x222222 at its bottom.
    const auto column = img.getPixelAt (10, 500);
    EXPECT_NEAR (column.getRed(), 0x33 - 0x11 * 500 / 650, 1);
    EXPECT_EQ (column.getRed(), column.getBlue());

    // The search icon: white at 0x99 over the bar somewhere in its 20 x 20 box.
    int brightest = 0;
    for (int y = 55; y < 75; ++y)
        for (int x = 6; x < 26; ++x)
            brightest = juce::jmax (brightest, (int) img.getPixelAt (x, y).getRed());
    EXPECT_NEAR (brightest, 0x33 + (0xff - 0x33) * 0x99 / 0xff, 2);

    const auto outputFolder = juce::File (juce::String (std::getenv ("QUOR_BINARY_DIR"))).getChildFile ("test_output");
    outputFolder.createDirectory();
    juce::PNGImageFormat png;
    const auto shot = outputFolder.getChildFile ("SettingWindows.png");
    // A FileOutputStream opens an existing file at its end, so without the delete a second run
    // would append its image to the old one.
    shot.deleteFile();
    juce::FileOutputStream out (shot);
    EXPECT_TRUE (png.writeImageToStream (img, out));
}

TEST (SettingWindows, WrongInputOffersTheDefaultAndConfirmingAppliesIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    // Answers the message windows with a confirmation and records them in shown. It is declared
    // before the window, so it is still in place while the window closes.
    AnsweredWindows windows (true);
    OpenWindow w;

    w.type ("Autosave Interval", "12");
    // 12 lies within 1 to 30, so it is applied without a question, as 12 * 60000 = 720000
    // milliseconds.
    EXPECT_TRUE (windows.shown.isEmpty());
    EXPECT_EQ (w.engine.mc.getAutoSaver().getIntervalMilliseconds(), 12 * 60000);

    w.type ("Autosave Interval", "45");
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].title, "Wrong input");
    EXPECT_EQ (windows.shown[0].message, "The autosave interval must be between 1 and 30 minutes\nPress OK to load the default value.");
    EXPECT_EQ (windows.shown[0].icon, 2);

    // The default is stored as an int, unlike a typed value, which stays text. The type is checked
    // on its own because converting "5" to int would give 5 as well.
    const auto value = w.engine.node ("AutosaveInterval")["value"];
    EXPECT_TRUE (value.isInt());
    EXPECT_EQ ((int) value, 5);
    EXPECT_TRUE (w.engine.mc.getAutoSaver().isRunning());
    EXPECT_EQ (w.engine.mc.getAutoSaver().getIntervalMilliseconds(), 5 * 60000);
}

TEST (SettingWindows, DecliningKeepsTheRejectedValueUnapplied)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    AnsweredWindows windows (false);
    OpenWindow w;

    w.type ("Autosave Interval", "45");
    EXPECT_EQ (windows.shown.size(), 1);
    // After declining, the tree still holds the typed "45" although the engine never took it over,
    // so the two differ here.
    EXPECT_EQ (w.engine.node ("AutosaveInterval")["value"].toString(), "45");
    EXPECT_FALSE (w.engine.mc.getAutoSaver().isRunning()); // nothing started it
}

TEST (SettingWindows, UndoStepsBackOneEditAndAppliesIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    AnsweredWindows windows;
    OpenWindow w;

    w.type ("Autosave Interval", "12");
    w.type ("Autosave Interval", "20");
    EXPECT_EQ (w.engine.mc.getAutoSaver().getIntervalMilliseconds(), 20 * 60000);

    w.window->getUndoButton().triggerClick();
    // One click goes back from 20 to 12 and not to the default 5, so each typed value has to be an
    // undo step of its own. The button is triggered directly because click() would wait for a
    // window that stays open.
    ASSERT_TRUE (pumpUntil ([&] { return w.engine.node ("AutosaveInterval")["value"].toString() == "12"; }));
    EXPECT_EQ (w.engine.mc.getAutoSaver().getIntervalMilliseconds(), 12 * 60000);
    EXPECT_NE (w.window, nullptr);
}

TEST (SettingWindows, CancelRestoresTreeAndEngineWithoutNotices)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    AnsweredWindows windows;
    OpenWindow w;
    auto& desktop = juce::Desktop::getInstance();
    // Read before the first edit, so that the last check can show that cancelling left the
    // desktop's scale alone.
    const auto scale = desktop.getGlobalScaleFactor();

    w.type ("Autosave Interval", "12");
    dynamic_cast<juce::BooleanPropertyComponent*> (findRow (*w.window, "Audio Thread Guard Enabled"))->setState (false);
    dynamic_cast<juce::BooleanPropertyComponent*> (findRow (*w.window, "Use Open GL"))->setState (true);
    EXPECT_EQ (windows.shown.size(), 1); // the restart notice, at once
    EXPECT_FALSE (w.engine.mc.getKillStateHandler().isReportingIllegalCalls());

    w.click (w.window->getCancelButton());
    ASSERT_EQ (w.window, nullptr);

    EXPECT_EQ ((int) w.engine.node ("AutosaveInterval")["value"], 5);
    EXPECT_EQ (w.engine.node ("AudioThreadGuardEnabled")["value"].toString(), "Yes");
    EXPECT_EQ (w.engine.node ("UseOpenGL")["value"].toString(), "No");
    EXPECT_EQ (w.engine.mc.getAutoSaver().getIntervalMilliseconds(), 5 * 60000);
    EXPECT_TRUE (w.engine.mc.getKillStateHandler().isReportingIllegalCalls());
    // Still the one notice from the edit itself: setting Use Open GL back to "No" must not raise a
    // second one.
    EXPECT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (desktop.getGlobalScaleFactor(), scale);
}

TEST (SettingWindows, SaveKeepsTheEditsAndWritesNoFile)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    AnsweredWindows windows;
    OpenWindow w;

    w.type ("Autosave Interval", "12");
    w.click (w.window->getSaveButton());
    ASSERT_EQ (w.window, nullptr);

    EXPECT_EQ (w.engine.node ("AutosaveInterval")["value"].toString(), "12");
    EXPECT_EQ (w.engine.mc.getAutoSaver().getIntervalMilliseconds(), 12 * 60000);
    // The search is recursive, so a file in a subfolder of the application data would be found
    // too.
    EXPECT_TRUE (w.engine.appData.getFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
}

// No category is written by the window itself: the device and general files belong to the
// setting manager (its own checked writes), and the other categories have no file. Every
// category of the catalogue saves as ok, leaves what is in its file's place (here a folder)
// as it was, and the Save button says nothing.
TEST (SettingWindows, EveryCategorySavesWithoutWritingAFileOfTheSettingManager)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    AnsweredWindows windows;
    OpenWindow w;

    for (const auto& name : SettingCatalogue::getAllCategories())
    {
        const juce::Identifier category (name);
        const auto file = QuorSettings::Data::getFileForSetting (category);

        // A category without a file gives a default File, and nothing can be put in its place.
        if (file != juce::File())
        {
            // Creating the child also creates its parents, so the settings file's own path becomes
            // a folder. A write to that path would either fail or disturb the folder, and both
            // would show in the checks below.
            ASSERT_TRUE (file.getChildFile ("inside").create().wasOk()) << name;
        }

        EXPECT_TRUE (w.window->save (category).wasOk()) << name;

        if (file != juce::File())
        {
            EXPECT_TRUE (file.getChildFile ("inside").existsAsFile()) << name;
            EXPECT_EQ (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << name;
            // Cleared before the next category, so each one starts with only its own obstacle and
            // the Save click at the end finds none.
            ASSERT_TRUE (file.deleteRecursively()) << name;
        }
    }

    w.click (w.window->getSaveButton());
    ASSERT_EQ (w.window, nullptr);
    EXPECT_TRUE (windows.shown.isEmpty());
}

TEST (SettingWindows, AChangeMessageOfTheDataRebuildsThePanel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    OpenWindow w;

    // Changes the tree behind the window's back and without an undo manager. The window can learn
    // of it only through the data's change message, which arrives with the message loop.
    w.engine.data.getTree().getChildWithName ("MidiSettings").appendChild (
        juce::ValueTree ("MidiChannels").setProperty ("value", "All channels", nullptr), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return w.window->getPanel().getSectionNames().size() == 2; }));
    EXPECT_EQ (w.window->getPanel().getSectionNames()[1], "Midi Settings");
    EXPECT_EQ (findRows (w.window->getPanel()).size(), 11);
    EXPECT_NE (dynamic_cast<juce::ChoicePropertyComponent*> (findRow (*w.window, "Midi Channels")), nullptr);
}

// Every path row of the window, typed into and confirmed with return: a folder row keeps an
// existing folder, the file row (the external editor) an existing file; neither keeps the other
// kind, a relative text or a path to nothing, and both keep the empty text.
TEST (SettingWindows, EveryPathRowKeepsATypedPathOfItsOwnKindOnly)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    AnsweredWindows windows;
    OpenWindow w;

    const auto place = createUniqueTemporaryFolder ("path-rows");
    const auto folder = place.getChildFile ("Samples");
    const auto file = place.getChildFile ("editor");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("#!/bin/sh\n"));

    // Names which kind of row accepts a text, so that one list of cases serves both kinds.
    enum class Kept
    {
        byFolderRows,
        byFileRows,
        byNone,
        byAll
    };

    struct Case
    {
        juce::String text;
        Kept kept;
    };

    const Case cases[] = { { folder.getFullPathName(), Kept::byFolderRows },
                           { file.getFullPathName(), Kept::byFileRows },
                           { "relative/editor", Kept::byNone },
                           { place.getChildFile ("nothing").getFullPathName(), Kept::byNone },
                           { {}, Kept::byAll } };

    int numRows = 0, numFileRows = 0;

    for (auto* r : findRows (w.window->getPanel()))
    {
        auto* row = dynamic_cast<FileNameValuePropertyComponent*> (r);

        if (row == nullptr)
            continue;

        // The node's id is the row's name without blanks: "Global Sample Path" becomes
        // GlobalSamplePath.
        const auto id = row->getName().removeCharacters (" ");
        const bool isFileRow = SettingCatalogue::isFile (id);
        auto node = w.engine.node (id);
        ASSERT_TRUE (node.isValid()) << id;
        ++numRows;
        numFileRows += isFileRow ? 1 : 0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (id + " <- \"" + c.text + "\"");
            // Every case starts from a value that none of the cases types, so a refused text is
            // recognised by "/before" still being there. Without the reset, the result of the
            // previous case would carry over. The refresh brings the row in line with the tree
            // before the text is typed.
            node.setProperty ("value", "/before", nullptr);
            row->refresh();

            auto& field = row->getEditor().editor;
            field.setText (c.text);
            // Calls the editor's return key handler directly, so the test does not depend on
            // keyboard focus.
            row->getEditor().textEditorReturnKeyPressed (field);

            // For example, the path of the file "editor" is kept by External Editor Path, while
            // Global Sample Path falls back to "/before".
            const bool kept = c.kept == Kept::byAll || (c.kept == Kept::byFileRows && isFileRow)
                              || (c.kept == Kept::byFolderRows && ! isFileRow);
            EXPECT_EQ (node["value"].toString(), kept ? c.text : juce::String ("/before"));
        }
    }

    // Guards against a loop that finds no path rows and so passes without checking anything.
    EXPECT_EQ (numRows, 2) << "Global Sample Path and External Editor Path";
    EXPECT_EQ (numFileRows, 1);
    // A refused path is dropped silently, with no message window.
    EXPECT_TRUE (windows.shown.isEmpty()) << windows.shown[0].title;
    place.deleteRecursively();
}
