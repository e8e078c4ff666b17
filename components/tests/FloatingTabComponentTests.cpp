// The "Tabs" container: restoring and writing its layout, the tab menu's actions, the close
// buttons' question, the back and forward mouse buttons, and the bar it paints.

#include "WidgetTestSupport.h"
#include "components/floating_tiles/FloatingTabComponent.h"
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "core/main_controller/PresetHandler.h"
#include "components/settings/CustomSettingsWindowPanel.h"
#include "quor_test/ClipboardLock.h"
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"

namespace quor
{
namespace floating_tab_tests
{

/** A root tile holding a tab container of the given children (layout texts). */
struct Tabs
{
    // Both arguments are pasted into the JSON as they stand. Each child must be a complete object
    // text, and extra must be empty or start with a comma, because it lands between the type and
    // the content list.
    explicit Tabs (const juce::StringArray& children, const juce::String& extra = {})
    {
        // With children {a, b} and extra `, "CurrentTab": 1` this gives {"Type": "Tabs",
        // "CurrentTab": 1, "Content": [a,b]}. No children give an empty list, which is still valid
        // JSON.
        const auto text = "{\"Type\": \"Tabs\"" + extra + ", \"Content\": [" + children.joinIntoString (",") + "]}";
        root = std::make_unique<FloatingTile> (nullptr, nullptr);
        // A fatal ASSERT can't be used in a constructor, so a failed load is only recorded and the
        // test runs on. That is why tests check tabs() for null before they use it.
        const auto r = root->loadFromJSON (text);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        // The size comes after the load, so the whole layout is worked out at 400 x 300. The pixel
        // positions expected further down depend on these two numbers.
        root->setSize (400, 300);
    }

    // Null when the root's content is not a tab container. The pointer belongs to the root tile,
    // so it must not outlive this struct.
    FloatingTabComponent* tabs() const { return dynamic_cast<FloatingTabComponent*> (root->getContentComponent()); }

    // Joins the names in tab order, "A|B|C" for three tabs and an empty string for none, so one
    // comparison covers order, count and names. It needs a non-null tabs().
    juce::String titles() const
    {
        juce::StringArray s;

        // The same index is used for the tab and its tile, so a bar and a tile list that got out
        // of step would show up as a wrong name here.
        for (int i = 0; i < tabs()->getNumTabs(); ++i)
            s.add (FloatingTabComponent::getTabNameFor (*tabs()->getTileOfTab (i)));

        return s.joinIntoString ("|");
    }

    std::unique_ptr<FloatingTile> root;
};

// The title and type are not escaped: a quote or backslash in either would break the JSON text.
juce::String titled (const char* title, const char* type = "Spacer")
{
    // The first literal is wrapped in a juce::String because two plain character pointers can't be
    // added with +.
    return juce::String ("{\"Type\": \"") + type + "\", \"Title\": \"" + title + "\"}";
}

/** Records the windows the container asks; answers yes/no with the given answer. */
struct Windows
{
    // The installed function holds this object's address, so the object has to stay where it was
    // built until its destructor has taken the function out again.
    explicit Windows (bool answer)
    {
        // Installing a function hands back the one it replaces, which is kept for the destructor.
        previous = PresetHandler::setWindowFunction ([this, answer] (PresetHandler::WindowKind, const juce::String& title, const juce::String& message, int)
        {
            // One entry per question, such as "Delete tab: Do you want to delete the tab Full".
            // The number of entries is therefore the number of questions asked.
            asked.add (title + ": " + message);
            return answer;
        });
    }

    // Runs on an early return from a failed ASSERT too, so later tests don't meet a function that
    // points to a dead object. Nested instances must end in reverse order, as scopes do, for the
    // right function to come back.
    ~Windows() { PresetHandler::setWindowFunction (previous); }

