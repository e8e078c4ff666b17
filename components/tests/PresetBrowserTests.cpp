// The preset browser as a component: options and layout, the panel's keys, selection and
// loading, rename and delete through the dialog overlay, saving over a preset, filters,
// favourites, the collection menu and what the default look draws.
#include "quor_test/FolderContents.h"
#include "quor_test/FullDisk.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/ThreadCpuTime.h"
#include "PresetBrowserTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/PresetBrowserPanel.h"
#include "components/presets/PresetBrowser.h"
#include "components/presets/PresetBrowserFiles.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "tools/helpers/QuorDeviceSimulator.h"

namespace quor
{
namespace preset_browser_tests
{
using DialogAction = PresetBrowser::DialogAction;

// Shared ground for the tests below: a test writes preset files through `engine`, makes a browser
// on `engine.mc`, drives it with the calls a click or key would make, then reads back the columns,
// the handler and the files on disk. GoogleTest builds a new fixture for each test, so files,
// loaded preset, tag list and recorded messages do not carry over between tests; within one test
// they do, which is why looped cases reset what they change.
struct Browser : public ::testing::Test
{
    void SetUp() override
    {
        // A skip raised in SetUp() keeps the test body from running, so no test has to check for a
        // display itself. The fixture's members are already built by then.
        if (! test::hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    // Each call gives a new browser on the same controller. What the controller holds, such as the
    // loaded preset and the tag list, is seen by the next browser; a filter, an edit mode or
    // applied options belong to the one browser. The caller's pointer is a local of the test body,
    // so the browser goes before `engine` does.
    std::unique_ptr<PresetBrowser> make() { return test::makePresetBrowser (engine.mc); }

    /** Loads the file through the browser as a click on its row would, and waits for the load. */
    void clickPreset (PresetBrowser& b, const juce::File& f)
    {
        // Read before the click, so that a load that finishes inside the call below still counts
        // as new. With 2 restores so far, the wait ends at 3.
        const int before = engine.mc.getUserPresetHandler().getNumRestores();
        // The index comes from the column's list at this moment, and the file goes along with it:
        // several tests click a preset without first choosing its bank and category.
        b.newListItemSelected (2, b.getColumn (2).getModel().indexOf (f), f, false);
        // A fatal assertion returns from this helper only, not from the calling test, and it needs
        // a function returning void. After a timeout the test is marked as failed, but its next
        // lines still run.
        ASSERT_TRUE (test::pumpUntil ([&] { return engine.mc.getUserPresetHandler().getNumRestores() > before; }, 5000));
        // Messages still waiting after the restore was counted get their turn here, before the
        // caller looks at labels, rows or tags.
        test::pumpMessages (20);
    }

    // The rows come from the column's model, not from what is painted, and in the model's order.
    // Tests join them with "|", so one comparison covers content, order and count: "Bright|Soft"
    // fails on a third row as well as on a swap.
    juce::StringArray rows (PresetBrowser& b, int column)
    {
        juce::StringArray s;

        // The text after the last dot is dropped for folders too, so a preset "Saw.preset" reads
        // "Saw", and a folder whose name has a dot would come out shortened.
        for (const auto& f : b.getColumn (column).getModel().getEntries())
            s.add (f.getFileNameWithoutExtension());

        return s;
    }

    test::PresetEngine engine;
    // Records the message windows raised during a test in `shown`. Tests clear it right before the
    // step they examine, so a count of 1 means that this step, and not the preparation, told the
    // user something. The browser's own overlay for names and confirmations is a separate thing,
    // read through getModalWindow().
    test::AnsweredDialogs dialogs;
};

juce::var parse (const juce::String& text)
{
    juce::var v;
    // A non-fatal check, since ASSERT macros cannot be used in a function that returns a value.
    // The text is printed with the failure so the broken literal can be found.
    EXPECT_TRUE (juce::JSON::parse (text, v).wasOk()) << text;
    return v;
}
} // namespace preset_browser_tests

using namespace preset_browser_tests;

TEST_F (Browser, ColumnCountsRatiosAndBoundsFollowTheOptions)
{
    auto b = make();
    PresetBrowser::Options o;

    // Counts are held to 1..3: 0 and -2 become 1, 7 becomes 3. The pair with 3 stands last on
    // purpose, because the width checks after the loop go on with the same `o` and need three
    // columns.
    for (auto [given, shown] : { std::pair { 0, 1 }, std::pair { -2, 1 }, std::pair { 7, 3 }, std::pair { 2, 2 }, std::pair { 3, 3 } })
    {
        o.numColumns = given;
        b->applyOptions (o);
        EXPECT_EQ (b->getNumColumns(), shown) << given;
    }

    // A list of the wrong length gives equal widths.
    o.columnWidthRatios = { 0.5, 0.5 };
    b->applyOptions (o);
    // A ratio is taken of the full 810 pixels, and each list area then loses 4: 810 / 3 = 270,
    // less 4 is 266. The last column gets what remains of the inner 804: 804 - 540 = 264, less 4
    // is 260.
    EXPECT_EQ (b->getColumn (0).getWidth(), 266);
    EXPECT_EQ (b->getColumn (1).getWidth(), 266);
    EXPECT_EQ (b->getColumn (2).getWidth(), 260); // what is left of the width

    // 1.5 counts as 1, -0.2 as 0: the bank column takes the whole width.
    o.columnWidthRatios = { 1.5, -0.2, 0.5 };
    b->applyOptions (o);
    // A ratio of 1 asks for 810 pixels, but only 804 lie inside the border, so the column gets 804
    // - 4 = 800. Nothing is left for the others, and their widths stop at 0 instead of going
    // negative.
    EXPECT_EQ (b->getColumn (0).getWidth(), 800);
    EXPECT_EQ (b->getColumn (1).getWidth(), 0);
    EXPECT_EQ (b->getColumn (2).getWidth(), 0);

    o.columnWidthRatios = { 0.2, 0.3, 0.5 };
    b->applyOptions (o);
    // 0.2 of 810 is 162, less 4 is 158; 0.3 is 243, less 4 is 239. The third takes 804 - 162 - 243
    // = 399, less 4 is 395, so its own ratio of 0.5 (405) is not used directly.
    EXPECT_EQ (b->getColumn (0).getWidth(), 158);
    EXPECT_EQ (b->getColumn (1).getWidth(), 239);
    EXPECT_EQ (b->getColumn (2).getWidth(), 395);

    // Three elements are no bounds; four are.
    const auto defaultSearch = b->getSearchBar().getBounds();
    o.searchBarBounds = { 10, 10, 100 };
    o.saveButtonBounds = { 1, 2, 3 };
    b->applyOptions (o);
    EXPECT_EQ (b->getSearchBar().getBounds(), defaultSearch);
    // With its three-element list ignored, the button sits in its default slot at the right: 810 -
    // 3 - 100 = 707.
    EXPECT_EQ (b->getSaveButton().getBounds(), juce::Rectangle<int> (707, 6, 100, 30));

    // The same numbers with a height added are now taken as they stand, which shows that the
    // length of the list decided the case above.
    o.searchBarBounds = { 10, 10, 100, 20 };
    b->applyOptions (o);
    EXPECT_EQ (b->getSearchBar().getBounds(), juce::Rectangle<int> (10, 10, 100, 20));

    // Huge and non-finite numbers never reach an int cast.
    o.searchBarBounds = { 1e308, std::numeric_limits<double>::quiet_NaN(), -1e300, std::numeric_limits<double>::infinity() };
    // Converting a double that does not fit an int is undefined in C++, so these values have to be
    // limited or replaced before the layout turns them into pixels. NaN needs care of its own,
    // since every ordered comparison with it is false.
    o.columnWidthRatios = { std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5 };
    o.listAreaOffset = { 1e308, -1e308, 1e308, 1e308 };
    b->applyOptions (o);
    // Checks the x position alone, where 1e308 must come out as at most 100000. For the remaining
    // values the test asks only that applyOptions() gets through them.
    EXPECT_LE (b->getSearchBar().getX(), 100000);
}

// Every child's place in each layout: the top row (window or panel form, each button at its
// given bounds or in its default slot), the note and tag rows below it, then the columns (two
// or three, the expansion column first, or the result list alone while a filter is on).
TEST_F (Browser, EveryChildSitsWhereItsLayoutPutsItInEachForm)
{
    using R = juce::Rectangle<int>;

    // One layout to check. The expected bounds are built by a function, not stored as values,
    // because the children they point to exist only once the loop has made that case's browser.
    struct Case
    {
        const char* what;
        int width, height;
        // Handed both to the making of the browser and to the options given to `setUp`, so that a
        // case which applies its options does not change the expansion column by accident.
        bool expansions;
        bool filtered; ///< the result list alone, the folder columns hidden
        // Runs before the final size is set. The options take effect only if the function itself
        // calls applyOptions(); a case that leaves them alone checks the browser as it was made.
        std::function<void (PresetBrowser&, PresetBrowser::Options&)> setUp;
        std::function<std::vector<std::pair<juce::Component*, R>> (PresetBrowser&)> expected;
    };

    // Panel form, 810 wide: save at the right (100), manage at the left (100), the favourite
    // toggle after it (30), a gap of 10, the search bar over the rest; the rows start at 40.
    // Notes take 40 (the label 10 less, 5 down), tags 30; the list areas lose 2 at each side.
    const std::vector<Case> cases {
        { "panel form, three columns", 810, 500, false, false, [] (PresetBrowser&, PresetBrowser::Options&) {},
          [] (PresetBrowser& b) -> std::vector<std::pair<juce::Component*, R>>
          {
              // The pieces of the top row meet without overlap: the search bar starts at 143 and
              // is 810 - 6 - 200 - 30 - 10 = 564 wide, so it ends at 707, where the save button
              // begins. The columns start at 40 + 40 = 80 since no tags are set yet.
              return { { &b.getSaveButton(), R (810 - 3 - 100, 6, 100, 30) },
                       { &b.getManageButton(), R (3, 6, 100, 30) },
                       { &b.getFavoriteButton(), R (103, 6, 30, 30) },
                       { &b.getSearchBar(), R (133 + 10, 6, 810 - 6 - 200 - 30 - 10, 30) },
                       { &b.getNoteLabel(), R (6, 40 + 5, 810 - 12, 40 - 10) },
                       { &b.getColumn (0), R (3 + 2, 80 + 2, 270 - 4, 500 - 80 - 3 - 4) },
                       { &b.getColumn (1), R (273 + 2, 82, 266, 413) },
                       { &b.getColumn (2), R (543 + 2, 82, (804 - 540) - 4, 413) } };
          } },
        { "window form with its close button, two columns", 810, 500, false, false,
          [] (PresetBrowser& b, PresetBrowser::Options& o)
          {
              // With two columns the middle one drops out: the browser shows index 0 and index 2,
              // and the presets keep index 2 whatever the count is.
              o.numColumns = 2;
              b.applyOptions (o);
              b.setShowCloseButton (true);
          },
          [] (PresetBrowser& b) -> std::vector<std::pair<juce::Component*, R>>
          {
              // The close button pushes the top row from 6 down to 35 and the rows below from 40
              // to 70, so the columns begin at 70 + 40 = 110. The search bar starts right at the
              // manage button's edge, 103, and its 604 pixels again end at 707. Half of 810 is
              // 405, which leaves the second column 804 - 405 = 399 before the 4 are taken off.
              return { { &b.getCloseButton(), R (810 - 35, 5, 20, 20) },
                       { &b.getSaveButton(), R (810 - 3 - 100, 35, 100, 30) },
                       { &b.getManageButton(), R (3, 35, 100, 30) },
                       { &b.getSearchBar(), R (103, 35, 810 - 6 - 200, 30) },
                       { &b.getNoteLabel(), R (6, 70 + 5, 798, 30) },
                       { &b.getColumn (0), R (5, 110 + 2, 405 - 4, 500 - 110 - 3 - 4) },
                       { &b.getColumn (2), R (408 + 2, 112, (804 - 405) - 4, 383) } };
          } },
        { "given bounds for every button and the search bar, one column, no notes", 810, 500, false, false,
          [] (PresetBrowser& b, PresetBrowser::Options& o)
          {
              // Moving the buttons does not move the rows: the list still starts at 40, although
              // no button sits in its default slot any more. Without the notes there is no row of
              // 40 in between, so the one column is 500 - 40 - 3 - 4 = 453 high.
              o.numColumns = 1;
              o.showNotesLabel = false;
              o.saveButtonBounds = { 700, 1, 90, 20 };
              o.moreButtonBounds = { 10, 2, 80, 21 };
              o.favoriteButtonBounds = { 100, 3, 25, 22 };
              o.searchBarBounds = { 200, 4, 300, 23 };
              b.applyOptions (o);
          },
          [] (PresetBrowser& b) -> std::vector<std::pair<juce::Component*, R>>
          {
              return { { &b.getSaveButton(), R (700, 1, 90, 20) },
                       { &b.getManageButton(), R (10, 2, 80, 21) },
                       { &b.getFavoriteButton(), R (100, 3, 25, 22) },
                       { &b.getSearchBar(), R (200, 4, 300, 23) },
                       { &b.getColumn (2), R (5, 40 + 2, 804 - 4, 500 - 40 - 3 - 4) } };
          } },
        { "the expansion column before three columns, 800 wide", 800, 500, true, false,
          [] (PresetBrowser&, PresetBrowser::Options&) {},
          [] (PresetBrowser& b) -> std::vector<std::pair<juce::Component*, R>>
          {
              // The expansion column counts as a fourth equal one: 800 / 4 = 200, so the columns
              // start at 3, 203, 403 and 603. The last one takes 794 - 600 = 194, less 4 is 190.
              return { { b.getExpansionColumn(), R (5, 82, 200 - 4, 413) },
                       { &b.getColumn (0), R (203 + 2, 82, 196, 413) },
                       { &b.getColumn (1), R (403 + 2, 82, 196, 413) },
                       { &b.getColumn (2), R (603 + 2, 82, (794 - 600) - 4, 413) } };
          } },
        { "a search shows the result list over the width", 810, 500, false, true,
          [] (PresetBrowser& b, PresetBrowser::Options&) { b.getSearchBar().getLabel().setText ("x", juce::sendNotificationSync); },
          [] (PresetBrowser& b) -> std::vector<std::pair<juce::Component*, R>>
          {
              return { { &b.getColumn (2), R (3 + 2, 80 + 2, 804 - 4, 500 - 80 - 3 - 4) } };
          } },
        // Last: the tag list stays with the controller.
        { "tags under the notes, 600 x 400", 600, 400, false, false,
          [this] (PresetBrowser& b, PresetBrowser::Options& o)
          {
              // The browser was made before the tags were set, hence the rebuild on the next line;
              // without it the tag list would still be the one built from no tags.
              engine.mc.getUserPresetHandler().setTagList ({ "Bass", "Lead" });
              b.getTagList().rebuildTags();
              b.applyOptions (o);
          },
          [] (PresetBrowser& b) -> std::vector<std::pair<juce::Component*, R>>
          {
              // The tag row lies from 80 to 110, between notes and columns, and takes its 30
              // pixels from the lists: 400 - 110 - 3 - 4 = 283. The search bar again ends where
              // the save button starts: 143 + 354 = 497 = 600 - 3 - 100.
              return { { &b.getSearchBar(), R (143, 6, 600 - 6 - 230 - 10, 30) },
                       { &b.getNoteLabel(), R (6, 45, 600 - 12, 30) },
                       { &b.getTagList(), R (3, 80, 600 - 6, 30) },
                       { &b.getColumn (0), R (5, 110 + 2, 200 - 4, 400 - 110 - 3 - 4) },
                       { &b.getColumn (1), R (203 + 2, 112, 196, 283) },
                       { &b.getColumn (2), R (403 + 2, 112, (594 - 400) - 4, 283) } };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new browser for each case, so options, the close button or a search text from one
        // layout cannot show up in the next.
        auto b = test::makePresetBrowser (engine.mc, c.expansions);
        PresetBrowser::Options o;
        o.showExpansions = c.expansions;
        c.setUp (*b, o);
        b->setSize (c.width, c.height);
        // setSize() runs the layout only when the size really changes. The explicit call lays the
        // children out after `setUp` even if the browser already had this size.
        b->resized();

        const auto expected = c.expected (*b);

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& [child, bounds] = expected[i];
            // getExpansionColumn() hands out a pointer, so a missing column has to stop the test
            // here, before the next line uses it.
            ASSERT_NE (child, nullptr) << "child " << i;
            EXPECT_TRUE (child->isVisible()) << "child " << i;
            // Compared as text so that a failure prints x, y, width and height of both rectangles.
            EXPECT_EQ (child->getBounds().toString(), bounds.toString()) << "child " << i;
        }

        EXPECT_EQ (b->getModalWindow().getBounds(), b->getLocalBounds()) << "the dialog overlay covers the browser";
        EXPECT_EQ (b->isFilterActive(), c.filtered);
        EXPECT_EQ (b->getColumn (2).isResultBar, c.filtered);

        // The `expected` lists name visible children only, so the hidden folder columns of a
        // filtered browser are checked here.
        if (c.filtered)
        {
            EXPECT_FALSE (b->getColumn (0).isVisible());
            EXPECT_FALSE (b->getColumn (1).isVisible());
        }
    }
}

TEST_F (Browser, ThePanelWritesAllItsKeysBackAsRead)
{
    // Only the type is given, so everything exported further down is a default. That is what shows
    // that the panel writes out keys it was never given.
    FloatingTile tile (&engine.mc, nullptr, parse ("{\"Type\": \"PresetBrowser\"}"));
    tile.setSize (810, 500);
    auto* panel = dynamic_cast<PresetBrowserPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getBrowser(), nullptr);
    EXPECT_EQ (panel->getBrowser()->getNumColumns(), 3);
    EXPECT_FALSE (tile.showTitle());

    auto exported = panel->toDynamicObject();
    // The names under which a layout stores the panel's settings. A key missing from the export
    // would be lost the next time a layout is saved, and one spelled differently would not be read
    // back.
    const char* keys[] = { "ShowFolderButton", "ShowSaveButton", "ShowNotes", "ShowEditButtons", "ShowFavoriteIcon",
                           "ShowExpansionsAsColumn", "NumColumns", "ColumnWidthRatio", "EditButtonOffset", "ListAreaOffset",
                           "ShowAddButton", "ShowRenameButton", "ShowDeleteButton", "ShowSearchBar", "ButtonsInsideBorder",
                           "ColumnRowPadding", "SearchBarBounds", "SaveButtonBounds", "MoreButtonBounds",
                           "FavoriteButtonBounds", "FullPathFavorites" };

    for (auto k : keys)
        EXPECT_TRUE (exported.getDynamicObject()->hasProperty (k)) << k;

    EXPECT_EQ (exported["ColumnWidthRatio"].size(), 3);
    EXPECT_DOUBLE_EQ ((double) exported["ColumnWidthRatio"][0], 1.0 / 3.0);
    EXPECT_EQ (exported["ListAreaOffset"].size(), 4);
    // An empty list is how "no bounds given" is written: the search bar then takes its default
    // slot, and reading the export back leaves it there.
    EXPECT_EQ (exported["SearchBarBounds"].size(), 0);
    EXPECT_EQ ((int) exported["NumColumns"], 3);

    // "NumColumns": 5 stays 5 in the layout; the browser shows 3. A bounds value that is no
    // array keeps the previous one.
    panel->fromDynamicObject (parse (R"({"Type": "PresetBrowser", "NumColumns": 5, "SearchBarBounds": [1, 2, 300, 30]})"));
    // The call before this one supplies the bounds that have to survive. Here "abc" is passed over
    // for that key alone, while "ShowNotes" from the same object is still taken, so one bad value
    // does not discard the rest.
    panel->fromDynamicObject (parse (R"({"Type": "PresetBrowser", "NumColumns": 5, "SearchBarBounds": "abc", "ShowNotes": false})"));
    exported = panel->toDynamicObject();
    // The export carries the number as the layout gave it, and the limit is applied only in the
    // browser. Writing back the limited 3 would change the user's layout merely by loading and
    // saving it.
    EXPECT_EQ ((int) exported["NumColumns"], 5);
    EXPECT_EQ (panel->getBrowser()->getNumColumns(), 3);
    EXPECT_EQ (juce::JSON::toString (exported["SearchBarBounds"], true), "[1, 2, 300, 30]");
    EXPECT_FALSE ((bool) exported["ShowNotes"]);
    EXPECT_FALSE (panel->getBrowser()->getNoteLabel().isVisible());

    // Resizing re-applies the options and the browser covers the panel.
    tile.setSize (600, 400);
    EXPECT_EQ (panel->getBrowser()->getBounds(), panel->getLocalBounds());
    // Given bounds are plain pixels and do not scale: the bar stays 300 wide when the tile shrinks
    // from 810 to 600.
    EXPECT_EQ (panel->getBrowser()->getSearchBar().getBounds(), juce::Rectangle<int> (1, 2, 300, 30));
}

TEST_F (Browser, ClickingBankCategoryAndPresetLoadsItAndShowsItsNotes)
{
    // The last argument is raw attribute text for the preset, so it brings its own leading space
    // and escaped quotes. The drive values differ from file to file, which lets the test tell by
    // the value which preset was loaded.
    engine.write ("Bass/Mono/Sub.preset", 0.2, " Notes=\"Low end\"");
    const auto lead = engine.write ("Lead/Bright/Saw.preset", 0.8, " Notes=\"Loud\"");
    engine.write ("Lead/Bright/Square.preset", 0.6);
    engine.write ("Lead/Soft/Sine.preset", 0.3);

    auto b = make();
    EXPECT_EQ (rows (*b, 0).joinIntoString ("|"), "Bass|Lead");

    // Selecting with a notification lets the browser hear of the choice and fill the next column,
    // as the rows read on the next line show. The presets stay empty until a category is chosen
    // too.
    b->getColumn (0).setSelectedFile (engine.root.getChildFile ("Lead"), juce::sendNotification);
    EXPECT_EQ (rows (*b, 1).joinIntoString ("|"), "Bright|Soft");
    EXPECT_EQ (b->getColumn (2).getEmptyText(), "Select a Column");

    b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Lead/Bright"), juce::sendNotification);
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "Saw|Square");

