// The markdown editor panel beside its preview and an image pool table, on the test's own X
// display: a headline typed into the editor (xdotool) shows in the preview after the pause and
// on screen, Ctrl+S saves it; in the pool table the statistics line and the shaded rows are on
// screen, a click selects a row, a right click opens the entry's preview with its picture and a
// double click puts the entry's reference into the last active code editor.

#include "components/tests/PreviewTestSupport.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "components/floating_tiles/ComponentWithBackendConnection.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "components/markdown/QuorMarkdownPreview.h"
#include "components/panels/ExternalFileTable.h"
#include "compression/pools/PoolCollection.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ScreenGrab.h"
#include "scripting/tests/ImagePoolTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;

struct TileWindow : public juce::Component,
                public ComponentWithBackendConnection
{
    explicit TileWindow (const juce::String& layout, MainController* mc = nullptr) : root (mc, nullptr, juce::JSON::parse (layout))
    {
        setOpaque (true);
        addAndMakeVisible (root);
    }

    ~TileWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    FloatingTile* getRootFloatingTile() override { return &root; }

    bool show (juce::Rectangle<int> area)
    {
        setBounds (area);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
        // The window takes the input focus before any click: on a loaded machine a click alone
        // did not always bring it there in time, and the editor never got the keyboard focus.
        return test::pumpUntil ([&] { return isShowing() && getPeer() != nullptr; }, 30000)
               && test::xdotoolWhilePumping ({ "windowfocus", "--sync", juce::String ((juce::pointer_sized_uint) getPeer()->getNativeHandle()) })
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "5", "5" });
    }

    FloatingTile root;
};

int countBrighterThan (const juce::Image& image, float brightness)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > brightness ? 1 : 0;

    return n;
}

juce::Image picture (int w, int h, juce::Colour c)
{
    juce::Image i (juce::Image::ARGB, w, h, true);
    i.clear (i.getBounds(), c);
    return i;
}

} // namespace

TEST (MarkdownEditorOnScreen, ATypedHeadlineShowsInThePreviewAfterThePauseAndCtrlSSavesIt)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::PreviewDocs docs;
    TileWindow w ("{\"Type\": \"Markdown Editor\"}");
    QuorMarkdownPreview preview (docs.holder);
    w.addAndMakeVisible (preview);
    w.root.setBounds (0, 0, 500, 600);
    preview.setBounds (500, 0, 600, 600);
    ASSERT_TRUE (w.show ({ 20, 20, 1100, 600 }));

    auto* panel = dynamic_cast<MarkdownEditorPanel*> (w.findFirstPanelOfType ("Markdown Editor"));
    ASSERT_NE (panel, nullptr);
    const auto page = docs.docs.getChildFile ("draft.md");
    page.replaceWithText ("");
    preview.openPageInEditor (MarkdownLink (docs.docs, "/draft"), false);
    ASSERT_EQ (panel->getCurrentFile(), page);
    ASSERT_EQ (panel->getPreview(), &preview);

    // Click into the editor and type a headline.
    auto& editor = panel->getEditor().editor;
    ASSERT_TRUE (test::clickAt (editor, { 200, 100 }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.hasKeyboardFocus (true); }, 10000));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "# Hello screen" }));

    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getDocument().getAllContent() == "# Hello screen"; }, 10000))
        << panel->getDocument().getAllContent();
    ASSERT_TRUE (test::pumpUntil ([&] { return preview.getRenderer().getCurrentText() == "# Hello screen"; }, 10000));
    EXPECT_GE (panel->getSyncer()->getNumRenders(), 1);

    // The headline on screen: bright text pixels on the preview's page.
    auto& pageComponent = preview.getInternalComponent();
    const auto area = pageComponent.getScreenBounds().getIntersection (preview.getViewport().getScreenBounds()).withHeight (80);
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (area);
        return shot.isValid() && countBrighterThan (shot, 0.7f) > 150;
    }, 20000)) << "the headline in the preview";

    // Ctrl+S asks to overwrite the page; yes writes the typed text.
    juce::StringArray asked;
    auto previous = PresetHandler::setWindowFunction ([&] (PresetHandler::WindowKind, const juce::String& title, const juce::String&, int)
    {
        asked.add (title);
        return true;
    });

    ASSERT_TRUE (xdotool ({ "key", "ctrl+s" }));
    const bool saved = test::pumpUntil ([&] { return page.loadFileAsString() == "# Hello screen"; }, 10000);
    PresetHandler::setWindowFunction (previous);
    ASSERT_TRUE (saved);
    EXPECT_EQ (asked.joinIntoString (","), "Overwrite file");
}

