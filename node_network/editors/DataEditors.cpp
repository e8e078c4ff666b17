/*
 * Holds the parts of the node data editors that do not depend on the data type: layout, source
 * menu, overlay, colour and zoom tracking, and the choice of editor class for a holder. A menu
 * choice travels from getSourceMenuItems through createSourceMenu to applySourceChoice, which
 * writes the slot's Index into the holder's data tree. Index is -1 for embedded data and
 * zero-based for external slots, and menu ids are Index + 2. The holder is referenced weakly, so
 * methods fetch it again and handle null. The graph editor's functions are reached through one
 * shared EditorHooks object.
 */
#include "node_network/editors/DataEditors.h"

#include "nodeflow/data/ExternalData.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeBase.h"

#include <cmath>

namespace nodeflow::data::ui::pimpl
{

// One instance serves all editors and is created on first use. Its functions start empty, so
// callers test each one before calling it.
editor_base::EditorHooks& editor_base::getHooks()
{
    static EditorHooks hooks;
    return hooks;
}

// Slices are cut from one shrinking rectangle, so their order decides who gets the space. At 512 x
// 130 with a handle, the button is (487, 105, 22, 22), the handle (30, 104, 452, 24) and the
// content (0, 3, 512, 89). Without one, the button is the same and the content is (28, 3, 456,
// 127). Each cut is limited to what is left, so tiny sizes give empty parts.
editor_base::Layout editor_base::computeLayout (int width, int height, bool withHandle)
{
    Layout l;
    auto area = juce::Rectangle<int> (juce::jmax (0, width), juce::jmax (0, height));

    if (withHandle)
    {
        auto bar = area.removeFromBottom (juce::jmin (area.getHeight(), 28));
        l.button = bar.removeFromRight (juce::jmin (bar.getWidth(), 28)).reduced (3);
        bar.removeFromLeft (juce::jmin (bar.getWidth(), 28)); // the drag handle's own icon space stays empty
        l.handle = bar.reduced (2);
        area.removeFromBottom (juce::jmin (area.getHeight(), 10));
        area.removeFromTop (juce::jmin (area.getHeight(), 3));
        l.content = area;
    }
    else
    {
        area.removeFromLeft (juce::jmin (area.getWidth(), 28));
        auto right = area.removeFromRight (juce::jmin (area.getWidth(), 28));
        l.button = right.removeFromBottom (juce::jmin (right.getHeight(), 28)).reduced (3);
        area.removeFromTop (juce::jmin (area.getHeight(), 3));
        l.content = area;
    }

    return l;
}

// The result is the shape of the dashes themselves, which is why paintSourceOverlay fills it
// rather than stroking it.
juce::Path editor_base::createOutline (juce::Rectangle<int> contentBounds)
{
    juce::Path rect, dashed;
    rect.addRectangle (contentBounds.toFloat());
    const float dashes[] = { 3.0f, 2.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, rect, dashes, 2);
    return dashed;
}

juce::String editor_base::getSlotTypeName() const
{
    auto* holder = getObject();
    return holder != nullptr ? getDataTypeText (holder->getDataType()) : juce::String();
}

std::vector<editor_base::MenuItem> editor_base::getSourceMenuItems() const
{
    using Type = sigex::ExternalData::DataType;

    std::vector<MenuItem> items;
    auto* holder = getObject();

    if (holder == nullptr)
        return items;

    const auto typeName = getSlotTypeName();
    // Index -1 ticks id 1, the embedded entry, and Index 0 ticks id 2, shown as slot #1.
    const int ticked = holder->getIndex() + 2;
    const auto add = [&] (int id, const juce::String& text, bool separator = false) {
        items.push_back ({ id, text, id == ticked, separator });
    };

    add (1, "Embedded");

    auto* node = holder->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (auto* host = network != nullptr ? network->getExternalDataHolder() : nullptr)
    {
        const int n = juce::jmax (0, host->getNumDataObjects (holder->getDataType()));

        for (int i = 1; i <= n; ++i)
            add (i + 1, "External " + typeName + " Slot #" + juce::String (i));

        // With two external objects, ids 2 and 3 select them and id 4 stands for a new one, which
        // applySourceChoice turns into Index 2, one past the last existing slot.
        add (n + 2, "Add new external " + typeName);
    }

    if (holder->getDataType() == (int) Type::FilterCoefficients)
        add (showInBigPopupId, "Show in big popup", true);

    if (holder->getDataType() == (int) Type::DisplayBuffer)
    {
        add (editPropertiesId, "Edit Properties", true);
        add (showInBigPopupId, "Show in big popup");
    }

    return items;
}

juce::PopupMenu editor_base::createSourceMenu() const
{
    juce::PopupMenu m;

    for (const auto& item : getSourceMenuItems())
    {
        if (item.separatorBefore)
            m.addSeparator();

        m.addItem (item.id, item.text, true, item.ticked);
    }

    return m;
}

bool editor_base::applySourceChoice (int choice)
{
    auto* holder = getObject();

    // A popup menu reports 0 when it is dismissed without a choice.
    if (choice == 0 || holder == nullptr)
        return false;

    auto& hooks = getHooks();

    if (choice == showInBigPopupId)
        return hooks.showInBigPopup != nullptr && hooks.showInBigPopup (*this);

    if (choice == editPropertiesId)
    {
        if (dynamic_cast<quor::SimpleRingBuffer*> (holder->getCurrentlyUsedData()) == nullptr || hooks.editProperties == nullptr)
            return false;

        // In editorT the first child is the source button, which its constructor adds before the
        // other parts.
        auto* anchor = getNumChildComponents() > 0 ? getChildComponent (0) : static_cast<juce::Component*> (this);
        return hooks.editProperties (*this, *anchor);
    }

    auto* node = holder->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto tree = holder->getDataTree();

    if (network == nullptr || ! tree.isValid())
        return false;

    {
        DspNetwork::ScopedLiveWrite sl (*network);
        // Cleared before the write, so that an error raised by the new binding is not wiped out
        // again.
        network->getErrorRegistry().removeError (node, Error::BufferUsedMultipleTimes);

        auto* um = network->getUndoManager();

        if (um != nullptr)
            um->beginNewTransaction();

        // Tree listeners run inside setProperty, so an Error thrown while one of them rebinds the
        // data arrives here. It is recorded on the node, and the method still returns true.
        try
        {
            tree.setProperty (PropertyIds::Index, choice - 2, um);
        }
        catch (Error& e)
        {
            network->getErrorRegistry().addError (node, e);
        }
    }

    if (auto* p = getParentComponent())
        p->repaint();

    repaint();
    return true;
}

// External slots are shown counting from one, so Index 0 reads "#1". A missing holder is treated
// like embedded data.
juce::String editor_base::getOverlayText() const
{
    auto* holder = getObject();
    const int index = holder != nullptr ? holder->getIndex() : -1;
    return index != -1 ? "#" + juce::String (index + 1) : juce::String();
}

// Starts at the component itself and walks up to the top-level parent. A box scaled by 1.5 inside
// a canvas scaled by 2 gives 3, and mirroring does not change the result because absolute values
// are used.
float editor_base::getZoomProduct (const juce::Component& c)
{
    float zoom = 1.0f;

    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (p->isTransformed())
        {
            const auto t = p->getTransform();
            zoom *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
        }
    }

