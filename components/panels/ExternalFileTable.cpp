#include "components/panels/ExternalFileTable.h"

#include "compression/pools/PoolCollection.h"
#include "components/code_editor/FullEditor.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/panels/PoolTableHelpers.h"
#include "core/main_controller/MainController.h"
#include "expansions/Expansion.h"

namespace quor
{

namespace
{
template <class T> struct PoolKind;

template <> struct PoolKind<juce::Image>
{
    static constexpr const char* name = "ImagePool";
    static SharedPoolBase<juce::Image>& of (PoolCollection& c) { return c.getImagePool(); }
};

template <> struct PoolKind<juce::AudioBuffer<float>>
{
    static constexpr const char* name = "AudioFilePool";
    static SharedPoolBase<juce::AudioBuffer<float>>& of (PoolCollection& c) { return c.getAudioSampleBufferPool(); }
};

template <> struct PoolKind<juce::ValueTree>
{
    static constexpr const char* name = "SampleMapPool";
    static SharedPoolBase<juce::ValueTree>& of (PoolCollection& c) { return c.getSampleMapPool(); }
};

template <> struct PoolKind<SharedFileReference<juce::MidiFile>>
{
    static constexpr const char* name = "MidiFilePool";
    static SharedPoolBase<SharedFileReference<juce::MidiFile>>& of (PoolCollection& c) { return c.getMidiFilePool(); }
};

constexpr int titleHeight = 18;
constexpr int dragWidth = 256, dragHeight = 128, missingHeight = 150;
} // namespace

// ==== icons ==================================================================

juce::Path PoolTableIcons::createPath (const juce::String& name)
{
    const auto id = name.toLowerCase();
    juce::Path p;

    if (id == "preview")
    {
        // A magnifier.
        juce::Path outline;
        outline.addEllipse (10.0f, 10.0f, 55.0f, 55.0f);
        outline.startNewSubPath (58.0f, 58.0f);
        outline.lineTo (90.0f, 90.0f);
        juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, outline);
    }
    else if (id == "reload")
    {
        // A circular arrow.
        juce::Path arc;
        arc.addCentredArc (50.0f, 50.0f, 35.0f, 35.0f, 0.0f, 0.4f, 5.6f, true);
        juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, arc);
        p.addTriangle (50.0f, 2.0f, 50.0f, 30.0f, 72.0f, 16.0f);
    }

    return p;
}

// ==== the panel ==============================================================

template <class T>
juce::Identifier ExternalFileTableBase<T>::getPanelId()
{
    return PoolKind<T>::name;
}

template <class T>
juce::Image ExternalFileTableBase<T>::getPreviewImage (const T* data, float width)
{
    return PoolTableHelpers::getPreviewImage (data, width);
}

template <class T>
ExternalFileTableBase<T>::ExternalFileTableBase (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setName (getPanelId().toString());
    font = FrameworkFonts::getLatoRegular (14.0f).withHeight (13.0f);
    addAndMakeVisible (previewButton);

    if (auto* h = ExpansionHandler::getFrom (getMainController()))
    {
        handler = h;
        h->addListener (this);
    }

    addAndMakeVisible (table);
    table.setModel (this);

    headerLaf = std::make_unique<TableHeaderLookAndFeel>();
    table.getHeader().setLookAndFeel (headerLaf.get());
    table.getHeader().setSize (getWidth(), 22);

    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff3d3d3d));
    table.setOutlineThickness (0);
    table.getViewport()->setScrollBarsShown (true, false, true, false);

    const auto flags = juce::TableHeaderComponent::defaultFlags;
    table.getHeader().addColumn ("File Name", 1, 60, 30, -1, flags);
    table.getHeader().addColumn ("Size", 2, 50, 30, -1, flags);
    table.getHeader().addColumn ("References", 3, 50, 30, -1, flags);

    attachToPool();
}

template <class T>
ExternalFileTableBase<T>::~ExternalFileTableBase()
{
    if (auto* h = handler.get())
        h->removeListener (this);

    if (auto* p = pool.get())
        p->removeListener (this);

    table.getHeader().setLookAndFeel (nullptr);
    table.setModel (nullptr);
    headerLaf.reset();
}

template <class T>
typename ExternalFileTableBase<T>::Pool* ExternalFileTableBase<T>::findPool() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    if (auto* h = handler.get())
        if (auto* e = h->getCurrentExpansion())
            return &PoolKind<T>::of (e->getPoolCollection());

    if (auto* c = mc->getResourcePools())
        return &PoolKind<T>::of (*c);

    return nullptr;
}

template <class T>
void ExternalFileTableBase<T>::attachToPool()
{
    if (auto* p = pool.get())
        p->removeListener (this);

    pool = findPool();

    if (auto* p = pool.get())
        p->addListener (this);

    table.updateContent();
    repaint();
}

