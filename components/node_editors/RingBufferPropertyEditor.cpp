/*
 * Builds a horizontal row of labelled combo boxes from a ring buffer's property list, and opens
 * the same properties as JSON in a popup. The two routes write to different places: a box change
 * goes into the holder's data tree through the network's undo manager, while the JSON edit is set
 * directly on the buffer's property object. The property values are read once, in the row's
 * constructor, and the row's width is then the sum of its items. Row and items refer to the holder
 * weakly, so a box whose holder is gone ignores changes.
 */
#include "components/node_editors/RingBufferPropertyEditor.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/JSONEditor.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeBase.h"
#include "tools/valuetree/ValueTreeHelpers.h"

namespace nodeflow::data::ui::pimpl
{

juce::StringArray RingBufferPropertyEditor::getChoicesFor (const juce::Identifier& id)
{
    if (id == juce::Identifier ("BufferLength"))
    {
        juce::StringArray lengths;

        // Doubling includes both ends, which gives nine entries: 512, 1024, 2048 and so on up to
        // 131072.
        for (int l = 512; l <= 131072; l *= 2)
            lengths.add (juce::String (l));

        return lengths;
    }

    if (id == juce::Identifier ("NumChannels"))
        return { "1", "2" };

    // The empty list is also the signal for Item to make its box editable, so such a property can
    // be typed freely.
    return {};
}

//==============================================================================
RingBufferPropertyEditor::Item::Item (data::pimpl::dynamic_base* h, const juce::String& propertyName,
                                      const juce::StringArray& choices, const juce::String& valueText)
    : font (13.0f),
      name (propertyName),
      holder (h)
{
    addAndMakeVisible (box);
    box.addListener (this);
    box.setLookAndFeel (&laf);
    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected".
    box.addItemList (choices, 1);
    box.setEditableText (choices.isEmpty());
    // Set after the items, so a text equal to a choice selects it while another text is still
    // shown. Without a notification, building the row writes nothing back into the tree.
    box.setText (valueText, juce::dontSendNotification);
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdadada));
    // The extra 10 covers the 5 pixel margin paint() leaves on both sides of the name: a name 40
    // pixels wide gives 40 + 10 + 70 = 120.
    setSize (font.getStringWidth (name) + 10 + boxWidth, 28);
}

RingBufferPropertyEditor::Item::~Item()
{
    box.removeListener (this);
    // The look and feel is a member of the item as well, so the box lets go of it before the
    // members are destroyed.
    box.setLookAndFeel (nullptr);
}

void RingBufferPropertyEditor::Item::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffdadada));
    g.setFont (font);
    g.drawText (name, getLocalBounds().withTrimmedRight (boxWidth).reduced (5, 0), juce::Justification::centredLeft, true);
}

void RingBufferPropertyEditor::Item::resized()
{
    box.setBounds (getLocalBounds().removeFromRight (boxWidth));
}

void RingBufferPropertyEditor::Item::comboBoxChanged (juce::ComboBox*)
{
    auto* h = holder.get();
    const auto text = box.getText().trim();

    // The weak reference reads null once the holder is deleted. An emptied box leaves the stored
    // value as it was.
    if (h == nullptr || text.isEmpty())
        return;

    auto tree = h->getDataTree();

    if (! tree.isValid())
        return;

    // Whole numbers are stored as numbers (the buffer reads its sizes as integers).
    const juce::var value = text.containsOnly ("-0123456789") ? juce::var (text.getIntValue()) : juce::var (text);
    // Each link from holder to node to network may be missing; um is then null and the value is
    // written without a transaction being opened.
    auto* node = h->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;

    // A fresh transaction makes this change an undo step of its own instead of joining the
    // previous edit.
    if (um != nullptr)
        um->beginNewTransaction();

    // The text typed may replace a number the holder stored as a double.
    quor::valuetree::Helpers::setProperty (tree, juce::Identifier (name), value, um);
}

//==============================================================================
RingBufferPropertyEditor::RingBufferPropertyEditor (data::pimpl::dynamic_base* h, void*)
    : holder (h)
{
    // The holder may use data of another type, in which case the cast gives null and the row stays
    // without items and without a size.
    auto* ring = h != nullptr ? dynamic_cast<quor::SimpleRingBuffer*> (h->getCurrentlyUsedData()) : nullptr;
    auto* properties = ring != nullptr ? ring->getPropertyObject() : nullptr;

    if (properties == nullptr)
        return;

    for (const auto& id : properties->getPropertyList())
    {
        const auto value = properties->getProperty (id);
        auto* item = items.add (new Item (h, id.toString(), getChoicesFor (id), value.isVoid() ? juce::String() : value.toString()));
        addAndMakeVisible (item);
    }

    setSize (getRowWidth(), 28);
}

int RingBufferPropertyEditor::getRowWidth() const
{
    int w = 0;

    for (auto* i : items)
        w += i->getWidth();

    return w;
}

void RingBufferPropertyEditor::resized()
{
    auto area = getLocalBounds();

    // Items take their own width until the space runs out: two items of 120 in a row of 200 get
    // 120 and 80, and later ones get 0.
    for (auto* i : items)
        i->setBounds (area.removeFromLeft (juce::jmin (i->getWidth(), area.getWidth())));
}

//==============================================================================
juce::var getRingBufferPropertiesAsObject (quor::SimpleRingBuffer& ring)
{
    auto* obj = new juce::DynamicObject();
    // The var takes a counted reference to the object, so no explicit delete is needed.
    juce::var result (obj);

    if (auto* properties = ring.getPropertyObject())
        for (const auto& id : properties->getPropertyList())
            obj->setProperty (id, properties->getProperty (id));

    return result;
}

void applyRingBufferProperties (quor::SimpleRingBuffer& ring, const juce::var& edited)
{
    auto* obj = edited.getDynamicObject();
    auto* properties = ring.getPropertyObject();

    if (obj == nullptr || properties == nullptr)
        return;

    for (const auto& p : obj->getProperties())
        properties->setProperty (p.name, p.value);
}

bool showRingBufferPropertiesAsJSON (quor::SimpleRingBuffer* ring, juce::Component* anchor)
{
    // The tile is looked up through the anchor's parents, so the anchor has to be in the component
    // hierarchy already.
    auto* tile = anchor != nullptr ? anchor->findParentComponentOfClass<quor::FloatingTile>() : nullptr;

    if (ring == nullptr || tile == nullptr)
        return false;

    auto editor = std::make_unique<quor::JSONEditor> (getRingBufferPropertiesAsObject (*ring));
    editor->setSize (500, 400);
    editor->setEditable (true);

    // The popup keeps the buffer alive while it is open.
    quor::SimpleRingBuffer::Ptr kept (ring);
    editor->setApplyCallback ([kept] (const juce::var& v) { applyRingBufferProperties (*kept, v); });
    // release() gives the editor away as a raw pointer. The position is the anchor's centre in the
    // anchor's own coordinates.
    tile->showComponentInRootPopup (editor.release(), anchor, anchor->getLocalBounds().getCentre());
    return true;
}

} // namespace nodeflow::data::ui::pimpl