    return zoom;
}

// Runs on every timer tick, so each value is compared first and only a real change causes a
// repaint or a new layout. Both the colour and the zoom step need a findNodeColour hook that
// returns a visible colour.
void editor_base::followNodeColourAndZoom (juce::Component* content, juce::Component* handle)
{
    auto& hooks = getHooks();

    if (hooks.findNodeColour == nullptr)
        return;

    const auto colour = hooks.findNodeColour (*this);

    if (colour.isTransparent())
        return;

    if (content != nullptr && content->findColour (nodeColourId) != colour)
    {
        content->setColour (nodeColourId, colour);
        content->repaint();
    }

    if (handle != nullptr && handle->findColour (1) != colour)
        handle->setColour (1, colour);

    const auto zoom = getZoomProduct (*this);

    // Exact comparison works because unchanged transforms give the same product each time.
    if (zoom != lastZoom)
    {
        lastZoom = zoom;

        // Called directly, because a zoom change leaves the bounds as they are and setting equal
        // bounds would not trigger a layout.
        if (content != nullptr)
            content->resized();
    }
}

void editor_base::paintSourceOverlay (juce::Graphics& g, const juce::Component* content, const juce::Path& outline) const
{
    const auto text = getOverlayText();

    if (text.isEmpty() || content == nullptr)
        return;

    // The cast selects the byte overload of withAlpha; 0xE6 is 230 of 255, about 90 percent
    // opaque.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
    g.fillPath (outline);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    const auto area = content->getBounds().reduced (5);
    g.drawText (text, area.withSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight())),
                juce::Justification::topLeft, true);
}

