// The pool tables and their previews: the preview's markdown of an entry (embedded, a negative
// hash code, metadata), the empty preview, the table's layout below a title bar, rows and
// cells from the pool, row shading, the row menu, the drag pictures, the double click into the
// last active code editor, and a pool that goes away under the table.

#include "WidgetTestSupport.h"
#include "components/code_editor/FullEditor.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/ExternalFileTable.h"
#include "compression/pools/PoolCollection.h"
#include "quor_test/MessagePump.h"
#include "scripting/tests/ImagePoolTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{

juce::Image picture (int w, int h, juce::Colour c)
{
    juce::Image i (juce::Image::ARGB, w, h, true);
    i.clear (i.getBounds(), c);
    return i;
}

/** A controller whose image pool holds three pictures, and a tile showing the "ImagePool"
    table with its title bar. */
struct PoolTable
{
    PoolTable()
    {
        project.write (picture (512, 256, juce::Colours::red), "wide.png");
        project.write (picture (20, 20, juce::Colours::green), "small.png");
        project.write (picture (30, 10, juce::Colours::blue), "strip.png");

        auto& pool = mc.getResourcePools()->getImagePool();

        for (auto name : { "wide.png", "small.png", "strip.png" })
            held.add (pool.loadFromReference (PoolReference (&pool.getHost(), "{PROJECT_FOLDER}" + juce::String (name), pool.getFolderType()), LoadStrong));

        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse ("{\"Type\": \"ImagePool\", \"LayoutData\": {\"ForceShowTitle\": 2}}"));
        tile->setSize (400, 300);
    }

    ~PoolTable()
    {
        tile.reset();
        held.clear();
    }

    ImagePoolTable* table() const { return dynamic_cast<ImagePoolTable*> (tile->getContentComponent()); }

    MainController mc;
    std::unique_ptr<test::ImagePoolProject> projectHolder = std::make_unique<test::ImagePoolProject> (mc);
    test::ImagePoolProject& project = *projectHolder;
    juce::Array<ImagePool::ManagedPtr> held;
    std::unique_ptr<FloatingTile> tile;
};

} // namespace

TEST (PoolPreview, MarkdownOfAnEmbeddedEntryWithANegativeHashAndOneMetadataLine)
{
    // Find a reference text whose hash code is negative.
    PoolReference ref;

    for (int i = 0; i < 1000 && ref.getHashCode() >= 0; ++i)
        ref = PoolReference::embedded ("picture" + juce::String (i) + ".png", FileHandlerBase::Images, nullptr);

    ASSERT_LT (ref.getHashCode(), 0);
    ASSERT_TRUE (ref.isEmbeddedReference());

    PoolEntry<juce::Image> entry (ref);
    auto* meta = new juce::DynamicObject();
    meta->setProperty ("Width", 64);
    entry.additionalData = juce::var (meta);

    const auto expected = "### File  \n**File:** Embedded  \n**Reference:** `" + ref.getReferenceString() + "`  \n**Hashcode:** "
                          + juce::String (ref.getHashCode()) + "  \n### Metadata  \n**Width**: 64  \n### Preview  \n![preview](/images/preview)  \n";
    EXPECT_EQ (ImagePoolTable::PreviewComponent::createMarkdownText (&entry), expected);
    EXPECT_TRUE (expected.contains ("**Hashcode:** -"));

    // Without a metadata object the section is left out; an empty object keeps the heading.
    entry.additionalData = 5;
    EXPECT_FALSE (ImagePoolTable::PreviewComponent::createMarkdownText (&entry).contains ("Metadata"));
    entry.additionalData = juce::var (new juce::DynamicObject());
    EXPECT_TRUE (ImagePoolTable::PreviewComponent::createMarkdownText (&entry).contains ("### Metadata  \n### Preview"));
}