    clickPreset (*b, lead);
    EXPECT_EQ (engine.mc.getUserPresetHandler().getCurrentlyLoadedFile(), lead);
    // The handler's file name alone would not prove a load. The value 0.8 stands in Saw.preset
    // only, so it shows that the state itself arrived in the content.
    EXPECT_DOUBLE_EQ (engine.content.drive.load(), 0.8);
    EXPECT_EQ (b->getNoteLabel().getText(), "Loud");
    EXPECT_EQ (b->getCurrentPresetFile(), lead);

    // Notes typed into the label go into the file.
    b->getNoteLabel().setText ("Edited", juce::sendNotificationSync);
    // The synchronous notification in the line above runs the label's listeners before setText()
    // returns, so the file can be read at once without pumping messages.
    EXPECT_EQ (PresetNotesAndTags::getNotes (lead), "Edited");

    // An empty category says what to do.
    engine.root.getChildFile ("Lead/Empty").createDirectory();
    // The folder was made on disk behind the browser's back, so the column has to read its entries
    // again before the new one can be selected.
    b->getColumn (1).updateList();
    b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Lead/Empty"), juce::sendNotification);
    EXPECT_EQ (b->getColumn (2).getEmptyText(), "Add a Preset");

    // A second browser opens at the loaded preset.
    auto second = make();
    // Nothing was clicked in this browser: it finds bank, category and row from the file the
    // controller holds as loaded.
    EXPECT_EQ (second->getColumn (2).getSelectedFile(), lead);
    EXPECT_EQ (second->getColumn (1).getSelectedFile(), lead.getParentDirectory());
}

TEST_F (Browser, NotesOfMegabytesShowABoundedPreviewThatIsNeverWrittenBack)
{
    const auto longNotes = juce::String::repeatedString ("many words ", 700000); // 7.7 MB
    const auto big = engine.write ("Bank/Cat/Big.preset", 0.4, " Notes=\"" + longNotes + "\"");
    const auto small = engine.write ("Bank/Cat/Small.preset", 0.5, " Notes=\"Short\"");

    auto b = make();
    b->setSize (600, 400);
    b->getColumn (0).setSelectedFile (engine.root.getChildFile ("Bank"), juce::sendNotification);
    b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Bank/Cat"), juce::sendNotification);

    // Kept only to receive the paint; its pixels are not examined. Painting belongs to the
    // measured part because that is where the label has to lay out its text.
    juce::Image shot;
    // Thread CPU time, not time on the clock, so waiting for the load and other processes on the
    // machine do not count against the limit.
    const auto seconds = test::threadSecondsFor ([&]
    {
        clickPreset (*b, big);
        shot = test::paintToImage (*b);
    });

    // Reading the 7.7 MB file is most of this (about 0.4 s of CPU on a loaded machine); laying
    // out the whole notes in the label would take many seconds more.
    EXPECT_LT (seconds, 2.0 * quor::test::sanitizerTimeFactor) << "the click and one paint, in thread CPU seconds";
    // The length of the label's text must depend on the limit and not on the file, which holds 11
    // x 700000 = 7.7 million characters.
    EXPECT_LE (b->getNoteLabel().getText().length(), PresetBrowser::maxShownNoteCharacters + 2);
    EXPECT_TRUE (b->getNoteLabel().getText().startsWith ("many words many words"));
    EXPECT_FALSE (b->getNoteLabel().isEditableOnSingleClick() || b->getNoteLabel().isEditableOnDoubleClick())
        << "a shortened text must not be written over the notes";
    // Putting the preview into the label must not count as an edit. If it did, the file would now
    // hold the shortened text.
    EXPECT_EQ (PresetNotesAndTags::getNotes (big).length(), longNotes.length()) << "the file keeps its notes";

    // Short notes show whole and stay editable.
    clickPreset (*b, small);
    // Loaded after the big preset on purpose: the label was locked a moment ago, and the lock has
    // to be lifted again for notes that fit.
    EXPECT_EQ (b->getNoteLabel().getText(), "Short");
    EXPECT_TRUE (b->getNoteLabel().isEditableOnDoubleClick());
}

TEST_F (Browser, RequestsPileUpAndAnswerLastFirst)
{
    const auto lead2 = engine.write ("Bank/Cat/Lead 2.preset");
    auto b = make();
    auto& dialog = b->getModalWindow();
    EXPECT_FALSE (dialog.isVisible());

    // Opened first, so it ends up underneath. The delete request on the next line covers it, and
    // the overlay shows one request at a time.
    b->openDialog (DialogAction::Add, "New Preset", {}, 2, -1);
    b->openDialog (DialogAction::Delete, {}, lead2, 2, 0);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitleText(), "Delete User Preset");
    EXPECT_EQ (dialog.getMessageText(), "Are you sure you want to delete the file Lead 2?");
    EXPECT_FALSE (dialog.getInputLabel().isVisible());

