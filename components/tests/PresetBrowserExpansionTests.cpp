// The preset browser with expansions: the filter of presets whose required expansions are
// missing, the expansion column and what choosing an expansion does to the other columns.
#include "PresetBrowserTestSupport.h"
#include "components/presets/PresetBrowser.h"
#include "expansions/ExpansionHandler.h"

namespace quor
{
namespace preset_browser_expansion_tests
{

// Each test gets its own engine, with a temporary application-data folder, and dialogs that answer
// themselves so that no window waits for a user. The dialogs are declared last and so destroyed
// first, which puts the previous window functions back while the controller still exists.
struct ExpansionBrowser : public ::testing::Test
{
    void SetUp() override
    {
        // A skip in SetUp returns at once and keeps the test body from running.
        if (! test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        handler().applyProjectExpansionType ("FilesOnly");
    }

    ExpansionHandler& handler() { return *ExpansionHandler::getFrom (&engine.mc); }

    /** An expansion folder with one preset at UserPresets/Bank/Category/name.preset. */
    juce::File makePack (const juce::String& folder, const juce::String& name, const juce::String& presetPath)
    {
        // The folder name and the name in the XML are separate: the tests look an expansion up by
        // the XML name. Writing the files is not enough, so callers run scanExpansionFolder
        // afterwards.
        auto f = handler().getExpansionFolder().getChildFile (folder);
        f.createDirectory();
        f.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"" + name + "\"/>");
        auto preset = f.getChildFile ("UserPresets").getChildFile (presetPath);
        preset.getParentDirectory().createDirectory();
        // 0.7 differs from the interface's initial 0.0 and from the 0.5 that engine.write uses by
        // default, so a restored value shows which preset was loaded.
        preset.replaceWithText (test::presetText (0.7));
        return f;
    }

    std::unique_ptr<PresetBrowser> make (bool showExpansions) { return test::makePresetBrowser (engine.mc, showExpansions); }

    // The visible row texts of a column in order. Column -1 is the expansion column, 0 and 1 are
    // the folder levels and 2 holds the presets.
    juce::StringArray rows (PresetBrowser& b, int column)
    {
        juce::StringArray s;
        auto& model = b.getColumn (column).getModel();

        for (int i = 0; i < model.getNumRows(); ++i)
            s.add (model.getTextForRow (i));

        return s;
    }