    juce::StringArray asked;
    PresetHandler::WindowFunction previous;
};

TEST (FloatingTabComponent, LayoutRoundTripsAndRestoresTheSelectedUnfoldedTabs)
{
    // The selected tab is also the one stored as folded, so a single load checks both that index 1
    // is restored and that its fold state is dropped.
    Tabs t ({ titled ("A"), "{\"Type\": \"Spacer\", \"Title\": \"B\", \"LayoutData\": {\"Folded\": 1}}", titled ("C") }, ", \"CurrentTab\": 1");
    auto* tabs = t.tabs();
    ASSERT_NE (tabs, nullptr) << "no placeholder any more";
    EXPECT_EQ (tabs->getNumTabs(), 3);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);
    EXPECT_EQ (t.titles(), "A|B|C");
    EXPECT_FALSE (tabs->getTile (1)->isFolded()) << "tabs never start folded";
    // The bar takes the top 24 pixels, which leaves 300 - 24 = 276 for the tile at the full width.
    EXPECT_EQ (tabs->getTileArea(), juce::Rectangle<int> (0, 24, 400, 276));

    // Written out: the selected tab and the children, a layout the check accepts, read back the same.
    const auto text = t.root->exportAsJSON();
    juce::var parsed;
    // The check also fills parsed, which the next lines read, so a failure has to stop the test
    // here.
    ASSERT_TRUE (LayoutJsonCheck::checkText (text, parsed).wasOk()) << text;
    EXPECT_EQ ((int) parsed["CurrentTab"], 1);
    EXPECT_EQ (parsed["Content"].size(), 3);

    FloatingTile again (nullptr, nullptr);
    ASSERT_TRUE (again.loadFromJSON (text).wasOk());
    again.setSize (400, 300);
    // Comparing the whole text catches a value that is lost, added or changed anywhere in the tree
    // on the way through a load, not just the selected tab.
    EXPECT_EQ (again.exportAsJSON(), text);

    // Tab numbers that name no tab select none.
    struct Case { const char* current; int expected; };

    // With three tabs, 3 is the first index past the end and 2 the last valid one, so both sides
    // of the limit are covered. 1e300 doesn't fit an int, and "x" is no number at all.
    for (const auto& c : { Case { "3", -1 }, Case { "-5", -1 }, Case { "1e300", -1 }, Case { "\"x\"", -1 }, Case { "2", 2 } })
    {
        // The value is inserted as raw JSON, so the quoted x arrives as a string and the others as
        // numbers.
        Tabs other ({ titled ("A"), titled ("B"), titled ("C") }, juce::String (", \"CurrentTab\": ") + c.current);
        EXPECT_EQ (other.tabs()->getCurrentTabIndex(), c.expected) << c.current;
    }

    // A thousand tabs are handled.
    juce::StringArray many;

    for (int i = 0; i < 1000; ++i)
        many.add (titled ("T"));