    dialog.buttonClicked (&dialog.getCancelButton());
    EXPECT_TRUE (lead2.existsAsFile());
    // Cancelling the top request uncovers the older one with its title, message and proposed name
    // intact, so a waiting request loses nothing while another covers it.
    EXPECT_EQ (dialog.getTitleText(), "Add new User Preset");
    EXPECT_EQ (dialog.getMessageText(), "Enter the name");
    EXPECT_TRUE (dialog.getInputLabel().isVisible());
    EXPECT_EQ (dialog.getInputLabel().getText(), "New Preset");

    dialog.buttonClicked (&dialog.getCancelButton());
    EXPECT_FALSE (dialog.isVisible());

    // Escape cancels, Return confirms (posted clicks).
    b->openDialog (DialogAction::Delete, {}, lead2, 2, 0);
    // A result of true means the key was used up by the dialog. The click it stands for is only
    // posted, so the action is still pending when keyPressed() returns and the messages have to be
    // pumped before the outcome can be read.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (test::pumpUntil ([&] { return dialog.getNumPendingActions() == 0; }, 3000));
    EXPECT_TRUE (lead2.existsAsFile());

    b->openDialog (DialogAction::Delete, {}, lead2, 2, 0);
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (test::pumpUntil ([&] { return dialog.getNumPendingActions() == 0; }, 3000));
    EXPECT_FALSE (lead2.exists());
    // Other keys are reported as unused, so they can go on to whoever handles them next.
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress ('a')));
}

