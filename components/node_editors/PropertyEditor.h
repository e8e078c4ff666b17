#pragma once

#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "node_network/core/NodeBase.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{
class QuorJavascriptEngine;
}

namespace nodeflow
{

/** The row of a node property: the property tree's "Value" edited by a toggle button
    ("FillMode", "UseResetValue", "UseFreqDomain"), a combo box of the script's one-argument
    inline functions ("Callback") or a text field; every edit goes through the network's undo
    manager. Message thread only. */
class NodePropertyComponent : public juce::PropertyComponent
{
public:
    NodePropertyComponent (NodeBase* node, const juce::ValueTree& propertyTree);
    ~NodePropertyComponent() override;

    void refresh() override {}

    /** The editor of the row: fills it, keeps the shown text and "Value" in step. */
    struct Comp : public juce::Component,
                  public juce::ComboBox::Listener,
                  public juce::Value::Listener,
                  public juce::TextEditor::Listener
    {
        Comp (const juce::ValueTree& propertyTree, NodeBase* node);
        ~Comp() override;

        void comboBoxChanged (juce::ComboBox*) override;
        void valueChanged (juce::Value&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void resized() override;

        juce::WeakReference<NodeBase> owner;
        juce::Value v;
        std::unique_ptr<juce::Component> editor;
        quor::QuPropertyPanelLookAndFeel feel;
    };

    /** The one-argument inline functions of the engine: the root namespace's by name, then
        those of every other namespace as "namespace.function". */
    static juce::StringArray getCallbackNames (quor::QuorJavascriptEngine* engine);

    /** The callback names of the script processor that holds the node's network (none
        without one). */
    static juce::StringArray getCallbackNames (NodeBase* node);

    Comp comp;
};

/** One row of a node's or parameter's property panel for the tree property id, bound to it
    through the undo manager: a colour row for "NodeColour", a slider with limits for
    "MinValue" and "MaxValue", a toggle for the switch properties, a multi-line field (2048
    characters) for "Comment", else a text field of 256 characters. The label is the id after
    its last ".". */
juce::PropertyComponent* createNodePropertyComponent (juce::UndoManager* um, const juce::ValueTree& tree, const juce::Identifier& id);

/** An on/off button reading "Enabled" or "Disabled", bound to a tree property. */
class ToggleButtonPropertyComponent : public juce::PropertyComponent,
                                      private juce::Value::Listener,
                                      private juce::Button::Listener
{
public:
    ToggleButtonPropertyComponent (const juce::ValueTree& tree, const juce::Identifier& id, juce::UndoManager* um);
    ~ToggleButtonPropertyComponent() override;

    void refresh() override { update (v.getValue()); }
    juce::TextButton& getButton() noexcept { return button; }

private:
    void update (const juce::var& value);
    void valueChanged (juce::Value&) override { update (v.getValue()); }
    void buttonClicked (juce::Button*) override;

    quor::QuPropertyPanelLookAndFeel feel;
    juce::TextButton button;
    juce::Value v;
};

/** A bar slider over a parameter's "MinValue" or "MaxValue" whose limits grow when a typed
    value lies beyond them, and whose step follows the typed precision. */
class SliderWithLimit : public juce::PropertyComponent
{
public:
    SliderWithLimit (const juce::ValueTree& tree, const juce::Identifier& id, juce::UndoManager* um);
    ~SliderWithLimit() override;

    void refresh() override {}

    struct SliderWithLimitSetter : public juce::Slider
    {
        juce::String getTextFromValue (double v) override;
        double getValueFromText (const juce::String& text) override;

        struct Laf : public juce::LookAndFeel_V3
        {
            juce::Label* createSliderTextBox (juce::Slider&) override;
            void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                   float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        };
    };

    /** 10^-(n + 1) for a number with n decimals (at most 4 are looked for). */
    static double getStepForTypedValue (double b);

    SliderWithLimitSetter slider;
    SliderWithLimitSetter::Laf laf;
};

/** A hexadecimal colour text and a swatch that opens a colour selector, bound to a tree
    property that holds a 32-bit ARGB number. */
class ColourSelectorPropertyComponent : public juce::PropertyComponent
{
public:
    ColourSelectorPropertyComponent (const juce::ValueTree& tree, const juce::Identifier& id, juce::UndoManager* um);
    ~ColourSelectorPropertyComponent() override;

    void refresh() override;

    struct ColourComp : public juce::Component,
                        public juce::Label::Listener,
                        public juce::ChangeListener
    {
        ColourComp();
        ~ColourComp() override;

        void setColour (juce::uint32 c);
        void writeColour (juce::uint32 c);
        void labelTextChanged (juce::Label*) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void resized() override;
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        juce::Label label;
        juce::uint32 colour = 0;
    };

    /** A text value read as a decimal integer, an integer kept, anything else 0. */
    static juce::uint32 readColour (const juce::var& value);

    juce::Value v;
    ColourComp comp;
};

/** The rows of a property editor stacked from the top; hidden rows take no space. */
class MultiColumnPropertyPanel : public juce::Component
{
public:
    void resized() override;

    bool useTwoColumns = true;
    int totalHeight = 0;
    juce::OwnedArray<juce::PropertyComponent> properties;
};

/** The properties of one tree (a node's, a parameter's or the network's) as rows, and with
    node properties also the children of the node's "Properties" tree; 400 wide and as high
    as its rows. Message thread only. */
class PropertyEditor : public juce::Component
{
public:
    PropertyEditor (NodeBase* node, bool unused, juce::ValueTree data, juce::Array<juce::Identifier> hiddenIds, bool withNodeProperties);
    ~PropertyEditor() override;

    void resized() override;

    quor::QuPropertyPanelLookAndFeel feel;
    MultiColumnPropertyPanel p;
};

} // namespace nodeflow