    // No CurrentTab is given here; only the number of tabs is checked.
    Tabs big (many);
    EXPECT_EQ (big.tabs()->getNumTabs(), 1000);
}

TEST (FloatingTabComponent, EachTabIsNamedAfterTheBestTitleOfItsPanel)
{
    struct Case
    {
        const char* name;
        // A full layout text rather than a title, so that a case can leave the title out or nest a
        // container.
        juce::String child;
        const char* runTimeTitle; // set by the panel while it runs (a connected module's name)
        const char* tab;
    };

    const Case cases[] = {
        { "a custom title", titled ("Mine"), "", "Mine" },
        { "a run-time title wins over the custom one", titled ("Mine"), "Module 1", "Module 1" },
        { "a run-time title without a custom one", "{\"Type\": \"Spacer\"}", "Module 2", "Module 2" },
        { "a container without a title takes its first child's", "{\"Type\": \"Tabs\", \"Content\": [" + titled ("Inner") + "]}", "", "Inner" },
        { "no title anywhere", "{\"Type\": \"Tabs\", \"Content\": []}", "", "Untitled" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second tab never changes and shows that renaming the first one leaves its neighbour
        // alone.
        Tabs t ({ c.child, titled ("Other") }, ", \"CurrentTab\": 0");
        auto* tabs = t.tabs();
        ASSERT_NE (tabs, nullptr);
        auto* panel = tabs->getTile (0)->getCurrentFloatingPanel();
        ASSERT_NE (panel, nullptr);

        // An empty run-time title means that the setter isn't called at all, which is not the same
        // as calling it with an empty text.
        if (juce::String (c.runTimeTitle).isNotEmpty())
            panel->setDisplayedTitle (c.runTimeTitle);

        tabs->resized(); // the layout names the tabs again
        // Read from the button bar itself, so this covers the names put on the buttons and not
        // just the function that works them out.
        EXPECT_EQ (tabs->getTabbedButtonBar().getTabNames()[0], c.tab);
        EXPECT_EQ (tabs->getTabbedButtonBar().getTabNames()[1], "Other");
    }
}

// The steps build on each other: each index refers to the order the previous step left behind, so
// moving or removing one changes what the later ones act on.
TEST (FloatingTabComponent, TheMenuClosesMovesSortsAndReplacesTabs)
{
    Tabs t ({ titled ("A"), titled ("B"), titled ("C"), titled ("D"), titled ("E") });
    auto* tabs = t.tabs();
    ASSERT_NE (tabs, nullptr);

    // The menu's items and their enabled states.
    const auto menu = tabs->createTabMenu (2);
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text + (it.getItem().isEnabled ? "" : "(off)")
                       + (it.getItem().isTicked ? "(ticked)" : ""));

    // The numbers are the item IDs, not positions: 7 is shown between 4 and 5. Separators are left
    // out, and an item that is disabled or ticked would carry a suffix and fail the comparison.
    EXPECT_EQ (items.joinIntoString (","), "1:Rename Tab,2:Export Tab as JSON,3:Replace Tab with JSON in clipboard,4:Close all tabs,"
                                           "7:Close other tabs,5:Move to front,6:Sort tabs");

    // Index 3 is D. It moves to index 0 and the others keep their order, each of A, B and C one
    // place further back.
    tabs->performTabMenuItem (3, FloatingTabComponent::moveToFront);
    EXPECT_EQ (t.titles(), "D|A|B|C|E");
    EXPECT_EQ (tabs->getTile (0)->getCurrentFloatingPanel()->getCustomTitle(), "D") << "children move with the tabs";

    // "Close other tabs" on the third keeps it alone.
    tabs->performTabMenuItem (2, FloatingTabComponent::closeOtherTabs);
    // Index 2 is B by now and no longer C, because D was moved in front.
    EXPECT_EQ (t.titles(), "B");
    // Tabs and tiles are counted separately, so a tile left behind without its tab would be
    // noticed.
    EXPECT_EQ (tabs->getNumTiles(), 1);

    // On the only tab the item is off.
    // The iterator keeps a reference to the menu, so the menu is held in a named object.
    const auto onlyTabMenu = tabs->createTabMenu (0);
    juce::PopupMenu::MenuItemIterator it (onlyTabMenu);
    // Starts as true so that a menu without the item fails the check below instead of passing by
    // accident.
    bool closeOthersEnabled = true;

    while (it.next())
        if (it.getItem().itemID == FloatingTabComponent::closeOtherTabs)
            closeOthersEnabled = it.getItem().isEnabled;

    EXPECT_FALSE (closeOthersEnabled);

    // Replace with clipboard text: a layout replaces the tab, other text changes nothing and says so.
    {
        // The system clipboard is shared by all programs on the desktop, so the lock is held from
        // the first copy to the last read.
        const test::ClipboardLock clipboard;
        const Windows windows (true);

        juce::SystemClipboard::copyTextToClipboard ("{ not json");
        tabs->performTabMenuItem (0, FloatingTabComponent::replaceTab);
        // The old tab is still there, so text that can't be parsed is turned down before anything
        // is removed.
        EXPECT_EQ (t.titles(), "B");
        ASSERT_EQ (windows.asked.size(), 1);
        EXPECT_TRUE (windows.asked[0].startsWith ("Invalid JSON: ")) << windows.asked[0];

        juce::SystemClipboard::copyTextToClipboard (titled ("New"));
        tabs->performTabMenuItem (0, FloatingTabComponent::replaceTab);
        EXPECT_EQ (t.titles(), "New");

        tabs->performTabMenuItem (0, FloatingTabComponent::exportTab);
        juce::var exported;
        ASSERT_TRUE (juce::JSON::parse (juce::SystemClipboard::getTextFromClipboard(), exported).wasOk());
        EXPECT_EQ (exported["Title"].toString(), "New");
    }

    tabs->performTabMenuItem (0, FloatingTabComponent::closeAllTabs);
    EXPECT_EQ (tabs->getNumTabs(), 0);
    EXPECT_EQ (tabs->getNumTiles(), 0);
}

TEST (FloatingTabComponent, ClosingATabWithAPanelAsksFirstAndTheAddButtonAppendsOne)
{
    Tabs t (juce::StringArray { titled ("Full"), "{\"Type\": \"Empty\"}" });
    auto* tabs = t.tabs();
    ASSERT_NE (tabs, nullptr);

    {
        const Windows no (false);
        // Answered with no: exactly one question must be asked, it must name the tab by its title,
        // and both tabs must remain.
        tabs->closeTab (0);
        ASSERT_EQ (no.asked.size(), 1);
        EXPECT_EQ (no.asked[0], "Delete tab: Do you want to delete the tab Full");
        EXPECT_EQ (tabs->getNumTabs(), 2) << "answered no";
    }

    {
        const Windows yes (true);
        // The empty tab goes first, which leaves the tab with a panel at index 0 for the next
        // call.
        tabs->closeTab (1);
        EXPECT_TRUE (yes.asked.isEmpty()) << "an empty tab goes without a question";
        EXPECT_EQ (tabs->getNumTabs(), 1);
        tabs->closeTab (0);
        // Still one in total: the empty tab added none, and the tab with a panel added this one.
        EXPECT_EQ (yes.asked.size(), 1);
        EXPECT_EQ (tabs->getNumTabs(), 0);
    }

    tabs->getAddButton().triggerClick();
    // triggerClick delivers the click as a message, so the tab appears only once the message loop
    // has run.
    ASSERT_TRUE (test::pumpUntil ([&] { return tabs->getNumTabs() == 1; }, 5000));
    EXPECT_TRUE (tabs->getTile (0)->isEmpty());
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);
}

