#pragma once

#include "compression/pools/SharedPoolBase.h"
#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/look_and_feel/TableHeaderLookAndFeel.h"
#include "expansions/ExpansionHandler.h"
#include "tools/markdown/MarkdownRenderer.h"

namespace quor
{

/** The icons of the pool tables ("Pool Table Icons"): "preview" and "reload", looked up in
    lower case. */
struct PoolTableIcons : public PathFactory
{
    juce::String getId() const override { return "Pool Table Icons"; }
    juce::Path createPath (const juce::String& name) override;
};

/** A floating-tile panel that lists one resource pool: the pool's statistics in a strip at the
    top (with a "Preview" button at its right end) and a table of its entries ("File Name",
    "Size", "References"; the pool's order, never sorted). A right click on a row offers
    "Properties" (a preview of the entry in a call-out box), "Show in Explorer" (not for
    embedded entries), "Reload File" and "Load all <type> into pool"; a double click inserts
    the entry's reference text into the last active code editor; rows drag out with their
    reference description and a preview picture.

    One template for the four pools: T = juce::Image ("ImagePool"), juce::AudioBuffer<float>
    ("AudioFilePool"), juce::ValueTree ("SampleMapPool") and SharedFileReference<juce::MidiFile>
    ("MidiFilePool"). The panel shows the pool of the current expansion, or the controller's,
    and moves when the current expansion changes.

    The pool is held weakly: once it is gone the table is empty, cells draw nothing and the
    menu, the double click and the drag do nothing. Message thread only (pool changes are
    delivered there; a reload notice from a loading thread is ignored).
*/
template <class T>
class ExternalFileTableBase : public juce::Component,
                              public FloatingTileContent,
                              public juce::TableListBoxModel,
                              public PoolBase::Listener,
                              public juce::DragAndDropContainer,
                              public juce::Button::Listener,
                              public ExpansionHandler::Listener
{
public:
    using Pool = SharedPoolBase<T>;

    /** The table: its drag picture is the dragged entry's preview. */
    class CustomSnapshotTableListBox : public juce::TableListBox
    {
    public:
        explicit CustomSnapshotTableListBox (ExternalFileTableBase& p) : parent (p) {}
        juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

    private:
        ExternalFileTableBase& parent;
    };

    /** A description of one entry (file, reference, hash code, metadata) with its picture,
        rendered as markdown; built once. */
    class PreviewComponent : public juce::Component
    {
    public:
        /** Answers every image link with the entry's picture (null once the entry is gone). */
        class TypedImageProvider : public MarkdownParser::ImageProvider
        {
        public:
            TypedImageProvider (MarkdownParser* p, PoolEntry<T>* e) : ImageProvider (p), entry (e) {}
            int getPriority() const override { return 2; }
            juce::Image getImage (const MarkdownLink&, float width) override;
            ImageProvider* clone (MarkdownParser* newParser) const override { return new TypedImageProvider (newParser, entry.get()); }
            juce::Identifier getId() const override { return "PoolPreviewImageProvider"; }

        private:
            juce::WeakReference<PoolEntry<T>> entry;
        };

        explicit PreviewComponent (PoolEntry<T>* entry);

        /** The markdown text describing the entry (empty for none). */
        static juce::String createMarkdownText (PoolEntry<T>* entry);

        void paint (juce::Graphics& g) override;

        MarkdownRenderer& getRenderer() noexcept { return renderer; }

    private:
        juce::WeakReference<PoolEntry<T>> entry;
        MarkdownRenderer renderer;
    };

    enum MenuItems
    {
        properties = 1,
        showInExplorer = 2,
        loadAllFiles = 3,
        reloadFile = 4
    };

    explicit ExternalFileTableBase (FloatingTile* parent);
    ~ExternalFileTableBase() override;

    static juce::Identifier getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return true; }

    /** The entry's picture at the width (the drag picture and the preview's image). */
    static juce::Image getPreviewImage (const T* data, float width);

    /** The pool of the current expansion, else the controller's; null without either. */
    Pool* findPool() const;

    /** Re-attaches to the pool of the current expansion (or the controller's). */
    void attachToPool();

    Pool* getPool() const { return pool.get(); }
    CustomSnapshotTableListBox& getTable() noexcept { return table; }
    int getLastSelectedRow() const noexcept { return lastSelectedRow; }

    /** The row menu; the entry "Show in Explorer" disabled for embedded entries. */
    juce::PopupMenu createRowMenu (int row);

    /** Runs a row menu result (0: nothing). */
    void performMenuAction (int result, int row);

    /** Inserts the row's reference text into the last active code editor; false when there
        is no pool, no valid reference or no editor. */
    bool insertReferenceIntoEditor (int row);

    /** The drag picture of the selected rows (row 0 when none is selected). */
    juce::Image createDragImage();

    /** Replaces the synchronous row menu (tests); it returns the chosen result. */
    std::function<int (const juce::PopupMenu&)> menuRunner;

    // juce::Component
    void paint (juce::Graphics& g) override;
    void resized() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override { lastSelectedRow = lastRowSelected; }
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // PoolBase::Listener
    void onEntryAdded (PoolBase*) override { refresh(); }
    void onEntryRemoved (PoolBase*) override { refresh(); }
    void onEntryChanged (PoolBase*, PoolReference) override { refresh(); }

    // juce::Button::Listener: the "Preview" button has no action.
    void buttonClicked (juce::Button*) override {}

    // ExpansionHandler::Listener
    void currentExpansionChanged (Expansion*) override { attachToPool(); }

    static constexpr int statisticsTop = 4;
    static constexpr int stripHeight = 32;

private:
    void refresh();
    juce::String cellText (int row, int columnId) const;

    juce::WeakReference<Pool> pool;
    PopupLookAndFeel plaf;
    CustomSnapshotTableListBox table { *this };
    PoolTableIcons factory;
    QuorShapeButton previewButton { "Preview", this, factory };
    juce::Font font;
    int lastSelectedRow = -1;
    std::unique_ptr<TableHeaderLookAndFeel> headerLaf;
    juce::WeakReference<ExpansionHandler> handler;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalFileTableBase)
};

using ImagePoolTable = ExternalFileTableBase<juce::Image>;
using AudioFilePoolTable = ExternalFileTableBase<juce::AudioBuffer<float>>;
using SampleMapPoolTable = ExternalFileTableBase<juce::ValueTree>;
using MidiFilePoolTable = ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;

} // namespace quor