TEST_F (Browser, SavingOverThePresetKeepsItsNotesAndTagsAndLeavesNoTemporaryFile)
{
    const auto lead = engine.write ("Bank/Cat/Lead.preset", 0.25, " Notes=\"Warm\" Tags=\"Bass;Lead\"");
    auto b = make();
    clickPreset (*b, lead);

    auto& dialog = b->getModalWindow();
    // The temporary save lies in the same folder as the preset, so the test can name it in advance
    // and watch it come and go.
    const auto temp = PresetBrowserFiles::getTemporarySaveFile (lead.getParentDirectory());

    // Cancel: the preset stays, the temporary file goes.
    engine.content.drive = 0.9;
    // The drive value is now 0.9 while the file holds 0.25, so the number found in the file later
    // tells which state was written. Saving puts the new state into the temporary file first and
    // then asks; until OK is clicked the preset itself is untouched.
    b->buttonClicked (&b->getSaveButton());
    EXPECT_TRUE (temp.existsAsFile());
    EXPECT_EQ (dialog.getTitleText(), "Replace ");
    EXPECT_EQ (dialog.getMessageText(), "Are you sure you want to replace the file Lead?");
    EXPECT_TRUE (rows (*b, 2).contains ("Lead"));
    // The temporary file exists at this moment, but the column still lists a single preset.
    EXPECT_EQ (rows (*b, 2).size(), 1);
    dialog.buttonClicked (&dialog.getCancelButton());
    EXPECT_FALSE (temp.exists());
    EXPECT_TRUE (lead.loadFileAsString().contains ("value=\"0.25\""));

    // OK: the new state with the old notes and tags.
    b->buttonClicked (&b->getSaveButton());
    dialog.buttonClicked (&dialog.getOkButton());
    EXPECT_FALSE (temp.exists());
    EXPECT_TRUE (lead.loadFileAsString().contains ("value=\"0.9\""));
    // The state just saved comes from the running engine, and the notes and tags come from the
    // file being replaced. They have to be carried over, or each save over a preset would wipe
    // them.
    EXPECT_EQ (PresetNotesAndTags::getNotes (lead), "Warm");
    EXPECT_EQ (PresetNotesAndTags::getTags (lead).joinIntoString ("|"), "Bass|Lead");
    EXPECT_EQ (engine.mc.getUserPresetHandler().getCurrentlyLoadedFile(), lead);
    // Counts files of every kind, so a leftover under any name would show, not just the temporary
    // file checked above.
    EXPECT_EQ (lead.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

// Fault mended: a replace whose new file could not take the old one's notes and tags (a full
// disk) went ahead all the same: the old preset's notes and tags were lost and the replace
// was reported as done.
TEST_F (Browser, AReplaceThatCannotKeepTheNotesAndTagsPutsEverythingBackAndSaysWhy)
{
    struct Case
    {
        const char* what;
        // Brings up the question whether to replace "Lead". Three different ways lead to the same
        // overlay, and all of them must end in the same state if the replace fails after OK.
        std::function<void (PresetBrowser&, const juce::File& other)> ask;
    };

    const Case cases[] = {
        { "saving over the loaded preset", [] (PresetBrowser& b, const juce::File&) { b.buttonClicked (&b.getSaveButton()); } },
        { "adding a preset under its name", [] (PresetBrowser& b, const juce::File&) { b.addEntry (2, "Lead"); } },
        { "renaming another preset to its name", [] (PresetBrowser& b, const juce::File& other) { b.renameColumnEntry (2, other, "Lead"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written anew for each case, as the end of the loop deletes the whole bank. `pad` holds
        // 0.75, so it would be seen if the rename moved its contents over the 0.25 in `lead`.
        const auto lead = engine.write ("Bank/Cat/Lead.preset", 0.25, " Notes=\"Warm\" Tags=\"Bass;Lead\"");
        const auto pad = engine.write ("Bank/Cat/Pad.preset", 0.75);
        auto b = make();
        clickPreset (*b, lead);
        engine.content.drive = 0.9;

        // Taken before the question is raised, because saving or adding already puts a temporary
        // file into the category. Comparing with this snapshot therefore also proves that the
        // temporary file is gone again.
        const auto before = test::describeFolderContents (engine.root);
        c.ask (*b, pad);
        auto& dialog = b->getModalWindow();
        // Fatal on purpose: without this question on top, the click on OK below would answer
        // something else.
        ASSERT_EQ (dialog.getCurrentAction().action, DialogAction::Replace);
        dialogs.shown.clear();

        {
            // The disk is full for the click on OK only. The temporary save was written while
            // there was room, so the failure falls into the replace itself, and the files can be
            // read normally once this block ends.
            test::FullDisk full (16);
            dialog.buttonClicked (&dialog.getOkButton());
        }

        EXPECT_EQ (test::describeFolderContents (engine.root), before) << "everything is where it was";
        EXPECT_EQ (PresetNotesAndTags::getNotes (lead), "Warm");
        EXPECT_EQ (PresetNotesAndTags::getTags (lead).joinIntoString ("|"), "Bass|Lead");
        EXPECT_EQ (engine.mc.getUserPresetHandler().getCurrentlyLoadedFile(), lead);
        EXPECT_EQ (dialogs.shown.size(), 1);

        // The count above is a non-fatal check, so the test gets here even with no message, and
        // last() would then have nothing to point at.
        if (! dialogs.shown.isEmpty())
        {
            EXPECT_EQ (dialogs.last()->title, "Preset not replaced");
            EXPECT_TRUE (dialogs.last()->message.contains ("notes")) << dialogs.last()->message;
        }

        // The next case has to start with only its own two files, or its rows and its snapshot
        // would include what this one left.
        ASSERT_TRUE (engine.root.getChildFile ("Bank").deleteRecursively());
    }
}

TEST_F (Browser, AddingAPresetUnderAnExistingNameAsksBeforeReplacing)
{
    const auto lead = engine.write ("Bank/Cat/Lead.preset", 0.25);
    auto b = make();
    clickPreset (*b, lead);

    engine.content.drive = 0.4;
    // No preset has this name, so it is written at once and no question is asked.
    b->addEntry (2, "Fresh");
    const auto fresh = engine.root.getChildFile ("Bank/Cat/Fresh.preset");
    ASSERT_TRUE (fresh.existsAsFile());
    EXPECT_TRUE (fresh.loadFileAsString().contains ("value=\"0.4\""));
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "Fresh|Lead");

    engine.content.drive = 0.6;
    b->addEntry (2, "Lead");
    auto& dialog = b->getModalWindow();
    // The name is taken, so the new state waits in the temporary file while the user decides. The
    // file is on disk but must not appear as a row.
    EXPECT_EQ (dialog.getCurrentAction().action, DialogAction::Replace);
    EXPECT_TRUE (PresetBrowserFiles::getTemporarySaveFile (lead.getParentDirectory()).existsAsFile());
    EXPECT_FALSE (rows (*b, 2).contains (".tempFileBeforeMove"));
    dialog.buttonClicked (&dialog.getOkButton());
    EXPECT_TRUE (lead.loadFileAsString().contains ("value=\"0.6\""));

    // Folders: a bank is added; a bad name adds nothing.
    b->addEntry (0, "New Bank");
    b->addEntry (0, "../Escape");
    EXPECT_TRUE (engine.root.getChildFile ("New Bank").isDirectory());
    // Resolved from the root, "../Escape" would name a folder beside it, so that is where the test
    // looks.
    EXPECT_FALSE (engine.root.getParentDirectory().getChildFile ("Escape").exists());
    EXPECT_EQ (rows (*b, 0).joinIntoString ("|"), "Bank|New Bank");
}

TEST_F (Browser, RenameActsOnTheRowsPresetNotTheLoadedOne)
{
    const auto a = engine.write ("Bank/Cat/A.preset", 0.1);
    const auto bFile = engine.write ("Bank/Cat/B.preset", 0.2);
    const auto c = engine.write ("Bank/Cat/C.preset", 0.3, " Notes=\"Keep\" Tags=\"Pad\"");
    auto b = make();
    clickPreset (*b, a);

    // A is loaded, but the row given is B's. If the rename went by the loaded file, A would be
    // gone here and B would still exist.
    b->renameColumnEntry (2, bFile, "Bee");
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_FALSE (bFile.exists());
    EXPECT_TRUE (engine.root.getChildFile ("Bank/Cat/Bee.preset").existsAsFile());
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "A|Bee|C");

    // Renaming the loaded preset moves the current file with it.
    b->renameColumnEntry (2, a, "Aa");
    const auto aa = engine.root.getChildFile ("Bank/Cat/Aa.preset");
    // The handler has to follow the move. Otherwise it would go on naming "A.preset", which no
    // longer exists.
    EXPECT_EQ (engine.mc.getUserPresetHandler().getCurrentlyLoadedFile(), aa);

    // Onto an existing name: asked first; the replaced file's notes and tags stay.
    b->renameColumnEntry (2, aa, "C");
    auto& dialog = b->getModalWindow();
    EXPECT_EQ (dialog.getMessageText(), "Are you sure you want to replace the file C?");
    dialog.buttonClicked (&dialog.getOkButton());
    EXPECT_FALSE (aa.exists());
    // The result is a mix of two files: the state 0.1 comes from the preset that was renamed, the
    // notes "Keep" and the tag "Pad" from the one it replaced.
    EXPECT_TRUE (c.loadFileAsString().contains ("value=\"0.1\""));
    EXPECT_EQ (PresetNotesAndTags::getNotes (c), "Keep");
    EXPECT_EQ (PresetNotesAndTags::getTags (c).joinIntoString ("|"), "Pad");

    // Bad names change nothing.
    for (auto bad : { "", "a/b", "..", "   " })
        b->renameColumnEntry (2, c, bad);

    // None of the names in the loop may move or remove the file. "a/b" and ".." would otherwise
    // lead to another folder, and the empty and the blank one leave no name at all.
    EXPECT_TRUE (c.existsAsFile());

    // Folders through the same path: the bank is renamed, the loaded file follows.
    b->renameColumnEntry (0, engine.root.getChildFile ("Bank"), "Banco");
    EXPECT_TRUE (engine.root.getChildFile ("Banco/Cat/C.preset").existsAsFile());
    // The loaded path ran through the renamed bank, so its beginning has to be exchanged although
    // the preset's own name did not change.
    EXPECT_EQ (engine.mc.getUserPresetHandler().getCurrentlyLoadedFile(), engine.root.getChildFile ("Banco/Cat/C.preset"));
}

TEST_F (Browser, SearchTagsAndFavouritesFilterThePresetColumn)
{
    // Set before make(), so the browser builds its tag list with these three from the start.
    engine.mc.getUserPresetHandler().setTagList ({ "Bass", "Dark", "Pad" });
    engine.write ("Bass/Mono/Sub.preset", 0.1, " Tags=\"Bass;Dark\"");
    engine.write ("Bass/Mono/Pluck.preset", 0.1, " Tags=\"Bass\"");
    const auto pad = engine.write ("Keys/Soft/Warm Pad.preset", 0.1, " Tags=\"Pad;Dark\"");
    auto b = make();

    auto& search = b->getSearchBar().getLabel();
    search.setText ("pad", juce::sendNotificationSync);
    // The search text is wrapped in stars, so it matches anywhere in a name and regardless of
    // case: "pad" finds "Warm Pad". The synchronous notification means the rows are already
    // filtered on the next line.
    EXPECT_EQ (b->getCurrentWildcard(), "*pad*");
    EXPECT_TRUE (b->isFilterActive());
    EXPECT_FALSE (b->getColumn (0).isVisible());
    EXPECT_TRUE (b->getColumn (2).isResultBar);
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "Warm Pad");

    search.setText ("bass", juce::sendNotificationSync); // the folder's name counts
    // Neither file name contains "bass"; both are found through their bank. The result list
    // gathers presets from the whole root.
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "Pluck|Sub");

    search.setText ("nothing like it", juce::sendNotificationSync);
    EXPECT_EQ (b->getColumn (2).getEmptyText(), "No results");

    // Two tags: only presets that carry both.
    auto& tags = b->getTagList();
    ASSERT_EQ (tags.getNumTags(), 3);
    // Both tags are switched on while the search still matches nothing. Clearing the text
    // afterwards leaves the tags as the only filter.
    tags.toggleTag (tags.findTag ("Bass"));
    tags.toggleTag (tags.findTag ("Dark"));
    search.setText ({}, juce::sendNotificationSync);
    // An empty search leaves just the two stars, which match everything. The filter stays active
    // because of the tags, so an empty text alone does not bring the columns back.
    EXPECT_EQ (b->getCurrentWildcard(), "**");
    EXPECT_TRUE (b->isFilterActive());
    // Sub carries Bass and Dark. Pluck lacks Dark and Warm Pad lacks Bass, so a test for either
    // tag would have listed all three.
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "Sub");

    tags.toggleTag (tags.findTag ("Bass"));
    // With only Dark left, presets from two banks match, so the list reaches across folders.
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "Sub|Warm Pad");
    tags.toggleTag (tags.findTag ("Dark"));
    EXPECT_TRUE (b->getSelectedTags().isEmpty());

    // Favourites: from the whole root; switching the toggle off with no search returns the columns.
    auto fresh = make();
    fresh->getFavorites().setFavorite (pad, true);
    // The toggle counts as a filter of its own, with neither search text nor tags set.
    fresh->buttonClicked (&fresh->getFavoriteButton());
    EXPECT_TRUE (fresh->isFilterActive());
    EXPECT_EQ (rows (*fresh, 2).joinIntoString ("|"), "Warm Pad");
    fresh->buttonClicked (&fresh->getFavoriteButton());
    EXPECT_FALSE (fresh->isFilterActive());
    EXPECT_TRUE (fresh->getColumn (0).isVisible());
}

