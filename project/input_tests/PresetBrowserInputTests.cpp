// The product with a preset browser panel, clicked with xdotool on the test's own X display:
// clicking a bank, a category and a preset loads the preset, which the host sees in its
// parameters; a favourite set with a click survives a restart of the plug-in; and pixel
// probes of the 810 x 500 panel.
#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/PresetBrowserPanel.h"
#include "core/main_controller/FrontendHandler.h"
#include "frontend/FrontendProcessor.h"
#include "project/frontend/PluginCreation.h"
#include "project/tests/ProductParameterTable.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace product_preset_browser_input
{
using namespace quor;

// True only when the program ends with exit code 0, so an ASSERT_TRUE around a move or click stops
// the test at the step that failed.
bool xdotool (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    return test::runProgram (command, nullptr, 20000) == 0;
}

bool canRun()
{
    return test::hasDisplay() && test::isProgramAvailable ({ "xdotool", "version" });
}

/** The product and a preset browser panel in a desktop window at a fixed place. */
struct BrowserWindow
{
    // The tile fills the root from 0, 0 and the root sits at 40, 40. JUCE makes a temporary window
    // override-redirect on X11, so a window manager doesn't move or decorate it.
    explicit BrowserWindow (FrontendProcessor& p)
    {
        juce::var data;
        juce::JSON::parse ("{\"Type\": \"PresetBrowser\"}", data);
        tile = std::make_unique<FloatingTile> (&p, nullptr, data);
        tile->setBounds (0, 0, 810, 500);
        root.setBounds (40, 40, 810, 500);
        root.addAndMakeVisible (*tile);
        root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root.setVisible (true);
    }

    // The tile goes first, while its parent is still on the desktop. It was built on the
    // processor, so a BrowserWindow has to end before the plug-in it was given.
    ~BrowserWindow()
    {
        tile.reset();
        root.removeFromDesktop();
    }

    // Waits for a real window before any pointer work. Both points lie outside the window, so the
    // pointer starts away from the rows, and going to 0, 0 first makes the move to 5, 5 a real one
    // wherever the pointer was.
    bool show()
    {
        return test::pumpUntil ([&] { return root.isShowing() && root.getPeer() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "5", "5" });
    }

    PresetBrowser& browser() { return *dynamic_cast<PresetBrowserPanel*> (tile->getCurrentFloatingPanel())->getBrowser(); }

    /** Clicks the middle of the row that lists the file (at x within the row). */
    bool clickRow (int column, const juce::File& f, int x = -1)
    {
        auto& list = browser().getColumn (column).getListBox();
        const int row = browser().getColumn (column).getModel().indexOf (f);

        // A file the column doesn't list (yet) has a negative index; callers wait for the column
        // to fill before they click in it.
        if (row < 0)
            return false;

        // The position is relative to the list's top left with scrolling counted in, so the row
        // must be scrolled into view for the click to land on it.
        const auto r = list.getRowPosition (row, true);
        const auto p = list.localPointToGlobal (juce::Point<int> (x < 0 ? r.getCentreX() : x, r.getCentreY()));
        // One xdotool run moves and clicks, and --sync holds the button press until the pointer
        // has arrived. The panel sees the click only when messages are pumped, so callers follow
        // with pumpUntil.
        return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
    }

    juce::Component root;
    std::unique_ptr<FloatingTile> tile;
};

struct ProductBrowser : ::testing::Test
{
    void SetUp() override
    {
        // The skip returns from SetUp before start(), and gtest then doesn't run the test body, so
        // no test meets the null plugin.
        if (! canRun())
            GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

        start();
    }

    // Also called in the middle of a test to stand for a restart. It returns void because the
    // ASSERT macros need that; a failure there leaves only this function, not its caller.
    void start()
    {
        plugin.reset (dynamic_cast<FrontendProcessor*> (createPluginFilterBody()));
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->getLoadResult().wasOk()) << plugin->getLoadResult().getErrorMessage();
    }

    // Gives nullptr for an unknown id. The helpers below use the result directly, so their ids
    // must be ones the product has.
    juce::AudioProcessorParameter* parameter (const juce::String& id) const
    {
        for (auto* p : plugin->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                return p;

        return nullptr;
    }

    /** Sets three knobs through the host and saves the state as the preset. */
    juce::File savePreset (const juce::String& rel, float drive, float mix, float knee)
    {
        // The values are the host's normalised ones, 0 to 1, not the knobs' own units.
        parameter ("knbDrive")->setValueNotifyingHost (drive);
        parameter ("knbMix")->setValueNotifyingHost (mix);
        parameter ("knbKnee")->setValueNotifyingHost (knee);
        test::pumpMessages (100);

        // The relative path sets the browser's columns: "Lead/Bright/Saw.preset" is bank Lead,
        // category Bright, preset Saw.
        const auto f = FrontendHandler::getUserPresetsFolder().getChildFile (rel);
        f.getParentDirectory().createDirectory();
        const auto r = plugin->getUserPresetHandler().writePresetFile (f.getFullPathName(), false);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return f;
    }

    bool hostShows (float drive, float mix, float knee) const
    {
        auto near = [] (float a, float b) { return std::abs (a - b) < 0.01f; };
        return near (parameter ("knbDrive")->getValue(), drive) && near (parameter ("knbMix")->getValue(), mix)
               && near (parameter ("knbKnee")->getValue(), knee);
    }

    // Declared before the plug-in so that it is destroyed after it; it also outlives a
    // plugin.reset(), which is what lets a second instance find the first one's files.
    test::TemporaryAppData appData;
    std::unique_ptr<FrontendProcessor> plugin;
};

TEST_F (ProductBrowser, ClickingBankCategoryAndPresetChangesTheHostParameters)
{
    const auto saw = savePreset ("Lead/Bright/Saw.preset", 0.5f, 0.3f, 0.7f);
    // Saved last, so the knobs stay at 0.1, 0.9, 0.2, and the next line takes drive to 0. A later
    // 0.5, 0.3, 0.7 must then come from loading Saw.
    savePreset ("Bass/Mono/Sub.preset", 0.1f, 0.9f, 0.2f);
    parameter ("knbDrive")->setValueNotifyingHost (0.0f);
    test::pumpMessages (100);
    ASSERT_FALSE (hostShows (0.5f, 0.3f, 0.7f));

    BrowserWindow w (*plugin);
    ASSERT_TRUE (w.show());
    auto& b = w.browser();
    const auto lead = saw.getParentDirectory().getParentDirectory();

    ASSERT_TRUE (w.clickRow (0, lead));
    // The category row is looked up at once by the next click, so the bank has to be current
    // first.
    ASSERT_TRUE (test::pumpUntil ([&] { return b.getCurrentBankFolder() == lead; }, 5000));

    ASSERT_TRUE (w.clickRow (1, saw.getParentDirectory()));
    ASSERT_TRUE (test::pumpUntil ([&] { return b.getCurrentCategoryFolder() == saw.getParentDirectory(); }, 5000));

    // x 200 keeps the click clear of the favourite star at the row's left.
    ASSERT_TRUE (w.clickRow (2, saw, 200));
    ASSERT_TRUE (test::pumpUntil ([&] { return hostShows (0.5f, 0.3f, 0.7f); }, 5000))
        << parameter ("knbDrive")->getValue() << " " << parameter ("knbMix")->getValue();
    EXPECT_EQ (plugin->getUserPresetHandler().getCurrentlyLoadedFile(), saw);

    // Pixel probes of the panel: dark background, the selected preset row in the panel's
    // highlight colour (0xff90ffb1 at 0.2 .. 0.3 over black), the rows below it dark.
    test::pumpMessages (100);
    const auto img = w.tile->createComponentSnapshot (w.tile->getLocalBounds());
    ASSERT_EQ (img.getWidth(), 810);
    ASSERT_EQ (img.getHeight(), 500);

    auto& presetList = b.getColumn (2).getListBox();
    const auto rowArea = presetList.getRowPosition (0, true);
    const auto inTile = w.tile->getLocalPoint (&presetList, rowArea.getCentre().translated (100, 0));
    const auto selected = img.getPixelAt (inTile.x, inTile.y);
    EXPECT_GT (selected.getGreen(), selected.getRed()) << selected.toString();
    EXPECT_GT (selected.getGreen(), selected.getBlue()) << selected.toString();
    // At 0.2 over black the highlight's green 0xff gives 51, above 0x20 (32), while its red 0x90
    // gives about 29 and its blue 0xb1 about 35.
    EXPECT_GT (selected.getGreen(), 0x20) << selected.toString();

    // Bright holds one preset, so a point 5 pixels above the list's bottom is past the last row.
    const auto below = w.tile->getLocalPoint (&presetList, juce::Point<int> (presetList.getWidth() / 2, presetList.getHeight() - 5));
    EXPECT_LT (img.getPixelAt (below.x, below.y).getPerceivedBrightness(), 0.1f);
    EXPECT_LT (img.getPixelAt (400, 490).getPerceivedBrightness(), 0.1f);

    // The "Save Preset" text is drawn in the highlight colour.
    const auto save = w.tile->getLocalArea (&b, b.getSaveButton().getBounds());
    // Green above 0x80 leaves out a highlight fill at 0.3, which reaches only about 77, so the
    // count is of strongly coloured text pixels.
    int greenPixels = 0;

    for (int y = save.getY(); y < save.getBottom(); ++y)
        for (int x = save.getX(); x < save.getRight(); ++x)
            if (const auto c = img.getPixelAt (x, y); c.getGreen() > 0x80 && c.getGreen() > c.getRed() && c.getGreen() > c.getBlue())
                ++greenPixels;

    EXPECT_GT (greenPixels, 20);
}

TEST_F (ProductBrowser, AFavouriteSetWithAClickSurvivesARestart)
{
    const auto pad = savePreset ("Keys/Soft/Pad.preset", 0.2f, 0.4f, 0.6f);
    // A second preset in the same category shows later that the favourite belongs to one file, not
    // to its folder.
    savePreset ("Keys/Soft/Organ.preset", 0.3f, 0.5f, 0.7f);

    {
        // The inner block ends this window before the plug-in is reset below.
        BrowserWindow w (*plugin);
        ASSERT_TRUE (w.show());
        auto& b = w.browser();
        ASSERT_TRUE (w.clickRow (0, pad.getParentDirectory().getParentDirectory()));
        ASSERT_TRUE (test::pumpUntil ([&] { return b.getCurrentBankFolder() == pad.getParentDirectory().getParentDirectory(); }, 5000));
        ASSERT_TRUE (w.clickRow (1, pad.getParentDirectory()));
        ASSERT_TRUE (test::pumpUntil ([&] { return b.getColumn (2).getModel().indexOf (pad) >= 0; }, 5000));

        // The star sits at the row's left: x 4 .. 4 + side.
        auto& list = b.getColumn (2).getListBox();
        // Taken from the model, so the test doesn't depend on how Pad and Organ are sorted.
        const int row = b.getColumn (2).getModel().indexOf (pad);
        auto* overlay = dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*> (list.getComponentForRowNumber (row));
        ASSERT_NE (overlay, nullptr);
        // Screen coordinates are what xdotool takes, so the window's offset needs no adding.
        const auto star = overlay->getButton().getScreenBounds().getCentre();
        ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (star.x), juce::String (star.y), "click", "1" }));
        ASSERT_TRUE (test::pumpUntil ([&] { return b.getFavorites().isFavorite (pad); }, 5000));
    }

    // A new plug-in instance reads the favourite back.
    plugin.reset();
    start();

    BrowserWindow again (*plugin);
    ASSERT_TRUE (again.show());
    auto& b = again.browser();
    EXPECT_TRUE (b.getFavorites().isFavorite (pad));
    EXPECT_FALSE (b.getFavorites().isFavorite (pad.getSiblingFile ("Organ.preset")));

    // The favourites filter shows it alone.
    b.buttonClicked (&b.getFavoriteButton());
    // The filter button's handler was called directly, without a pointer click, so the entries are
    // read without pumping messages.
    juce::StringArray listed;

    for (const auto& f : b.getColumn (2).getModel().getEntries())
        listed.add (f.getFileNameWithoutExtension());

    // Comparing the joined names checks count and identity together: Organ listed as well would
    // give two names with a bar between them.
    EXPECT_EQ (listed.joinIntoString ("|"), "Pad");
}

} // namespace product_preset_browser_input
