#pragma once

#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"
#include "node_network/data/DynamicDataHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow::data::ui::pimpl
{

/** A row of value boxes, one per display property of the ring buffer a display-buffer slot
    uses, in the order of the buffer's property list. Each box offers the choices of its
    property ("BufferLength": the powers of two 512 to 131072, "NumChannels": 1 and 2; other
    properties none) and shows a value outside them as free text. A chosen or typed value
    is written into the slot's tree element with the network's undo manager; the slot hands
    it to the ring buffer.

    Built for the buffer's properties at the time: its owner builds a new one when the
    buffer changes. Message thread only. */
class RingBufferPropertyEditor : public juce::Component
{
public:
    /** The choices offered for the property; empty for properties without fixed values. */
    static juce::StringArray getChoicesFor (const juce::Identifier& propertyId);

    class Item : public juce::Component,
                 public juce::ComboBox::Listener
    {
    public:
        Item (data::pimpl::dynamic_base* holder, const juce::String& propertyName, const juce::StringArray& choices,
              const juce::String& valueText);
        ~Item() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void comboBoxChanged (juce::ComboBox*) override;

        const juce::String& getPropertyName() const noexcept { return name; }
        juce::ComboBox& getBox() noexcept { return box; }

        static constexpr int boxWidth = 70;

    private:
        juce::Font font;
        juce::String name;
        quor::NodeflowComboBoxLookAndFeel laf;
        juce::ComboBox box;
        juce::WeakReference<data::pimpl::dynamic_base> holder;
    };

    RingBufferPropertyEditor (data::pimpl::dynamic_base* holder, void* owner);

    void resized() override;

    int getNumItems() const noexcept { return items.size(); }
    Item* getItem (int index) const { return items[index]; }

    /** The width the items want together. */
    int getRowWidth() const;

private:
    juce::WeakReference<data::pimpl::dynamic_base> holder;
    juce::OwnedArray<Item> items;
};

/** The buffer's display properties as one JSON object, in the order of its property list. */
juce::var getRingBufferPropertiesAsObject (quor::SimpleRingBuffer& ring);

/** Writes the properties an edited value holds into the buffer, in their order; anything
    but an object changes nothing, and properties the value leaves out stay as they are. */
void applyRingBufferProperties (quor::SimpleRingBuffer& ring, const juce::var& edited);

/** Opens the buffer's properties as editable JSON (500 x 400) in the root popup of the
    tile the anchor sits in; the edit is applied through applyRingBufferProperties. False
    when the anchor is in no tile. */
bool showRingBufferPropertiesAsJSON (quor::SimpleRingBuffer* ring, juce::Component* anchor);

} // namespace nodeflow::data::ui::pimpl