TEST_F (Browser, TagEditModeWritesTheLoadedPresetAndTwoClicksRestoreIt)
{
    engine.mc.getUserPresetHandler().setTagList ({ "Bass", "Lead" });
    const auto f = engine.write ("B/C/P.preset", 0.1, " Tags=\"Bass\"");
    auto b = make();
    auto& tags = b->getTagList();
    EXPECT_FALSE (tags.getEditButton().isVisible()); // nothing loaded

    // Outside edit mode a click on a tag selects it for filtering and leaves files alone. The file
    // is read back on the next line to prove it.
    tags.toggleTag (tags.findTag ("Lead"));
    EXPECT_EQ (PresetNotesAndTags::getTags (f).joinIntoString ("|"), "Bass");
    tags.toggleTag (tags.findTag ("Lead")); // back to no selection

    clickPreset (*b, f);
    EXPECT_TRUE (tags.getEditButton().isVisible());
    // Loading a preset switches its own tags on in the list, so the row shows what the file
    // carries.
    EXPECT_TRUE (tags.findTag ("Bass")->value);

    tags.buttonClicked (&tags.getEditButton());
    EXPECT_TRUE (tags.isEditMode());
    tags.toggleTag (tags.findTag ("Lead"));
    // In edit mode the same call writes to the loaded preset's file. The new tag goes behind the
    // ones already there.
    EXPECT_EQ (PresetNotesAndTags::getTags (f).joinIntoString ("|"), "Bass|Lead");
    tags.toggleTag (tags.findTag ("Lead"));
    EXPECT_EQ (PresetNotesAndTags::getTags (f).joinIntoString ("|"), "Bass");
    // The tag database keeps its own copy of each preset's tags. It has to follow the file, or a
    // tag filter would go on matching the old ones.
    EXPECT_EQ (engine.mc.getUserPresetHandler().getTagDataBase().findEntry (f)->tags.joinIntoString ("|"), "Bass");
}