TEST (FloatingTabComponent, BackAndForwardButtonsCycleAndTheBarIsPainted)
{
    Tabs t ({ titled ("A"), titled ("B"), titled ("C") }, ", \"CurrentTab\": 0");
    auto* tabs = t.tabs();
    ASSERT_NE (tabs, nullptr);

    // Calls mouseDown directly with a hand-made event, so no real mouse with extra buttons is
    // needed. The point (50, 100) lies below the 24-pixel bar, in the tile area.
    auto press = [&] (juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        tabs->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 100.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                           tabs, tabs, now, { 50.0f, 100.0f }, now, 1, false));
    };

    const auto back = juce::ModifierKeys (FloatingTabComponent::backButtonFlag);
    const auto forward = juce::ModifierKeys (FloatingTabComponent::forwardButtonFlag);

    press (back);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 2) << "before the first comes the last";
    press (forward);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0) << "after the last comes the first";
    press (forward);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);

    // With a single tab, one step forward wraps round to the same tab, so the selection must stay
    // at 0 and not run off the end.
    Tabs single (juce::StringArray { titled ("Only") }, ", \"CurrentTab\": 0");
    single.tabs()->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 50.0f }, forward, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                single.tabs(), single.tabs(), juce::Time::getCurrentTime(), { 5.0f, 50.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (single.tabs()->getCurrentTabIndex(), 0);

    // The bar beside the tabs: bgColour above the 4-pixel itemColour1 line.
    const auto image = tabs->createComponentSnapshot (tabs->getLocalBounds());
    // Column 397 of 400, close to the right edge and past the three tabs and the add button.
    const int x = tabs->getWidth() - 3;
    EXPECT_EQ (image.getPixelAt (x, 10).getARGB(), 0xff515151u);
    // Rows 19 and 20 lie on either side of the colour change, 24 - 4 = 20, so a line that is off
    // by one pixel fails.
    EXPECT_EQ (image.getPixelAt (x, 19).getARGB(), 0xff515151u);
    EXPECT_EQ (image.getPixelAt (x, 20).getARGB(), 0xff666666u);
    EXPECT_EQ (image.getPixelAt (x, 23).getARGB(), 0xff666666u);

    // The add button sits after the last tab, every tab has its close button.
    auto& bar = tabs->getTabbedButtonBar();
    EXPECT_EQ (tabs->getAddButton().getX(), bar.getTabButton (2)->getRight() + 4);
    EXPECT_NE (bar.getTabButton (0)->getExtraComponent(), nullptr);
    // A 16-pixel square with 2 pixels of space above and to its right: in a tab 100 wide it would
    // start at 82 and end at 98.
    EXPECT_EQ (bar.getTabButton (0)->getExtraComponent()->getBounds(),
               juce::Rectangle<int> (bar.getTabButton (0)->getWidth() - 18, 2, 16, 16));
}