template <class T>
void ExternalFileTableBase<T>::refresh()
{
    table.updateContent();
    repaint();
}

// ==== layout and painting ====================================================

template <class T>
void ExternalFileTableBase<T>::resized()
{
    int w = 0, h = 0, top = 0;

    if (auto* t = getParentTile(); t != nullptr && ! t->isFolded())
    {
        w = t->getWidth();
        h = t->getHeight();

        if (t->showTitle())
        {
            top = titleHeight;
            h -= titleHeight;
        }
    }

    const auto inner = juce::jmax (w - 8, 0);
    const auto b = juce::jmin (inner, 28);
    const auto strip = juce::jmin (h, stripHeight);
    const auto bh = juce::jmax (strip - 8, 0);

    previewButton.setBounds (inner - b + 4, top + 4, b, bh);
    table.setBounds (0, top + strip, w, juce::jmax (0, h - strip));
    table.getHeader().setColumnWidth (1, juce::jmax (30, getWidth() - 100));
    table.getHeader().setColumnWidth (2, 50);
    table.getHeader().setColumnWidth (3, 50);
}

template <class T>
void ExternalFileTableBase<T>::paint (juce::Graphics& g)
{
    int w = 0, h = 0, y = statisticsTop;

    if (auto* t = getParentTile(); t != nullptr && ! t->isFolded())
    {
        w = t->getWidth();
        h = t->getHeight();

        if (t->showTitle())
        {
            y = titleHeight + statisticsTop;
            h -= titleHeight;
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (FrameworkFonts::getLatoBold (14.0f));

    // Without a pool there are no statistics to show.
    const auto text = pool != nullptr ? pool->getStatistics() : juce::String ("No pool");
    g.drawText (text, 4, y, juce::jmax (w - 8, 0), juce::jmax (juce::jmin (h, stripHeight) - 8, 0), juce::Justification::centredLeft, true);
}

template <class T>
int ExternalFileTableBase<T>::getNumRows()
{
    return pool != nullptr ? pool->getNumEntries() : 0;
}

template <class T>
void ExternalFileTableBase<T>::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (row % 2 == 1)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));

    if (selected)
        g.fillAll (juce::Colour (0x44000000));
}

template <class T>
juce::String ExternalFileTableBase<T>::cellText (int row, int columnId) const
{
    if (pool == nullptr)
        return {};

    const auto texts = pool->getTextDataOfEntry (row);
    return juce::isPositiveAndBelow (columnId - 1, texts.size()) ? texts[columnId - 1] : juce::String();
}

template <class T>
void ExternalFileTableBase<T>::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (pool == nullptr)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (font);
    g.drawText (cellText (row, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// ==== menu, double click and drag ============================================

template <class T>
juce::PopupMenu ExternalFileTableBase<T>::createRowMenu (int row)
{
    juce::PopupMenu m;
    m.setLookAndFeel (&plaf);

    // An embedded entry has no file of its own to show.
    const auto embedded = pool != nullptr && pool->getReferenceOfEntry (row).isEmbeddedReference();

    m.addItem (properties, "Properties");
    m.addItem (showInExplorer, "Show in Explorer", ! embedded);
    m.addItem (reloadFile, "Reload File");
    m.addItem (loadAllFiles, "Load all " + getPanelId().toString() + " into pool");
    return m;
}

template <class T>
void ExternalFileTableBase<T>::performMenuAction (int result, int row)
{
    auto* p = pool.get();

    if (p == nullptr || result == 0)
        return;

    switch (result)
    {
        case properties:
        {
            const auto ref = p->getReferenceOfEntry (row);
            auto entry = p->getWeakReferenceToEntry (ref);
            auto preview = std::make_unique<PreviewComponent> (entry.get());

            auto* vp = table.getViewport();
            const auto origin = table.getScreenPosition() + vp->getPosition();
            const juce::Rectangle<int> area (origin.x, origin.y + row * table.getRowHeight() - vp->getViewPositionY(),
                                             vp->getViewedComponent() != nullptr ? vp->getViewedComponent()->getWidth() : table.getWidth(),
                                             table.getRowHeight());
            juce::CallOutBox::launchAsynchronously (std::move (preview), area, nullptr);
            break;
        }
        case showInExplorer:
        {
            const auto ref = p->getReferenceOfEntry (row);

            if (! ref.isEmbeddedReference())
                ref.getFile().revealToUser();

            break;
        }
        case loadAllFiles:
            p->loadAllFilesOfFolder();
            break;
        case reloadFile:
            p->loadFromReference (p->getReferenceOfEntry (row), PoolLoadingType::ReloadWeak);
            break;
        default:
            break;
    }
}

template <class T>
void ExternalFileTableBase<T>::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() || pool == nullptr)
        return;

    auto m = createRowMenu (row);
    const auto result = menuRunner ? menuRunner (m) : m.show();
    performMenuAction (result, row);
}