TEST (PoolPreview, NoEntryIsAnEmpty256By20PreviewAndAnEntryShowsItsPicture)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ImagePoolTable::PreviewComponent none (nullptr);
    EXPECT_EQ (none.getWidth(), 256);
    EXPECT_EQ (none.getHeight(), 20);
    EXPECT_TRUE (ImagePoolTable::PreviewComponent::createMarkdownText (nullptr).isEmpty());

    PoolEntry<juce::Image> entry (PoolReference::embedded ("x.png", FileHandlerBase::Images, nullptr));
    entry.data = picture (400, 100, juce::Colours::red);

    {
        ImagePoolTable::PreviewComponent preview (&entry);
        EXPECT_EQ (preview.getWidth(), 256);
        EXPECT_GT (preview.getHeight(), 64 + 20) << "the picture, 256 x 64, is part of the height";

        const auto shot = preview.createComponentSnapshot (preview.getLocalBounds());
        int red = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                red += shot.getPixelAt (x, y).getRed() > 200 && shot.getPixelAt (x, y).getGreen() < 50 ? 1 : 0;

        EXPECT_GT (red, 200 * 50) << "the entry's picture is drawn";
    }

    // The provider answers every link with the picture, and nothing once the entry is gone.
    auto e = std::make_unique<PoolEntry<juce::Image>> (PoolReference::embedded ("y.png", FileHandlerBase::Images, nullptr));
    e->data = picture (100, 50, juce::Colours::blue);
    ImagePoolTable::PreviewComponent::TypedImageProvider provider (nullptr, e.get());
    EXPECT_EQ (provider.getImage (MarkdownLink(), 256.0f).getWidth(), 100);
    EXPECT_EQ (provider.getImage (MarkdownLink(), 40.0f).getWidth(), 40);
    EXPECT_EQ (provider.getId().toString(), "PoolPreviewImageProvider");
    EXPECT_EQ (provider.getPriority(), 2);
    e.reset();
    EXPECT_FALSE (provider.getImage (MarkdownLink(), 256.0f).isValid());
}

TEST (PoolTable, LayoutBelowTheTitleRowsCellsAndShading)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PoolTable t;
    auto* table = t.table();
    ASSERT_NE (table, nullptr);
    ASSERT_TRUE (t.tile->showTitle());
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getNumRows() == 3; }));

    // The strip below the 18-px title: the button at its right end from y 22, the table at 50.
    EXPECT_EQ (table->getTable().getBounds(), juce::Rectangle<int> (0, 50, 400, 300 - 18 - 32));
    EXPECT_EQ (table->getTable().getHeader().getColumnWidth (1), 300);
    EXPECT_EQ (table->getTable().getHeader().getNumColumns (true), 3);
    EXPECT_EQ (table->getTable().getHeader().getColumnName (3), "References");

    auto shot = test::paintToImage (*table);
    int statistics = 0;
    for (int y = 22; y < 46; ++y)
        for (int x = 4; x < 200; ++x)
            statistics += shot.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (statistics, 30) << "the statistics line is drawn in the strip";

    // Rows: odd ones shaded, a selected row darker on top.
    auto rowColour = [&] (int row, bool selected)
    {
        juce::Image img (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (img);
        g.fillAll (juce::Colour (0xff3d3d3d));
        table->paintRowBackground (g, row, 10, 10, selected);
        return img.getPixelAt (5, 5);
    };

    const auto base = juce::Colour (0xff3d3d3d);
    EXPECT_EQ (rowColour (0, false), base);
    EXPECT_GT (rowColour (1, false).getBrightness(), base.getBrightness());
    EXPECT_LT (rowColour (1, true).getBrightness(), rowColour (1, false).getBrightness());
    EXPECT_LT (rowColour (0, true).getBrightness(), base.getBrightness());

    // Cells: the pool's row texts; the reference text first.
    const auto texts = t.mc.getResourcePools()->getImagePool().getTextDataOfEntry (0);
    EXPECT_EQ (texts[0], "{PROJECT_FOLDER}wide.png");
}