// Fault mended: a tag clicked in edit mode on a preset that cannot be written (a read-only
// folder, a full disk) did nothing and said nothing.
TEST_F (Browser, ANoteOrTagEditThatCannotBeWrittenLeavesThePresetAndSaysWhy)
{
    engine.mc.getUserPresetHandler().setTagList ({ "Bass", "Lead" });
    // Written once, outside the loop: each case must leave the file as it is, so the next one can
    // start from the same text.
    const auto f = engine.write ("B/C/P.preset", 0.1, " Notes=\"Warm\" Tags=\"Bass\"");

    enum class Way { readOnlyFolder, fullDisk };

    struct Case
    {
        const char* what;
        Way way;
        // Tries one edit while writing is blocked. The preset is loaded beforehand, under normal
        // conditions, so the edit is the only step that can fail.
        std::function<void (PresetBrowser&)> edit;
        const char* title;
    };

    const auto toggleLead = [] (PresetBrowser& b)
    {
        auto& tags = b.getTagList();
        tags.buttonClicked (&tags.getEditButton());
        // Returns from this lambda only. The toggle after it depends on the mode: outside edit
        // mode it would merely select a filter, and the case would check nothing.
        ASSERT_TRUE (tags.isEditMode());
        tags.toggleTag (tags.findTag ("Lead"));
    };

    const auto editNotes = [] (PresetBrowser& b) { b.getNoteLabel().setText ("Cold", juce::sendNotificationSync); };

    const Case cases[] = {
        { "a tag in a read-only folder", Way::readOnlyFolder, toggleLead, "Tags not saved" },
        { "a tag on a full disk", Way::fullDisk, toggleLead, "Tags not saved" },
        { "notes in a read-only folder", Way::readOnlyFolder, editNotes, "Notes not saved" },
        { "notes on a full disk", Way::fullDisk, editNotes, "Notes not saved" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A browser per case, since the tag cases leave theirs in edit mode.
        auto b = make();
        clickPreset (*b, f);
        const auto before = f.loadFileAsString();
        dialogs.shown.clear();

        {
            // One of the two is filled, depending on the case. Both live in this inner block, so
            // the folder can be written again before the checks start, also when `continue` leaves
            // the block early.
            std::unique_ptr<test::ReadOnlyPlace> readOnly;
            std::unique_ptr<test::FullDisk> full;

            if (c.way == Way::readOnlyFolder)
            {
                readOnly = std::make_unique<test::ReadOnlyPlace> (f.getParentDirectory());

                if (! readOnly->isEnforced())
                    continue; // a file system or user that writes anywhere shows nothing here
            }
            else
            {
                full = std::make_unique<test::FullDisk> (16);
            }

            c.edit (*b);
        }

        EXPECT_EQ (f.loadFileAsString(), before);
        // A failed write must not leave the tag lit: Lead is not in the file, so the list may not
        // show it as set.
        EXPECT_FALSE (b->getTagList().findTag ("Lead")->value) << "the tag shows what the file carries";
        EXPECT_EQ (dialogs.shown.size(), 1);

        if (dialogs.shown.isEmpty())
            continue;

        EXPECT_EQ (dialogs.last()->title, c.title);
        EXPECT_TRUE (dialogs.last()->message.contains (f.getFileName())) << dialogs.last()->message;
    }
}

// Fault mended: the tags a user gives a preset were bounded by nothing. Every writer of a
// preset's tags refuses tags past the bounds (one too many, one too long), saying why, and
// leaves the file as it was; tags within them are written, and the file they make, read and
// written again, stays byte for byte.
TEST_F (Browser, EveryWriterOfAPresetsTagsRefusesTagsPastTheBoundsAndKeepsTheFile)
{
    constexpr int most = PresetNotesAndTags::maxTagsPerPreset;
    // One character over the limit, the shortest length that has to be refused: with a limit of
    // 256 that is 257 characters.
    const auto tooLong = juce::String::repeatedString ("L", PresetNotesAndTags::maxTagLength + 1);
    // The overlong name goes into the controller's list as well, because the writer that clicks a
    // tag has to find it there with findTag().
    engine.mc.getUserPresetHandler().setTagList ({ "Bass", "Lead", tooLong });

    juce::StringArray full;

    for (int i = 0; i < most; ++i)
        full.add ("Tag " + juce::String (i));

    // One tag short of the limit: 255 of them, so "Lead" makes exactly 256 and must still be
    // written. `full` already holds 256, and the same tag is then one too many.
    auto allButOne = full;
    allButOne.remove (most - 1);

    // Each writer gives the preset that carries the tags one more and says what the user was
    // told (empty when it wrote).
    struct Writer
    {
        const char* what;
        // Turns each writer's own way of reporting into one text, so the loop can treat them
        // alike: the first two return the result's message, the third what the message window
        // said. An empty text means the tags were written.
        std::function<juce::String (const juce::File& f, const juce::StringArray& carried, const juce::String& added)> add;
    };

    const Writer writers[] = {
        { "the tags' write", [] (const juce::File& f, const juce::StringArray& carried, const juce::String& added)
          {
              auto tags = carried;
              tags.add (added);
              return PresetNotesAndTags::writeTags (f, tags).getErrorMessage();
          } },
        { "the notes' and tags' write of a replace", [] (const juce::File& f, const juce::StringArray& carried, const juce::String& added)
          {
              auto tags = carried;
              tags.add (added);
              return PresetNotesAndTags::keepNotesAndTags (f, "Warm", tags).getErrorMessage();
          } },
        { "a tag clicked in the tag list's edit mode", [this] (const juce::File& f, const juce::StringArray&, const juce::String& added)
          {
              // This way takes the present tags from the file by loading it, so it has no use for
              // `carried`. The messages are cleared after the load, just before the click that
              // counts.
              auto b = make();
              clickPreset (*b, f);
              auto& tags = b->getTagList();
              tags.buttonClicked (&tags.getEditButton());
              dialogs.shown.clear();
              tags.toggleTag (tags.findTag (added));
              // Ties both signs together: the tag is on exactly when no message appeared. A lit
              // tag with a refusal fails, and so does an unlit one without a message.
              EXPECT_EQ (tags.findTag (added)->value, dialogs.shown.isEmpty()) << "the tag shows what the file carries";
              return dialogs.last() != nullptr ? dialogs.last()->title + ": " + dialogs.last()->message : juce::String();
          } },
    };

    struct Case
    {
        const char* what;
        juce::StringArray carried;
        juce::String added;
        const char* why; ///< empty: written
    };

    const Case cases[] = {
        { "one tag more than a preset keeps", full, "Lead", "at most 256 tags" },
        { "a tag one character too long", { "Bass" }, tooLong, "longer than 256 characters" },
        { "the last tag a preset keeps", allButOne, "Lead", "" },
    };

    for (const auto& w : writers)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (w.what) + ": " + c.what);
            // The file is written again for each pair of writer and case, since a case that
            // succeeds changes it. The names contain no semicolon, so joining and splitting at ";"
            // gives back the same list.
            const auto f = engine.write ("B/C/P.preset", 0.1, " Tags=\"" + c.carried.joinIntoString (";") + "\"");
            const auto before = f.loadFileAsString();
            const auto said = w.add (f, c.carried, c.added);

            if (*c.why != 0)
            {
                EXPECT_TRUE (said.contains (c.why)) << said;
                EXPECT_EQ (f.loadFileAsString(), before) << "the file stays as it was";
                continue;
            }

            EXPECT_TRUE (said.isEmpty()) << said;
            auto expected = c.carried;
            expected.add (c.added);
            // Compares whole lists, so the order counts: the earlier tags keep their places and
            // the new one comes last.
            EXPECT_EQ (PresetNotesAndTags::getTags (f), expected);

            juce::MemoryBlock written, again;
            ASSERT_TRUE (f.loadFileAsData (written));
            // Writes back exactly what was just read. Any difference in the bytes would mean that
            // a preset changes each time its tags are saved without an edit.
            ASSERT_TRUE (PresetNotesAndTags::writeTags (f, PresetNotesAndTags::getTags (f)).wasOk());
            ASSERT_TRUE (f.loadFileAsData (again));
            EXPECT_TRUE (again == written) << "tags within the bounds read and write back byte for byte";
        }
    }
}