template <class T>
bool ExternalFileTableBase<T>::insertReferenceIntoEditor (int row)
{
    auto* p = pool.get();
    auto* mc = getMainController();
    auto* last = mc != nullptr ? mc->getLastActiveEditor() : nullptr;

    if (p == nullptr || last == nullptr)
        return false;

    const auto ref = p->getReferenceOfEntry (row);

    if (! ref.isValid())
        return false;

    auto* fullEditor = dynamic_cast<mcl::FullEditor*> (last);

    for (int i = 0; fullEditor == nullptr && i < last->getNumChildComponents(); ++i)
        fullEditor = dynamic_cast<mcl::FullEditor*> (last->getChildComponent (i));

    if (fullEditor == nullptr)
        return false;

    fullEditor->editor.insert (ref.getReferenceString());
    return true;
}

template <class T>
void ExternalFileTableBase<T>::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    insertReferenceIntoEditor (row);
}

template <class T>
juce::var ExternalFileTableBase<T>::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (pool == nullptr || rows.isEmpty())
        return {};

    return pool->getReferenceOfEntry (rows[0]).createVarDescription();
}

template <class T>
juce::Image ExternalFileTableBase<T>::createDragImage()
{
    auto* p = pool.get();

    if (p == nullptr)
        return PoolTableHelpers::createMissingImagePlaceholder (dragWidth, dragHeight, "Missing");

    const auto rows = table.getSelectedRows();
    const auto ref = p->getReferenceOfEntry (rows.isEmpty() ? 0 : rows[0]);

    if (! ref.isValid())
        return PoolTableHelpers::createMissingImagePlaceholder (dragWidth, dragHeight, "Missing");

    auto entry = p->getWeakReferenceToEntry (ref);

    if (auto* data = entry.getData())
    {
        auto image = getPreviewImage (data, (float) dragWidth);

        if (image.isValid())
            return image;
    }

    return PoolTableHelpers::createMissingImagePlaceholder (dragWidth, missingHeight, "Missing");
}

template <class T>
juce::ScaledImage ExternalFileTableBase<T>::CustomSnapshotTableListBox::createSnapshotOfRows (const juce::SparseSet<int>&, int& x, int& y)
{
    x = dragWidth;
    y = dragHeight;
    return juce::ScaledImage (parent.createDragImage(), 1.0);
}

// ==== the preview ============================================================

template <class T>
juce::String ExternalFileTableBase<T>::PreviewComponent::createMarkdownText (PoolEntry<T>* e)
{
    if (e == nullptr)
        return {};

    const juce::String nl ("  \n");
    const auto& r = e->ref;
    juce::String s;
    s << "### File" << nl;
    s << "**File:** " << (r.isEmbeddedReference() ? juce::String ("Embedded") : r.getFile().getFullPathName()) << nl;
    s << "**Reference:** `" << r.getReferenceString() << "`" << nl;
    s << "**Hashcode:** " << juce::String (r.getHashCode()) << nl;

    if (auto* o = e->additionalData.getDynamicObject())
    {
        s << "### Metadata" << nl;

        for (const auto& p : o->getProperties())
            s << "**" << p.name.toString() << "**: " << p.value.toString() << nl;
    }

    s << "### Preview" << nl;
    s << "![preview](/images/preview)" << nl;
    return s;
}

template <class T>
ExternalFileTableBase<T>::PreviewComponent::PreviewComponent (PoolEntry<T>* e)
    : entry (e), renderer (createMarkdownText (e))
{
    auto style = renderer.getStyleData();
    style.fontSize = 14.0f;
    style.textColour = juce::Colours::white;
    renderer.setStyleData (style);
    renderer.setImageProvider (new TypedImageProvider (&renderer, e));
    renderer.parse();
    setSize (256, (int) renderer.getHeightForWidth (256.0f, true) + 20);
}

template <class T>
void ExternalFileTableBase<T>::PreviewComponent::paint (juce::Graphics& g)
{
    renderer.draw (g, { 10.0f, 10.0f, (float) juce::jmax (getWidth() - 20, 0), (float) juce::jmax (getHeight() - 20, 0) });
}

template <class T>
juce::Image ExternalFileTableBase<T>::PreviewComponent::TypedImageProvider::getImage (const MarkdownLink&, float width)
{
    if (auto* e = entry.get())
        return ExternalFileTableBase<T>::getPreviewImage (&e->data, width);

    return {};
}

template class ExternalFileTableBase<juce::Image>;
template class ExternalFileTableBase<juce::AudioBuffer<float>>;
template class ExternalFileTableBase<juce::ValueTree>;
template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;

} // namespace quor