TEST (PoolTable, MenuDragPicturesAndTheDoubleClickIntoTheLastEditor)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PoolTable t;
    auto* table = t.table();
    ASSERT_NE (table, nullptr);

    auto m = table->createRowMenu (0);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
    EXPECT_EQ (items.joinIntoString (","), "1 Properties,2 Show in Explorer,4 Reload File,3 Load all ImagePool into pool");

    MidiFilePoolTable midi (t.tile.get());
    auto mm = midi.createRowMenu (0);
    juce::PopupMenu::MenuItemIterator it (mm);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Load all MidiFilePool into pool");

    // A right click runs the menu; "Load all" loads the folder's fourth picture.
    t.project.write (picture (8, 8, juce::Colours::white), "late.png");
    table->menuRunner = [] (const juce::PopupMenu&) { return (int) ImagePoolTable::loadAllFiles; };
    table->cellClicked (0, 1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::rightButtonModifier,
                                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, table, table, juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getNumRows() == 4; }));

    // "Load all" lists the folder's pictures by name: late, small, strip, wide.
    // Drag pictures: the first selected row's picture at most 256 wide (row 0 without selection,
    // the 8 x 8 late.png, is not scaled up).
    auto first = table->createDragImage();
    EXPECT_EQ (first.getWidth(), 8);
    EXPECT_EQ (first.getHeight(), 8);
    table->getTable().updateContent();
    table->getTable().selectRow (3);
    auto img = table->createDragImage();
    EXPECT_EQ (img.getWidth(), 256);
    EXPECT_EQ (img.getHeight(), 128);
    EXPECT_EQ (img.getPixelAt (100, 60), juce::Colour (juce::Colours::red));
    table->getTable().selectRow (1);
    EXPECT_EQ (table->getLastSelectedRow(), 1);
    auto& pool = t.mc.getResourcePools()->getImagePool();
    EXPECT_EQ (table->createDragImage().getWidth(), pool.getWeakReferenceToEntry (pool.getReferenceOfEntry (1)).getData()->getWidth());
    int x = 0, y = 0;
    const auto snapshot = table->getTable().createSnapshotOfRows ({}, x, y);
    EXPECT_EQ (x, 256);
    EXPECT_EQ (y, 128);
    EXPECT_EQ (snapshot.getScale(), 1.0);

    juce::SparseSet<int> rows;
    rows.addRange ({ 1, 2 });
    const auto description = table->getDragSourceDescription (rows);
    EXPECT_EQ (description["Reference"].toString(), pool.getReferenceOfEntry (1).getReferenceString());
    EXPECT_TRUE (description.hasProperty ("HashCode"));
    EXPECT_TRUE (table->getDragSourceDescription ({}).isVoid());

    // The double click inserts the reference into the last active editor, and nothing without.
    EXPECT_FALSE (table->insertReferenceIntoEditor (0));
    juce::CodeDocument code;
    mcl::TextDocument doc (code);
    mcl::FullEditor editor (doc);
    juce::Component holder;
    holder.addChildComponent (editor);
    t.mc.setLastActiveEditor (&holder);
    EXPECT_TRUE (table->insertReferenceIntoEditor (2));
    EXPECT_EQ (code.getAllContent(), pool.getReferenceOfEntry (2).getReferenceString());
    EXPECT_TRUE (code.getAllContent().startsWith ("{PROJECT_FOLDER}"));
    t.mc.setLastActiveEditor (nullptr);

    // An empty pool: the drag picture is the 256 x 128 "Missing" placeholder.
    t.held.clear();
    t.mc.getResourcePools()->getImagePool().clearEntries();
    table->attachToPool();
    EXPECT_EQ (table->getNumRows(), 0);
    EXPECT_EQ (table->createDragImage().getHeight(), 128);
}

TEST (PoolTable, AnEmbeddedEntryOffersNoFileToShowAndItsPreviewSaysEmbedded)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PoolTable t;
    auto& pool = t.mc.getResourcePools()->getImagePool();

    // The pool's data written and read back: its entries then come from the embedded data
    // (listed in this pool, not in the process-wide cache that other tests' pictures share).
    pool.setUseSharedCache (false);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (pool.getDataProvider().writePool (out).wasOk());
    t.held.clear();
    pool.clearEntries();
    ASSERT_TRUE (pool.getDataProvider().restorePool (new juce::MemoryInputStream (out.getMemoryBlock(), true)).wasOk());
    const auto refs = pool.getDataProvider().getListOfAllEmbeddedReferences();
    ASSERT_EQ (refs.size(), 3);
    t.held.add (pool.loadFromReference (refs[0], LoadStrong));

    auto* table = t.table();
    ASSERT_NE (table, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getNumRows() == 1; }));
    ASSERT_TRUE (pool.getReferenceOfEntry (0).isEmbeddedReference());

    auto m = table->createRowMenu (0);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
    EXPECT_EQ (items.joinIntoString (","), "Properties,Show in Explorer (off),Reload File,Load all ImagePool into pool");

    auto entry = pool.getWeakReferenceToEntry (pool.getReferenceOfEntry (0));
    ASSERT_NE (entry.get(), nullptr);
    EXPECT_TRUE (ImagePoolTable::PreviewComponent::createMarkdownText (entry.get()).contains ("**File:** Embedded  \n"));
}

TEST (PoolTable, APoolThatGoesAwayLeavesAnEmptyTable)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto t = std::make_unique<PoolTable>();
    auto* table = t->table();
    ASSERT_NE (table, nullptr);
    ASSERT_EQ (table->getNumRows(), 3);

    // The table outlives the pools: no rows, empty cells, nothing to drag or insert.
    t->held.clear();
    t->projectHolder.reset();

    EXPECT_EQ (table->getPool(), nullptr);
    EXPECT_EQ (table->getNumRows(), 0);
    juce::Image img (juce::Image::ARGB, 50, 20, true);
    juce::Graphics g (img);
    table->paintCell (g, 0, 1, 50, 20, false);
    EXPECT_EQ (img.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_FALSE (table->insertReferenceIntoEditor (0));
    EXPECT_TRUE (table->getDragSourceDescription ({}).isVoid());
    EXPECT_EQ (table->createDragImage().getHeight(), 128);
}

} // namespace quor