/** A desktop window with named key mappings around a tile tree. */
struct KeyWindow : public juce::Component,
                   public TopLevelWindowWithKeyMappings
{
    // The content is shown but not owned, and its size is read only once, so it must have its
    // final size beforehand. Declare the window after the content so that it is destroyed first.
    explicit KeyWindow (juce::Component& content)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        // The component needs a native window of its own before it can be showing and take the
        // keyboard focus, both of which the test relies on.
        addToDesktop (0);
        setVisible (true);
    }

    ~KeyWindow() override { removeFromDesktop(); }

    juce::File keyMapFile() const override { return {}; }
};

TEST (FloatingTabComponent, TheCycleKeySelectsTheNextTabAndHandsTheFocusToTheTabs)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // An outer tab container holding one plain tab and one tab that is itself a tab
    // container with a cycle key: the key reaches the nested one through the root.
    const auto inner = juce::String ("{\"Type\": \"Tabs\", \"CycleKeyPress\": \"nextTab\", \"CurrentTab\": 0, \"Content\": [")
                       + titled ("A") + "," + titled ("B") + "," + titled ("C") + "]}";
    Tabs t ({ titled ("Plain"), inner }, ", \"CurrentTab\": 1");
    auto* nested = dynamic_cast<FloatingTabComponent*> (t.tabs()->getTile (1)->getContentComponent());
    ASSERT_NE (nested, nullptr);
    EXPECT_EQ (nested->getCycleKeyPress().toString(), "nextTab");
    EXPECT_TRUE (t.tabs()->getCycleKeyPress().isNull()) << "no key given, none stored";

    KeyWindow window (*t.root);
    const juce::KeyPress ctrlTab (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0);

    // The layout stores the name of a command and not a key. Until the window maps that name to a
    // key, the key press is left unhandled.
    EXPECT_FALSE (t.root->keyPressed (ctrlTab)) << "no command of that name yet";
    EXPECT_EQ (nested->getCurrentTabIndex(), 0);

    // The first argument must match the layout's CycleKeyPress text exactly, since that is the
    // link between the key and the container.
    window.addShortcut ("nextTab", "Tabs", "Show the next tab", ctrlTab);

    struct Step
    {
        juce::KeyPress key;
        bool handled;
        int selected;
    };

    // The steps share one container, so each selection follows from the one before: 0, 1, 2 and
    // back to 0. The last two rows must leave that 0 untouched.
    const Step steps[] = {
        { ctrlTab, true, 1 },
        { ctrlTab, true, 2 },
        { ctrlTab, true, 0 }, // after the last comes the first
        { juce::KeyPress (juce::KeyPress::tabKey), false, 0 }, // other modifiers: not the key
        { juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 0), false, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.key.getTextDescription());
        // The key goes in at the root, which has to find the nested container two levels further
        // down.
        EXPECT_EQ (t.root->keyPressed (s.key), s.handled);
        EXPECT_EQ (nested->getCurrentTabIndex(), s.selected);
    }

    EXPECT_EQ (t.tabs()->getCurrentTabIndex(), 1) << "the outer tabs have no cycle key";

    // The tab container takes the keys a little later.
    window.toFront (true);
    // The argument false leaves child components out, so the focus must be on the container
    // itself.
    EXPECT_TRUE (test::pumpUntil ([&] { return nested->hasKeyboardFocus (false); }, 3000));

    // A tab container that is not showing is passed over.
    t.tabs()->setCurrentTabIndex (0, true);
    // Selecting the outer tab 0 hides the nested container. This confirms the state the next check
    // depends on.
    EXPECT_FALSE (nested->isShowing());
    EXPECT_FALSE (t.root->keyPressed (ctrlTab));
    EXPECT_EQ (nested->getCurrentTabIndex(), 0);

    // Stepping without a selection starts at the first tab; backwards from the first is the last.
    nested->setCurrentTabIndex (-1, true);
    // From -1 one step forward gives 0. The step back from 0 then wraps round to 2, the last of
    // the three.
    nested->selectTabStep (1);
    EXPECT_EQ (nested->getCurrentTabIndex(), 0);
    nested->selectTabStep (-1);
    EXPECT_EQ (nested->getCurrentTabIndex(), 2);
}

