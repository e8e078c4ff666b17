// The menu-bar wrapper: bar layout (3 px gaps, never past the bar), the viewport below it, the
// zoom limit, the bookmark box that follows its tree and recalls ";"-joined values, and the
// repaint pass over buttons whose state changed.

#include "components/widgets/WrapperWithMenuBarBase.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace menu_bar_tests
{
using namespace quor;

struct Button : public juce::Component,
                public WrapperWithMenuBarBase::ButtonWithStateFunction
{
    // The width is the only thing the layout test varies; the height is that of the bar.
    explicit Button (int width) { setSize (width, WrapperWithMenuBarBase::barHeight); }
    bool hasChanged() override { ++asked; return changed; }
    void paint (juce::Graphics&) override { ++painted; }
    bool changed = false;
    // How often the repaint pass asked this button, and how often it was painted.
    int asked = 0, painted = 0;
};

struct TestWrapper : public WrapperWithMenuBarBase
{
    // The items are added in this body because they need itemWidths and bookmarks, which are set
    // after the base constructor has run. A virtual call from the base would not reach the
    // override below either.
    explicit TestWrapper (juce::Array<int> widths, bool withBookmarks = false)
        : WrapperWithMenuBarBase (new juce::Component()), itemWidths (widths), bookmarks (withBookmarks)
    {
        getViewport().getContentComponent()->setSize (800, 600);
        addBarItems();
    }

    // rebuildBar comes through here again, so a test changes itemWidths first and then rebuilds.
    void addBarItems() override
    {
        for (int w : itemWidths)
            addBarItem (new Button (w));

        if (bookmarks)
            addBookmarkBox();
    }

    // Returns the new bookmark's index in the tree, or -1 when there is none to add, which the box
    // turns into "nothing selected".
    int addBookmark() override
    {
        if (nextBookmark.isEmpty())
            return -1;

        // "ID" is the text the box shows; "Value" holds the joined values that are split before
        // recallBookmark gets them.
        juce::ValueTree b ("Bookmark");
        b.setProperty ("ID", nextBookmark, nullptr);
        b.setProperty ("Value", "x;y", nullptr);
        tree.appendChild (b, nullptr);
        return tree.getNumChildren() - 1;
    }

    // Joined with "|" instead of ";" so that the test sees the split: "a;b;c" must arrive as three
    // strings and is recorded as "a|b|c".
    void recallBookmark (const juce::StringArray& values) override { recalled.add (values.joinIntoString ("|")); }
    juce::ValueTree getBookmarkTree() override { return tree; }
    void addButton (const juce::String&) override {}

    juce::Array<int> itemWidths;
    bool bookmarks;
    // A ValueTree is a handle to shared data, so the copy from getBookmarkTree still sees children
    // that are appended here later.
    juce::ValueTree tree { "Bookmarks" };
    juce::String nextBookmark;
    juce::StringArray recalled;
};

TEST (MenuBarWrapper, ItemsSitLeftToRightThreePixelsApartAndNeverPastTheBar)
{
    // Each x is the previous x plus its width plus 3: 0, 0 + 24 + 3 = 27, 27 + 10 + 3 = 40, 40 +
    // 100 + 3 = 143. The last item starts inside the bar, so it keeps its place although 143 + 150
    // is more than 200.
    TestWrapper w (juce::Array<int> ({ 24, 10, 100, 150 }));
    w.setSize (200, 300);
    EXPECT_EQ (w.getBarItem (0)->getX(), 0);
    EXPECT_EQ (w.getBarItem (1)->getX(), 27);
    EXPECT_EQ (w.getBarItem (2)->getX(), 40);
    EXPECT_EQ (w.getBarItem (3)->getX(), 143);
    EXPECT_EQ (w.getViewport().getBounds(), juce::Rectangle<int> (0, 24, 200, 276));
    EXPECT_FLOAT_EQ (w.getViewport().getMaxZoomFactor(), 1.5f);

    // The third item would start at 153 + 150 + 3 = 306 and is held at the bar's width, 200.
    TestWrapper crowded (juce::Array<int> ({ 150, 150, 150 }));
    crowded.setSize (200, 300);
    EXPECT_EQ (crowded.getBarItem (1)->getX(), 153);
    EXPECT_EQ (crowded.getBarItem (2)->getX(), 200) << "at the right end, not beyond";

    // Lower than the 24 px bar: 20 - 24 would be negative, so the viewport's height has to stop at
    // 0. The layout callback must still be called with the content.
    TestWrapper low (juce::Array<int> ({ 24 }));
    juce::Component* laidOut = nullptr;
    low.layoutCallback = [&laidOut] (juce::Component* c) { laidOut = c; };
    low.setSize (200, 20);
    EXPECT_EQ (low.getViewport().getHeight(), 0) << "a 20 px wrapper is all bar";
    EXPECT_EQ (laidOut, low.getViewport().getContentComponent());

    // Zoom stops at 1.5.
    for (int i = 0; i < 20; ++i)
        low.getViewport().changeZoom (true);
    EXPECT_FLOAT_EQ (low.getViewport().getZoomFactor(), 1.5f);

    // A rebuild replaces the items.
    w.itemWidths = { 30 };
    w.rebuildBar();
    EXPECT_EQ (w.getNumBarItems(), 1);
}

TEST (MenuBarWrapper, TheBookmarkBoxFollowsItsTreeAndRecallsValues)
{
    TestWrapper w (juce::Array<int> ({ 24 }), true);
    w.setSize (400, 300);
    auto* box = w.getBookmarkBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getWidth(), 100);
    // With an empty tree the box holds just the entry that adds a bookmark, with id 1.
    ASSERT_EQ (box->getNumItems(), 1);
    EXPECT_EQ (box->getItemText (0), "Add new bookmark");
    EXPECT_EQ (box->getItemId (0), 1);

    // "Add new bookmark" without a new one leaves no selection.
    box->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (box->getSelectedId(), 0);

    // Appended after the box was filled, so the box has to react to the tree. The bookmark takes
    // id 1 and "Add new bookmark" moves to id 2.
    juce::ValueTree b ("Bookmark");
    b.setProperty ("ID", "Three", nullptr);
    b.setProperty ("Value", "a;b;c", nullptr);
    w.tree.appendChild (b, nullptr);
    ASSERT_EQ (box->getNumItems(), 2) << "the tree's children are the entries";
    EXPECT_EQ (box->getItemText (0), "Three");

    box->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (w.recalled, juce::StringArray ({ "a|b|c" }));

    // Now addBookmark has something to add: it returns index 1, and the box selects that entry
    // instead of clearing itself.
    w.nextBookmark = "Mine";
    box->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (box->getNumItems(), 3);
    EXPECT_EQ (box->getText(), "Mine") << "the new bookmark is selected";
}

TEST (MenuBarWrapper, TheRepaintPassAsksEveryStateButton)
{
    TestWrapper w (juce::Array<int> ({ 24, 24 }));
    w.setSize (200, 100);
    auto* first = dynamic_cast<Button*> (w.getBarItem (0));
    auto* second = dynamic_cast<Button*> (w.getBarItem (1));
    second->changed = true;
    // Called directly, before any message is pumped, so the counts are exactly 1. The unchanged
    // button must be asked too.
    w.timerCallback();
    EXPECT_EQ (first->asked, 1);
    EXPECT_EQ (second->asked, 1);
    ASSERT_TRUE (test::pumpUntil ([&] { return w.isTimerRunning() && first->asked > 1; }, 5000)) << "every 100 ms";
}

} // namespace menu_bar_tests