    test::PresetEngine engine;
    test::AnsweredDialogs dialogs;
};

TEST_F (ExpansionBrowser, PresetsThatNeedMissingExpansionsAreLeftOutOfTheFolders)
{
    makePack ("a", "A", "Bank/Cat/P.preset");
    handler().scanExpansionFolder();

    // The attribute is a list of names separated by semicolons. Only A is installed here, so this
    // preset lacks B while the next one has all it needs.
    const auto both = engine.write ("Bank/Cat/Both.preset", 0.1, " RequiredExpansions=\"A;B;\"");
    const auto onlyA = engine.write ("Bank/Cat/OnlyA.preset", 0.1, " RequiredExpansions=\"A;\"");
    const auto none = engine.write ("Bank/Cat/None.preset", 0.1);

    EXPECT_FALSE (PresetBrowser::hasRequiredExpansions (&engine.mc, both));
    EXPECT_TRUE (PresetBrowser::hasRequiredExpansions (&engine.mc, onlyA));
    EXPECT_TRUE (PresetBrowser::hasRequiredExpansions (&engine.mc, none));
    // A folder passes the check too, so the folder columns are not thinned out by it.
    EXPECT_TRUE (PresetBrowser::hasRequiredExpansions (&engine.mc, engine.root.getChildFile ("Bank")));

    auto b = make (false);
    // The columns depend on each other: the bank must be chosen before the category, and the
    // category before column 2 has presets to list.
    b->getColumn (0).setSelectedFile (engine.root.getChildFile ("Bank"), juce::sendNotification);
    b->getColumn (1).setSelectedFile (engine.root.getChildFile ("Bank/Cat"), juce::sendNotification);
    // "Both" is missing from the rows although its file lies in the same folder.
    EXPECT_EQ (rows (*b, 2), juce::StringArray ({ "None", "OnlyA" }));

    // A search still finds it.
    b->getSearchBar().getLabel().setText ("Both", juce::sendNotificationSync);
    EXPECT_EQ (rows (*b, 2), juce::StringArray ("Both"));
    b->getSearchBar().getLabel().setText ({}, juce::sendNotificationSync);

    // Once B is installed the preset is listed; with expansions off every preset is.
    makePack ("b", "B", "Bank/Cat/Q.preset");
    // The handler learns of the new folder through this second scan; after it the same file passes
    // the check that failed above.
    handler().scanExpansionFolder();
    EXPECT_TRUE (PresetBrowser::hasRequiredExpansions (&engine.mc, both));

    handler().getExpansionFolder().getChildFile ("b").deleteRecursively();
    handler().applyProjectExpansionType ("Disabled");
    // "Gone" was never installed, so the result is true only because expansions are disabled.
    EXPECT_TRUE (PresetBrowser::hasRequiredExpansions (&engine.mc, engine.write ("X.preset", 0.1, " RequiredExpansions=\"Gone;\"")));
}

TEST_F (ExpansionBrowser, TheExpansionColumnShowsThePresetsOfTheChosenExpansion)
{
    // Folder and expansion name differ on purpose, so the row "Pack" below proves that the column
    // shows the name from the XML.
    const auto pack = makePack ("pack-folder", "Pack", "Factory/Leads/Bright.preset");
    engine.write ("Own/Soft/Mine.preset");
    handler().scanExpansionFolder();

    auto b = make (true);
    auto* column = b->getExpansionColumn();
    ASSERT_NE (column, nullptr);
    EXPECT_EQ (rows (*b, -1), juce::StringArray ("Pack"));
    EXPECT_EQ (rows (*b, 0), juce::StringArray ("Own"));

    // Four columns share the width.
    b->setSize (800, 500);
    EXPECT_EQ (column->getX(), 5);
    // 800 pixels over four columns give 200 each, less 4 for the gaps; the first preset column
    // then starts near 205. The tolerance of 1 allows for rounding.
    EXPECT_NEAR (column->getWidth(), 200 - 4, 1);
    EXPECT_NEAR (b->getColumn (0).getX(), 200 + 3 + 2, 1);

    // Choosing the expansion: its presets fill the columns.
    column->setSelectedFile (pack, juce::sendNotification);
    // The root moves to the pack's own UserPresets folder, so the paths selected below have to be
    // built from the pack and not from engine.root.
    EXPECT_EQ (b->getRootFolder(), pack.getChildFile ("UserPresets"));
    EXPECT_EQ (b->getSelectedExpansion(), handler().getExpansionFromName ("Pack"));
    EXPECT_EQ (rows (*b, 0), juce::StringArray ("Factory"));

    b->getColumn (0).setSelectedFile (pack.getChildFile ("UserPresets/Factory"), juce::sendNotification);
    b->getColumn (1).setSelectedFile (pack.getChildFile ("UserPresets/Factory/Leads"), juce::sendNotification);
    const auto bright = pack.getChildFile ("UserPresets/Factory/Leads/Bright.preset");
    ASSERT_EQ (rows (*b, 2), juce::StringArray ("Bright"));

    // Loading one of its presets makes the expansion current at once.
    const int before = engine.mc.getUserPresetHandler().getNumRestores();
    // The restore count was read before this call, because the preset is restored later, on the
    // message loop, and the wait needs a value to compare with.
    b->newListItemSelected (2, 0, bright, false);
    // Checked before any messages are pumped: the expansion has to change within the call itself,
    // ahead of the restore.
    EXPECT_EQ (handler().getCurrentExpansion(), handler().getExpansionFromName ("Pack"));
    ASSERT_TRUE (test::pumpUntil ([&] { return engine.mc.getUserPresetHandler().getNumRestores() > before; }, 5000));
    // The 0.7 written by makePack has reached the interface, so the restored preset really is the
    // pack's.
    EXPECT_DOUBLE_EQ (engine.content.drive.load(), 0.7);

    // Clicking the chosen expansion again goes back to the product's presets.
    column->setSelectedFile ({}, juce::sendNotification);
    // An empty file stands for no selection, which brings the root back to the engine's folder.
    EXPECT_EQ (b->getRootFolder(), engine.root);
    EXPECT_EQ (b->getSelectedExpansion(), nullptr);
    EXPECT_EQ (rows (*b, 0), juce::StringArray ("Own"));

    // Without the option the column goes.
    PresetBrowser::Options o;
    o.showExpansions = false;
    b->applyOptions (o);
    // The column object itself is gone, so the pointer fetched at the start must not be used after
    // this.
    EXPECT_EQ (b->getExpansionColumn(), nullptr);
}

TEST_F (ExpansionBrowser, TheBrowserFollowsTheCurrentExpansionAndOpensAtIt)
{
    const auto pack = makePack ("pack", "Pack", "Factory/Leads/Bright.preset");
    engine.write ("Own/Soft/Mine.preset");
    handler().scanExpansionFolder();

    auto b = make (true);
    EXPECT_EQ (b->getRootFolder(), engine.root);

    // The synchronous notification means the browser has already followed when the next line runs,
    // with no pumping in between.
    handler().setCurrentExpansion ("Pack", juce::sendNotificationSync);
    EXPECT_EQ (b->getRootFolder(), pack.getChildFile ("UserPresets"));
    EXPECT_EQ (rows (*b, 0), juce::StringArray ("Factory"));

    // A new browser opens with the current expansion's presets.
    auto second = make (true);
    // This browser was created after the change and received no notification, so it must have read
    // the current expansion while being set up.
    EXPECT_EQ (second->getRootFolder(), pack.getChildFile ("UserPresets"));
    EXPECT_EQ (second->getSelectedExpansion(), handler().getCurrentExpansion());

    // A list change updates the expansion column.
    makePack ("other", "Other", "B/C/X.preset");
    handler().scanExpansionFolder();
    // "Other" was added last but is listed first, so rows do not follow the order of installation.
    EXPECT_EQ (rows (*b, -1), juce::StringArray ({ "Other", "Pack" }));

    // A null expansion means none is current, and the browser returns to the engine's own presets.
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (b->getRootFolder(), engine.root);
}

} // namespace preset_browser_expansion_tests
} // namespace quor