TEST (FloatingTabComponent, TilesInTabsShowNoTitleFoldCloseOrMoveButtonsOutsideLayoutMode)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        const char* layoutData;
        bool layoutMode;
        bool title;
        // Rows that leave out the last two values get a Spacer and expect no fold button.
        const char* type = "Spacer";
        bool foldButton = false; // only a forced one: tabs have none of their own
    };

    // Layout mode lets a tab's tile show a title only as far as the other rules allow it.
    const Case cases[] = {
        { "plain", "{}", false, false, "Note" },
        { "layout mode on", "{}", true, true, "Note" },
        { "forced title", "{\"ForceShowTitle\": 2}", false, true },
        { "forced hidden in layout mode", "{\"ForceShowTitle\": 1}", true, false },
        { "folded (stored, then cleared by the tabs)", "{\"Folded\": 1}", false, false },
        { "forced fold button on an open tile in layout mode", "{\"ForceFoldButton\": 1}", true, false, "Note", true },
        { "a panel without a title bar in layout mode", "{}", true, false, "Spacer" },
        { "another panel without a title bar in layout mode", "{}", true, false, "TooltipPanel" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tabs t ({ "{\"Type\": \"" + juce::String (c.type) + "\", \"LayoutData\": " + juce::String (c.layoutData) + "}", titled ("B") },
                ", \"CurrentTab\": 0");
        // The mode is set on the root while the questions go to the child, so the child has to
        // look it up through its parents.
        t.root->layoutModeOn = c.layoutMode;
        auto* tile = t.tabs()->getTile (0);

        EXPECT_EQ (tile->getParentType(), FloatingTile::InTabs);
        EXPECT_EQ (tile->showTitle(), c.title);
        EXPECT_FALSE (tile->isFolded());
        EXPECT_EQ (tile->isFoldButtonShown(), c.foldButton);
        EXPECT_FALSE (tile->isCloseButtonShown()) << "a tab closes from its own button";
        EXPECT_FALSE (tile->canMoveOrResize());
        EXPECT_FALSE (tile->isMoveButtonShown());

        // The mode changed after the layout was done, so both tiles are laid out again by hand
        // before the buttons are looked at. The checks above test the rules, those below the real
        // visibility of the buttons.
        t.root->resized();
        tile->resized();
        EXPECT_EQ (tile->getFoldButton().isVisible(), c.foldButton);
        EXPECT_FALSE (tile->getCloseButton().isVisible());
        EXPECT_FALSE (tile->getResizeButton().isVisible());
    }
}

TEST (FloatingTabComponent, TheRootsSettingsFlagDecidesWhetherSettingsPanelsFillTheirLists)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Both values are run, so neither result can pass just because it is the default.
    for (const bool flag : { true, false })
    {
        SCOPED_TRACE (flag ? "flag set" : "flag cleared");
        auto root = std::make_unique<FloatingTile> (nullptr, nullptr);
        // Set before the load so that the flag is in place by the time the settings panel is
        // created.
        root->settingsWindowFlag = flag;
        ASSERT_TRUE (root->loadFromJSON ("{\"Type\": \"Tabs\", \"Content\": [{\"Type\": \"CustomSettings\"}]}").wasOk());

        auto* tabs = dynamic_cast<FloatingTabComponent*> (root->getContentComponent());
        ASSERT_NE (tabs, nullptr);
        auto* tile = tabs->getTile (0);
        // With the flag cleared, the child answers false although its own field, checked next, is
        // still true: the getter goes by the root.
        EXPECT_EQ (tile->getSettingsWindowFlag(), flag) << "a child answers with the root's flag";
        EXPECT_TRUE (tile->settingsWindowFlag) << "the child's own flag is never changed";

        auto* panel = dynamic_cast<CustomSettingsWindowPanel*> (tile->getContentComponent());
        ASSERT_NE (panel, nullptr);
        auto* voices = panel->getWindow().getComboBoxForProperty (CustomSettingsWindow::VoiceAmountMultiplier);
        ASSERT_NE (voices, nullptr);
        // The box exists in both runs. Only its filling depends on the flag.
        EXPECT_EQ (voices->getNumItems(), flag ? 4 : 0);
    }
}

} // namespace floating_tab_tests
} // namespace quor