// Registers for source changes but leaves pooledUpdater null; editorT sets it in its own
// constructor.
editor_base::editor_base (data::pimpl::dynamic_base* holder, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<data::pimpl::dynamic_base> (holder, updater)
{
    if (holder != nullptr)
        holder->getSourceWatcher().addSourceListener (this);
}

editor_base::~editor_base()
{
    // A holder that was deleted first leaves nothing to unregister from.
    if (auto* holder = getObject())
        holder->getSourceWatcher().removeSourceListener (this);
}

juce::String editor_base::getDataTypeText (int dataType)
{
    return sigex::ExternalData::getDataTypeName (dataType);
}

// Names the type of the data object in use, whereas getSlotTypeName asks the holder for the type
// of its slot.
juce::String editor_base::getButtonName (data::pimpl::dynamic_base* holder)
{
    const auto* data = holder != nullptr ? holder->getCurrentlyUsedData() : nullptr;
    return getDataTypeText (sigex::ExternalData::getDataTypeOf (data)).toLowerCase();
}

juce::Component* embedded_component<ring_buffer_display>::create (quor::ComplexDataUIBase* data)
{
    auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (data);
    auto* properties = ring != nullptr ? ring->getPropertyObject() : nullptr;

    if (properties == nullptr)
        return nullptr;

    std::unique_ptr<quor::ComplexDataUIBase::EditorBase> display (properties->createEditor());

    // The created editor is only known as an EditorBase, so the cast checks that it is also a
    // Component. On success ownership passes to the caller; otherwise the unique_ptr deletes it.
    if (auto* component = dynamic_cast<juce::Component*> (display.get()))
    {
        display.release();
        return component;
    }

    return nullptr;
}

// The caller owns the returned component. The editors take updater and holder in the opposite
// order to this function.
juce::Component* createEditorForHolder (data::pimpl::dynamic_base* holder, quor::PooledUIUpdater* updater, bool addDragger)
{
    using Type = sigex::ExternalData::DataType;

    if (holder == nullptr)
        return nullptr;

    switch ((Type) holder->getDataType())
    {
        case Type::Table:
            // The cast gives both branches a common pointer type, as the two template instances
            // are unrelated classes.
            return addDragger ? (juce::Component*) new table_editor_with_mod (updater, holder) : new table_editor (updater, holder);
        case Type::SliderPack:
            return addDragger ? (juce::Component*) new sliderpack_editor_with_mod (updater, holder) : new sliderpack_editor (updater, holder);
        case Type::AudioFile:
            return addDragger ? (juce::Component*) new audiofile_editor_with_mod (updater, holder) : new audiofile_editor (updater, holder);
        case Type::FilterCoefficients:
            return new filter_editor (updater, holder);
        case Type::DisplayBuffer:
            return addDragger ? (juce::Component*) new displaybuffer_editor_with_mod (updater, holder) : new displaybuffer_editor (updater, holder);
        case Type::numDataTypes:
        case Type::ConstantLookUp:
        default:
            return nullptr;
    }
}

} // namespace nodeflow::data::ui::pimpl