TEST (PoolTableOnScreen, RowsOnScreenAClickSelectsARightClickPreviewsADoubleClickInserts)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    MainController mc;
    test::ImagePoolProject project (mc);
    project.write (picture (200, 100, juce::Colour (0xffff2020)), "wide.png");
    project.write (picture (20, 20, juce::Colours::green), "small.png");
    project.write (picture (30, 10, juce::Colours::blue), "strip.png");

    auto& pool = mc.getResourcePools()->getImagePool();
    juce::Array<ImagePool::ManagedPtr> held;

    for (auto name : { "wide.png", "small.png", "strip.png" })
        held.add (pool.loadFromReference (PoolReference (&pool.getHost(), "{PROJECT_FOLDER}" + juce::String (name), pool.getFolderType()), LoadStrong));

    TileWindow w ("{\"Type\": \"ImagePool\", \"LayoutData\": {\"ForceShowTitle\": 2}}", &mc);
    w.root.setBounds (0, 0, 500, 300);
    ASSERT_TRUE (w.show ({ 30, 30, 500, 300 }));

    auto* table = dynamic_cast<ImagePoolTable*> (w.root.getContentComponent());
    ASSERT_NE (table, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getNumRows() == 3; }));

    // The statistics line in the strip from y 22, and row 1 shaded against row 0.
    auto& list = table->getTable();
    const auto row0 = list.getRowPosition (0, true);
    const auto row1 = list.getRowPosition (1, true);
    juce::Image strip, rows;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        strip = test::grabScreen (juce::Rectangle<int> (4, 22, 300, 24) + table->getScreenPosition());
        rows = test::grabScreen (list.getScreenBounds().withTrimmedTop (row0.getY()).withHeight (row0.getHeight() * 2));
        return strip.isValid() && rows.isValid() && countBrighterThan (strip, 0.5f) > 30;
    }, 20000)) << "the statistics line";

    const auto emptyX = rows.getWidth() - 20; // right of the texts
    EXPECT_GT (rows.getPixelAt (emptyX, row1.getCentreY() - row0.getY()).getBrightness(),
               rows.getPixelAt (emptyX, row0.getCentreY() - row0.getY()).getBrightness()) << "odd rows are shaded";

    // A click selects row 1.
    ASSERT_TRUE (test::clickAt (list, row1.getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getLastSelectedRow() == 1 && list.isRowSelected (1); }, 10000));

    // A right click on row 0 with "Properties" chosen opens its preview with the picture.
    table->menuRunner = [] (const juce::PopupMenu&) { return (int) ImagePoolTable::properties; };
    const auto row0Screen = list.localPointToGlobal (row0.getCentre());
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (row0Screen.x), juce::String (row0Screen.y) }) && xdotool ({ "click", "3" }));

    ImagePoolTable::PreviewComponent* preview = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                for (auto* c : box->getChildren())
                    if (auto* p = dynamic_cast<ImagePoolTable::PreviewComponent*> (c))
                        preview = p;

        return preview != nullptr && preview->isShowing();
    }, 10000));

    EXPECT_TRUE (preview->getRenderer().getCurrentText().contains ("{PROJECT_FOLDER}wide.png"));
    juce::Image previewShot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        previewShot = test::grabScreen (preview->getScreenBounds());
        int red = 0;
        for (int y = 0; y < previewShot.getHeight(); ++y)
            for (int x = 0; x < previewShot.getWidth(); ++x)
            {
                const auto c = previewShot.getPixelAt (x, y);
                red += c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80 ? 1 : 0;
            }
        return red > 200 * 100 * 8 / 10;
    }, 20000)) << "the entry's picture in the preview";

    if (auto* box = preview->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();

    // A double click on row 2 inserts its reference into the last active editor.
    juce::CodeDocument code;
    mcl::TextDocument doc (code);
    mcl::FullEditor editor (doc);
    mc.setLastActiveEditor (&editor);
    const auto row2 = list.getRowPosition (2, true);
    const auto row2Screen = list.localPointToGlobal (row2.getCentre());
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (row2Screen.x), juce::String (row2Screen.y) }) && xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" }));
    const bool inserted = test::pumpUntil ([&] { return code.getAllContent() == pool.getReferenceOfEntry (2).getReferenceString(); }, 10000);
    mc.setLastActiveEditor (nullptr);
    EXPECT_TRUE (inserted) << code.getAllContent();
}

} // namespace quor