TEST_F (Browser, DeletingAFolderEmptiesTheColumnsBelowIt)
{
    engine.write ("Bank/Cat/A.preset");
    engine.write ("Other/Cat/B.preset");
    auto b = make();
    b->getColumn (0).setSelectedFile (engine.root.getChildFile ("Bank"), juce::sendNotification);
    b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Bank/Cat"), juce::sendNotification);

    // Called directly, this deletes at once; the question belongs to the dialog overlay, which has
    // its own test. The bank was selected in column 0, so the lists depending on it have to be
    // emptied, not left showing files that are gone.
    b->deleteColumnEntry (0, engine.root.getChildFile ("Bank"));
    EXPECT_FALSE (engine.root.getChildFile ("Bank").exists());
    EXPECT_EQ (rows (*b, 0).joinIntoString ("|"), "Other");
    EXPECT_TRUE (rows (*b, 1).isEmpty());
    // Only B in the other bank is left. The list of all presets has to be read again after a
    // delete, not just the visible columns.
    EXPECT_EQ (b->getAllPresets().size(), 1);

    // Never outside the root.
    const auto outside = engine.appData.getFolder().getChildFile ("keep.preset");
    // A real file beside the preset root. Its path is passed in as if it were a row, and it must
    // still be there afterwards.
    outside.replaceWithText ("x");
    b->deleteColumnEntry (2, outside);
    EXPECT_TRUE (outside.existsAsFile());
}

// Fault mended: a name the browser refused ("a/b", "../x", one of 1,000 characters) and an add,
// rename or delete the disk refused (a read-only folder) did nothing without a word: the user
// was left to guess whether the preset was saved or the folder gone.
TEST_F (Browser, AnAddRenameOrDeleteThatCannotBeDoneSaysWhyAndChangesNothing)
{
    // A preset directly in the root, so that a bank called "Root.preset" collides with a file and
    // not with another folder. The bank "Other" further down serves the rename that meets an
    // existing folder.
    engine.write ("Root.preset");
    engine.write ("Bank/Cat/Lead.preset", 0.25);
    const auto pad = engine.write ("Bank/Cat/Pad.preset", 0.5);
    engine.write ("Other/Cat/B.preset");
    const auto bank = engine.root.getChildFile ("Bank");
    const auto cat = bank.getChildFile ("Cat");

    struct Case
    {
        const char* what;
        juce::File readOnly; ///< a folder the case makes read-only, or none
        std::function<void (PresetBrowser&)> act;
        const char* title;
    };

    const auto name = [] (const char* text) { return juce::String (text); };
    // Names are refused for separators, special or control characters, emptiness and length; the
    // rest fail on disk. 250 characters look harmless, but ".preset" makes 257, more than the 255
    // that common file systems allow. Saving over Lead in a read-only category cannot even write
    // its temporary file, so no question may come up. Deleting the bank must leave it whole,
    // although only the category inside it is locked.
    const Case cases[] = {
        { "a preset named a/b", {}, [&] (PresetBrowser& b) { b.addEntry (2, name ("a/b")); }, "Preset not saved" },
        { "a preset named ../x", {}, [&] (PresetBrowser& b) { b.addEntry (2, name ("../x")); }, "Preset not saved" },
        { "a preset named a\\b", {}, [&] (PresetBrowser& b) { b.addEntry (2, name ("a\\b")); }, "Preset not saved" },
        { "a preset named a:b*?", {}, [&] (PresetBrowser& b) { b.addEntry (2, name ("a:b*?")); }, "Preset not saved" },
        { "a preset with a control character", {}, [&] (PresetBrowser& b) { b.addEntry (2, name ("Bell\x07")); }, "Preset not saved" },
        { "a preset without a name", {}, [&] (PresetBrowser& b) { b.addEntry (2, {}); }, "Preset not saved" },
        { "a preset of 1,000 characters", {}, [&] (PresetBrowser& b) { b.addEntry (2, juce::String::repeatedString ("n", 1000)); }, "Preset not saved" },
        { "a preset of 250 characters", {}, [&] (PresetBrowser& b) { b.addEntry (2, juce::String::repeatedString ("n", 250)); }, "Preset not saved" },
        { "a preset in a read-only category", cat, [&] (PresetBrowser& b) { b.addEntry (2, name ("Fresh")); }, "Preset not saved" },
        { "a preset over another in a read-only category", cat, [&] (PresetBrowser& b) { b.addEntry (2, name ("Lead")); }, "Preset not saved" },
        { "a bank named ../x", {}, [&] (PresetBrowser& b) { b.addEntry (0, name ("../x")); }, "Folder not added" },
        { "a category named a/b", {}, [&] (PresetBrowser& b) { b.addEntry (1, name ("a/b")); }, "Folder not added" },
        { "a bank named like a preset file", {}, [&] (PresetBrowser& b) { b.addEntry (0, name ("Root.preset")); }, "Folder not added" },
        { "a bank in a read-only folder", engine.root, [&] (PresetBrowser& b) { b.addEntry (0, name ("New")); }, "Folder not added" },
        { "a bank renamed to ../x", {}, [&] (PresetBrowser& b) { b.renameColumnEntry (0, bank, "../x"); }, "Folder not renamed" },
        { "a bank renamed to another bank's name", {}, [&] (PresetBrowser& b) { b.renameColumnEntry (0, bank, "Other"); }, "Folder not renamed" },
        { "a category renamed in a read-only bank", bank, [&] (PresetBrowser& b) { b.renameColumnEntry (1, cat, "Keys"); }, "Folder not renamed" },
        { "a preset renamed to a/b", {}, [&] (PresetBrowser& b) { b.renameColumnEntry (2, pad, "a/b"); }, "Preset not renamed" },
        { "a preset renamed to 1,000 characters", {}, [&] (PresetBrowser& b) { b.renameColumnEntry (2, pad, juce::String::repeatedString ("n", 1000)); }, "Preset not renamed" },
        { "a preset renamed in a read-only category", cat, [&] (PresetBrowser& b) { b.renameColumnEntry (2, pad, "Pads"); }, "Preset not renamed" },
        { "a preset deleted from a read-only category", cat, [&] (PresetBrowser& b) { b.deleteColumnEntry (2, pad); }, "Preset not deleted" },
        { "a bank deleted whose category is read-only", cat, [&] (PresetBrowser& b) { b.deleteColumnEntry (0, bank); }, "Folder not deleted" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto b = make();
        clickPreset (*b, engine.root.getChildFile ("Bank/Cat/Lead.preset"));
        // Adding works on the chosen folder, so bank and category are selected before each action.
        // The message list is cleared afterwards, so nothing from this preparation is counted.
        b->getColumn (0).setSelectedFile (bank, juce::sendNotification);
        b->getColumn (1).setSelectedFile (cat, juce::sendNotification);
        dialogs.shown.clear();
        // Covers the application data folder and not just the preset root, so a file that "../x"
        // had placed beside the root would be noticed too.
        const auto before = test::describeFolderContents (engine.appData.getFolder());

        {
            std::unique_ptr<test::ReadOnlyPlace> readOnly;

            // A default-constructed file marks the cases that need no locked folder because the
            // name alone has to be refused.
            if (c.readOnly != juce::File())
            {
                readOnly = std::make_unique<test::ReadOnlyPlace> (c.readOnly);

                if (! readOnly->isEnforced())
                    continue; // a file system or user that writes anywhere shows nothing here
            }

            c.act (*b);
        }

        EXPECT_EQ (test::describeFolderContents (engine.appData.getFolder()), before);
        // A refused action must not leave a question waiting in the overlay, such as a replace
        // whose new file was never written.
        EXPECT_EQ (b->getModalWindow().getCurrentAction().action, DialogAction::Idle) << "nothing to confirm";
        EXPECT_EQ (dialogs.shown.size(), 1);

        if (dialogs.shown.isEmpty())
            continue;

        // A plain message, not a question: there is nothing for the user to choose.
        EXPECT_EQ (dialogs.last()->kind, PresetHandler::WindowKind::message);
        EXPECT_EQ (dialogs.last()->title, c.title);
        EXPECT_TRUE (dialogs.last()->message.isNotEmpty());
    }
}

// Fault mended: a favourite set or cleared where the database cannot be written (a read-only
// preset folder, a full disk) was taken in memory all the same: the star changed, no one was
// told, and the next start showed the old favourites.
TEST_F (Browser, AFavouriteThatCannotBeWrittenIsNotTakenAndTheUserIsTold)
{
    const auto lead = engine.write ("Bank/Cat/Lead.preset");
    const auto pad = engine.write ("Bank/Cat/Pad.preset");
    // The favourites are kept in a file in the preset root itself, which is why the loop locks
    // `engine.root` and not the category.
    const auto database = engine.root.getChildFile (PresetFavorites::databaseFileName);

    enum class Way { readOnlyFolder, fullDisk };
    enum class Caller { favorites, rowStar };

    struct Case
    {
        const char* what;
        Way way;
        // Who asks for the change. A call to the favourites returns the failure to its caller; a
        // click on a row's star has no caller to return it to, so a message has to appear.
        Caller caller;
        juce::File preset;
        // The state asked for. It is the opposite of the present one, so each case is a real
        // change that could be taken by mistake.
        bool flag;
    };

    const Case cases[] = {
        { "a new favourite in a read-only folder", Way::readOnlyFolder, Caller::favorites, lead, true },
        { "a favourite cleared in a read-only folder", Way::readOnlyFolder, Caller::favorites, pad, false },
        { "a new favourite on a full disk", Way::fullDisk, Caller::favorites, lead, true },
        { "a favourite cleared on a full disk", Way::fullDisk, Caller::favorites, pad, false },
        { "a row's star set in a read-only folder", Way::readOnlyFolder, Caller::rowStar, lead, true },
        { "a row's star cleared on a full disk", Way::fullDisk, Caller::rowStar, pad, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // Puts the same start on disk for every case, Lead off and Pad on, through an object
            // of its own. The browser made afterwards reads it from the file.
            PresetFavorites start;
            start.load (engine.root);
            ASSERT_TRUE (start.setFavorite (lead, false).wasOk());
            ASSERT_TRUE (start.setFavorite (pad, true).wasOk());
        }

        auto b = make();
        b->getColumn (0).setSelectedFile (engine.root.getChildFile ("Bank"), juce::sendNotification);
        b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Bank/Cat"), juce::sendNotification);
        auto& favorites = b->getFavorites();
        // Fails if the start does not differ from the state asked for, as the later checks would
        // then pass without any change being refused.
        ASSERT_NE (favorites.isFavorite (c.preset), c.flag);
        const auto before = database.loadFileAsString();
        dialogs.shown.clear();

        {
            std::unique_ptr<test::ReadOnlyPlace> readOnly;
            std::unique_ptr<test::FullDisk> full;

            if (c.way == Way::readOnlyFolder)
            {
                readOnly = std::make_unique<test::ReadOnlyPlace> (engine.root);

                if (! readOnly->isEnforced())
                    continue; // a file system or user that writes anywhere shows nothing here
            }
            else
            {
                full = std::make_unique<test::FullDisk> (16);
            }

            if (c.caller == Caller::favorites)
            {
                EXPECT_TRUE (favorites.setFavorite (c.preset, c.flag).failed());
            }
            else
            {
                auto& list = b->getColumn (2).getListBox();
                const int row = b->getColumn (2).getModel().indexOf (c.preset);
                // A list box has components only for rows on screen, so the bank and category had
                // to be chosen first. The pointer is null if the row is missing or holds another
                // kind of component, hence the check before the click.
                auto* star = dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*> (list.getComponentForRowNumber (row));
                ASSERT_NE (star, nullptr);
                star->buttonClicked (&star->getButton());
            }
        }

        // The change must not be taken in memory either, or the star would show something the next
        // start does not know.
        EXPECT_NE (favorites.isFavorite (c.preset), c.flag) << "the favourites stay as the disk has them";
        EXPECT_EQ (database.loadFileAsString(), before);

        // Reads the database as a new start would, so the answer comes from the disk and not from
        // the browser's memory.
        PresetFavorites again;
        again.load (engine.root);
        EXPECT_NE (again.isFavorite (c.preset), c.flag);

        if (c.caller == Caller::rowStar)
        {
            EXPECT_EQ (dialogs.shown.size(), 1);

            if (dialogs.shown.isEmpty())
                continue;

            EXPECT_EQ (dialogs.last()->title, "Favourite not saved");
            EXPECT_TRUE (dialogs.last()->message.contains (database.getFullPathName())) << dialogs.last()->message;
        }
    }
}

TEST_F (Browser, StaleTemporarySavesAreRemovedAtStartAndOneColumnListsEveryPreset)
{
    const auto stale = PresetBrowserFiles::getTemporarySaveFile (engine.root.getChildFile ("Bank/Cat"));
    stale.getParentDirectory().createDirectory();
    // Real preset text, so the file is one that could be loaded. It must go because of its name,
    // not because its contents are unreadable.
    stale.replaceWithText (test::presetText (0.1));
    engine.write ("Bank/Cat/A.preset");
    engine.write ("Top.preset");

    auto b = make();
    EXPECT_FALSE (stale.exists());

    PresetBrowser::Options o;
    o.numColumns = 1;
    b->applyOptions (o);
    EXPECT_FALSE (b->getColumn (0).isVisible());
    // With a single column there is no folder to choose, so it lists presets from every depth: A
    // from Bank/Cat and Top from the root itself.
    EXPECT_EQ (rows (*b, 2).joinIntoString ("|"), "A|Top");
}

TEST_F (Browser, TheCollectionMenuOffersWhatTheDeviceAllows)
{
    auto b = make();

    // Turns a menu into comparable text: the item's ID, " (off) " if it is disabled, then its
    // label, with separators left out. A disabled item 8 reads "8 (off) You have to select ...".
    // The order is the one shown, which need not follow the IDs.
    auto texts = [] (const juce::PopupMenu& m)
    {
        juce::StringArray s;

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (! it.getItem().isSeparator)
                s.add (juce::String (it.getItem().itemID) + (it.getItem().isEnabled ? " " : " (off) ") + it.getItem().text);

        return s;
    };

    EXPECT_EQ (texts (b->buildCollectionMenu()).joinIntoString ("|"),
               "1 Show Preset Folder|2 Import all presets from Clipboard|4 Export all presets to Clipboard|"
               "3 Import all presets from Collection|5 Export all presets as Collection");

    // The device type is set for the whole program, not for this browser, so it has to be reset at
    // the end of the test. The checks in between are non-fatal, so a failing one does not skip the
    // reset.
    QuorDeviceSimulator::setDeviceType (QuorDeviceSimulator::iPad);
    EXPECT_EQ (texts (b->buildCollectionMenu()).joinIntoString ("|"), "8 (off) You have to select a category for import / export");

    engine.root.getChildFile ("Bank/Drums").createDirectory();
    // The category was made on disk after the browser, so the list is read again before the
    // selection. The menu on this device then works on that one category: items 2 and 4 keep their
    // IDs, but their texts name "Drums".
    b->getColumn (0).updateList();
    b->getColumn (0).setSelectedFile (engine.root.getChildFile ("Bank"), juce::sendNotification);
    b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Bank/Drums"), juce::sendNotification);
    EXPECT_EQ (texts (b->buildCollectionMenu()).joinIntoString ("|"),
               "2 Import presets in Drums from Clipboard|4 Export presets in Drums to Clipboard");
    QuorDeviceSimulator::resetDeviceType();
}

TEST_F (Browser, TheDefaultLookDrawsTheDocumentedShapes)
{
    DefaultPresetBrowserLookAndFeel laf;
    juce::Component c;
    c.setSize (100, 40);

    // A transparent background paints nothing.
    juce::Image img (juce::Image::ARGB, 100, 40, true);
    {
        // The graphics context lives in a block of its own, so drawing is finished before the
        // pixels are read. The image starts cleared, and any paint at all would make the value
        // differ from 0.
        juce::Graphics g (img);
        laf.drawPresetBrowserBackground (g, c);
    }
    EXPECT_EQ (img.getPixelAt (50, 20).getARGB(), 0u);

    EXPECT_TRUE (laf.createPresetBrowserIcons ("unknown").isEmpty());
    EXPECT_FALSE (laf.createPresetBrowserIcons ("favorite_on").isEmpty());
    EXPECT_FALSE (laf.createPresetBrowserIcons ("favorite_off").isEmpty());
    EXPECT_FALSE (laf.createPresetBrowserIcons ("searchIcon").isEmpty());

    // The star outline has a hole in its middle.
    const auto off = laf.createPresetBrowserIcons ("favorite_off");
    EXPECT_FALSE (off.contains (217.56f, 205.0f));
    // Nine units above the hole the outline is filled. Together the two points show a star drawn
    // as a band, while the "on" icon is tested at a point of its own.
    EXPECT_TRUE (off.contains (217.56f, 196.0f));
    EXPECT_TRUE (laf.createPresetBrowserIcons ("favorite_on").contains (173.0f, 170.0f));

    // A selected, hovered row: highlight at 0.4 at the top, 0.3 at the bottom; unselected: nothing.
    laf.highlightColour = juce::Colour (0xff0000ff);
    // The highlight is opaque blue on a clear image, so the alpha read from a pixel is the one the
    // row was drawn with. The row's text is empty, so no letters get in the way of the sampled
    // points.
    juce::Image row (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (row);
        laf.drawPresetBrowserListItem (g, c, 2, 0, {}, { 0, 0, 100, 40 }, true, false, true);
    }
    EXPECT_NEAR (row.getPixelAt (50, 0).getFloatAlpha(), 0.4f, 0.02f);
    EXPECT_NEAR (row.getPixelAt (50, 39).getFloatAlpha(), 0.3f, 0.03f);

    juce::Image plain (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (plain);
        // Same call, still hovered but no longer selected: hovering alone must not fill the row.
        laf.drawPresetBrowserListItem (g, c, 2, 0, {}, { 0, 0, 100, 40 }, false, false, true);
    }
    EXPECT_EQ (plain.getPixelAt (50, 5).getARGB(), 0u);
}

} // namespace quor
