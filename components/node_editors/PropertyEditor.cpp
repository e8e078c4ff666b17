/*
 * Builds the property rows of a node: one for each visible property of a value tree and, on
 * request, one for each child of the node's "Properties" tree. PropertyEditor collects the rows,
 * and createNodePropertyComponent picks the row type from the property's id. Each row binds a
 * juce::Value to the tree with the network's undo manager, so edits go straight into the tree and
 * can be undone. Rows that also listen to their value update their control silently, since a
 * notification would write the same value back. Look-and-feel objects set on controls must be
 * detached in the destructors.
 */
#include "PropertyEditor.h"
#include "tools/text/ParserTextCheck.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "scripting_base/engine/ScriptParser.h"
#include "scripting/processors/JavascriptProcessor.h"

namespace nodeflow
{
namespace
{
namespace ids = PropertyIds;

/** The id after its last "." (the whole id without one). */
juce::String labelOf (const juce::Identifier& id)
{
    const auto s = id.toString();
    return s.containsChar ('.') ? s.fromLastOccurrenceOf (".", false, false) : s;
}

/** The node library's number text: whole numbers (and numbers beyond +-10 with a fraction
    below 0.001) end in ".0", anything else in the default form. */
juce::String numberText (double v)
{
    // 3 gives "3.0" and 12.0004 gives "12.0", while 5.0004 is within +-10 and keeps its fraction.
    // 11.9995 keeps its fraction too, because the distance is measured from the truncated value.
    const auto whole = std::floor (v);
    if (v == whole || (std::abs (v) > 10.0 && std::abs (v - std::trunc (v)) < 0.001))
        return juce::String ((juce::int64) std::trunc (v)) + ".0";

    return juce::String (v);
}
} // namespace

//==============================================================================
NodePropertyComponent::NodePropertyComponent (NodeBase* node, const juce::ValueTree& propertyTree)
    : juce::PropertyComponent (propertyTree[ids::ID].toString(), 25),
      comp (propertyTree, node)
{
    addAndMakeVisible (comp);
}

NodePropertyComponent::~NodePropertyComponent() = default;

NodePropertyComponent::Comp::Comp (const juce::ValueTree& propertyTree, NodeBase* node)
    : owner (node)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;
    // The tree is copied because getPropertyAsValue is not const, and the copy refers to the same
    // data. The last argument makes changes reach the listeners synchronously.
    v.referTo (juce::ValueTree (propertyTree).getPropertyAsValue (ids::Value, um, true));

    auto name = propertyTree[ids::ID].toString();
    // Cuts at the first dot, unlike labelOf, which cuts at the last: "a.b.c" becomes "b.c" here
    // and "c" there.
    if (name.containsChar ('.'))
        name = name.fromFirstOccurrenceOf (".", false, false);

    if (name == "FillMode" || name == "UseResetValue" || name == "UseFreqDomain")
    {
        auto* b = new juce::TextButton ("Enabled");
        b->setClickingTogglesState (true);
        // The button shares the value directly, so this case needs no listener in either
        // direction.
        b->getToggleStateValue().referTo (v);
        b->setLookAndFeel (&feel);
        editor.reset (b);
    }
    else if (name == "Callback")
    {
        auto* cb = new juce::ComboBox();
        // Item ids start at 1 because a ComboBox uses 0 for no selection.
        cb->addItemList (getCallbackNames (node), 1);
        cb->setLookAndFeel (&feel);
        cb->addListener (this);
        // Selects the stored name without a notification, which would write it back. If no item
        // matches, the box shows no selection and the stored value stays as it is.
        for (int i = 0; i < cb->getNumItems(); ++i)
            if (cb->getItemText (i) == v.toString())
                cb->setSelectedItemIndex (i, juce::dontSendNotification);
        v.addListener (this);
        editor.reset (cb);
    }
    else
    {
        auto* te = new juce::TextEditor();
        te->setLookAndFeel (&feel);
        te->addListener (this);
        te->setText (v.toString(), juce::dontSendNotification);
        v.addListener (this);
        editor.reset (te);
    }

    addAndMakeVisible (*editor);
}

NodePropertyComponent::Comp::~Comp()
{
    // Comes first, because the write below would otherwise call valueChanged() on an object that
    // is being destroyed. For the toggle button no listener was added, and the call does nothing.
    v.removeListener (this);

    // An edit in progress is kept; only while the node (and its network's undo manager) lives.
    if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()); te != nullptr && owner != nullptr && te->getText() != v.toString())
        v.setValue (te->getText());

    // JUCE does not allow a look-and-feel to be destroyed while a component still points to it.
    editor->setLookAndFeel (nullptr);
}

void NodePropertyComponent::Comp::comboBoxChanged (juce::ComboBox* cb)
{
    // Stores the name and not the index, so the value still fits when the script's functions
    // change order.
    v.setValue (cb->getText());
}

void NodePropertyComponent::Comp::valueChanged (juce::Value&)
{
    // Handles changes from elsewhere, such as an undo. The toggle button matches neither cast and
    // needs no update, as it shares the value.
    if (auto* cb = dynamic_cast<juce::ComboBox*> (editor.get()))
    {
        for (int i = 0; i < cb->getNumItems(); ++i)
            if (cb->getItemText (i) == v.toString())
                cb->setSelectedItemIndex (i, juce::dontSendNotification);
    }
    else if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        te->setText (v.toString(), juce::dontSendNotification);
}

// Return and loss of focus both commit the text. Escape puts the stored text back first, so the
// loss of focus that follows writes nothing new.
void NodePropertyComponent::Comp::textEditorReturnKeyPressed (juce::TextEditor& te) { v.setValue (te.getText()); }
void NodePropertyComponent::Comp::textEditorFocusLost (juce::TextEditor& te) { v.setValue (te.getText()); }
void NodePropertyComponent::Comp::textEditorEscapeKeyPressed (juce::TextEditor& te) { te.setText (v.toString(), juce::dontSendNotification); }
void NodePropertyComponent::Comp::resized() { editor->setBounds (getLocalBounds()); }

juce::StringArray NodePropertyComponent::getCallbackNames (quor::QuorJavascriptEngine* engine)
{
    juce::StringArray names;
    // Also covers an engine that has no root object yet, and the list is then empty.
    if (engine == nullptr || engine->getRootObject() == nullptr)
        return names;

    // Only inline functions with exactly one parameter are offered. Those inside a namespace are
    // listed as "namespace.function", the same form that is stored as the value.
    auto& root = engine->getRootObject()->getSpecialData();
    for (auto* f : root.inlineFunctions)
        if (f->getNumParameters() == 1)
            names.add (f->name.toString());

    for (auto* ns : root.namespaces)
        for (auto* f : ns->inlineFunctions)
            if (f->getNumParameters() == 1)
                names.add (ns->id.toString() + "." + f->name.toString());

    return names;
}

juce::StringArray NodePropertyComponent::getCallbackNames (NodeBase* node)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    if (network == nullptr)
        return {};

    // The network's holder need not be a script processor. The cast then gives null and the list
    // stays empty.
    if (auto* jp = dynamic_cast<quor::JavascriptProcessor*> (network->getParentHolder()))
        return getCallbackNames (jp->getScriptEngine());

    return {};
}

//==============================================================================
juce::PropertyComponent* createNodePropertyComponent (juce::UndoManager* um, const juce::ValueTree& tree, const juce::Identifier& id)
{
    const auto label = labelOf (id);

    // The tests for colour and limits compare the whole id, while the switch test below looks only
    // at the part after the last dot, so "a.HasTail" also becomes a switch. The caller gets a new
    // row that it has to own.
    if (id == ids::NodeColour)
        return new ColourSelectorPropertyComponent (tree, id, um);

    if (id == ids::MinValue || id == ids::MaxValue)
        return new SliderWithLimit (tree, id, um);

    static const juce::StringArray switches { "SplitSignal", "AllowCompilation", "HasTail", "SuspendOnSilence", "AllowPolyphonic" };
    if (switches.contains (label))
        return new ToggleButtonPropertyComponent (tree, id, um);

    auto value = juce::ValueTree (tree).getPropertyAsValue (id, um, true);
    // A comment may span several lines and hold 2048 characters, anything else is one line of up
    // to 256.
    const bool comment = id == ids::Comment;
    return new juce::TextPropertyComponent (value, label, comment ? 2048 : 256, comment);
}

//==============================================================================
ToggleButtonPropertyComponent::ToggleButtonPropertyComponent (const juce::ValueTree& tree, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25)
{
    v.referTo (juce::ValueTree (tree).getPropertyAsValue (id, um, true));
    button.setLookAndFeel (&feel);
    button.setClickingTogglesState (true);
    addAndMakeVisible (button);
    v.addListener (this);
    button.addListener (this);
    // Shows the stored state at once, as the listener only reports later changes.
    update (v.getValue());
}

ToggleButtonPropertyComponent::~ToggleButtonPropertyComponent()
{
    // Both links and the look-and-feel are undone before the members they point to are destroyed.
    v.removeListener (this);
    button.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void ToggleButtonPropertyComponent::update (const juce::var& value)
{
    // A property that is missing reads as a void var, which converts to false and shows
    // "Disabled".
    const bool on = (bool) value;
    button.setToggleState (on, juce::dontSendNotification);
    button.setButtonText (on ? "Enabled" : "Disabled");
}

void ToggleButtonPropertyComponent::buttonClicked (juce::Button*)
{
    // setClickingTogglesState has already flipped the button when this is called, so its state is
    // the new value.
    v.setValue (button.getToggleState());
}

//==============================================================================
namespace
{
/** A tree property as the number a slider shows: the slider reads its value object through
    JUCE's number reader, which sums a text's exponent digits in an int, so a text is read
    through parser_text::toDouble here first. Writes go to the property as they are. */
class TreeNumberSource : public juce::Value::ValueSource,
                         private juce::Value::Listener
{
public:
    // Copying a Value shares its source, so this object follows the tree property itself and not a
    // snapshot of it.
    explicit TreeNumberSource (const juce::Value& treeProperty) : property (treeProperty) { property.addListener (this); }
    ~TreeNumberSource() override { property.removeListener (this); }

    juce::var getValue() const override { return quor::parser_text::toDouble (property.getValue()); }
    // The new value is stored in the type it arrives in, so a property that held a text holds a
    // number after the slider has moved.
    void setValue (const juce::var& newValue) override { property = newValue; }

private:
    // Passes on changes made to the property from outside. Without it the slider would keep
    // showing the old number after an undo.
    void valueChanged (juce::Value&) override { sendChangeMessage (true); }

    juce::Value property;
};
} // namespace

SliderWithLimit::SliderWithLimit (const juce::ValueTree& tree, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setLookAndFeel (&laf);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xFF666666));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    slider.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xFF90FFB1));
    slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xFF90FFB1));
    addAndMakeVisible (slider);

    const auto current = tree[id];
    const double v = quor::parser_text::toDouble (current);
    const auto minV = tree.getProperty (ids::MinValue, 0.0);
    const auto maxV = tree.getProperty (ids::MaxValue, 1.0);
    // The range is widened to hold both 0 and the current value. With limits of 20 and 1000 and a
    // value of 20 the slider runs from 0 to 1000.
    const double lower = juce::jmin (quor::parser_text::toDouble (minV), v, 0.0);
    // The upper limit counts only if both limits are stored as numbers. With a limit stored as
    // text the range ends at the current value.
    const double upper = (minV.isDouble() || minV.isInt() || minV.isInt64()) && (maxV.isDouble() || maxV.isInt() || maxV.isInt64())
                             ? juce::jmax (quor::parser_text::toDouble (maxV), v)
                             : v;
    const double step = quor::parser_text::toDouble (tree.getProperty (ids::StepSize, 0.01));
    // Must come before the value is bound: a JUCE slider keeps its value inside its range, so a
    // stored value outside the default range would be clipped. The minimum and maximum can be
    // equal here, for example with text limits and a value of 0, which is why drawLinearSlider
    // checks the span.
    slider.setRange (juce::jmin (lower, upper), juce::jmax (lower, upper), step);
    // The Value takes shared ownership of the new source, so nothing has to delete it.
    slider.getValueObject().referTo (juce::Value (new TreeNumberSource (juce::ValueTree (tree).getPropertyAsValue (id, um, true))));
}

SliderWithLimit::~SliderWithLimit()
{
    slider.setLookAndFeel (nullptr);
}

double SliderWithLimit::getStepForTypedValue (double b)
{
    int n = 0;
    double x = b;
    // Counts the decimals of the typed number by shifting it until it is whole. The limit of 4
    // ends the loop for numbers such as 0.333333 that do not become whole soon enough.
    while (n < 4 && x != std::floor (x))
    {
        x *= 10.0;
        ++n;
    }

    // One digit finer than what was typed: 3 gives 0.1, 0.25 gives 0.001, and the smallest
    // possible step is 0.00001.
    return std::pow (10.0, -(n + 1));
}

juce::String SliderWithLimit::SliderWithLimitSetter::getTextFromValue (double v)
{
    return numberText (v);
}

double SliderWithLimit::SliderWithLimitSetter::getValueFromText (const juce::String& text)
{
    // The slider clips a typed number to its range, so the range is widened here before the number
    // is returned. With 0 to 1, typing 2.5 gives 0 to 2.5 with a step of 0.01, and typing -3 gives
    // -3 to 1 with a step of 0.1. The range only grows here, and the new step also applies to
    // later drags.
    const double b = quor::parser_text::readNumber (text);
    const double step = getStepForTypedValue (b);

    if (b < getMinimum())
        setRange (b, getMaximum(), step);

    // Reads the minimum again, as the call above may have lowered it.
    setRange (getMinimum(), juce::jmax (b, getMaximum()), step);
    return b;
}

juce::Label* SliderWithLimit::SliderWithLimitSetter::Laf::createSliderTextBox (juce::Slider& s)
{
    // The base class creates the label and the slider takes ownership of it, so only the font is
    // changed here.
    auto* l = juce::LookAndFeel_V3::createSliderTextBox (s);
    l->setFont (juce::Font (14.0f));
    return l;
}

void SliderWithLimit::SliderWithLimitSetter::Laf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                                    juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto b = juce::Rectangle<int> (x, y, width, height).toFloat();
    g.setColour (juce::Colour (0xFF393939));
    g.fillRect (b);
    g.setColour (juce::Colour (0xFF333333));
    g.drawRect (b, 1.0f);

    const float w = (float) juce::jmax (0, width - 4);
    const float h = (float) juce::jmax (0, height - 4);
    // The bar's length is worked out from the value, and the positions JUCE passes in are ignored.
    // A span of 0 would divide by zero, so the bar is then empty.
    const double span = s.getMaximum() - s.getMinimum();
    double p = span > 0.0 ? juce::jlimit (0.0, 1.0, (s.getValue() - s.getMinimum()) / span) : 0.0;
    if (s.getSkewFactor() != 1.0)
        p = std::pow (p, s.getSkewFactor());

    // In a width of 104 the bar has 100 to fill: a value of 1 in 0 to 4 covers 2 to 27. If the
    // range has 0 inside it, the bar starts in the middle: for -1 to 1, a value of 0.5 covers 52
    // to 77 and -0.5 covers 27 to 52.
    float from = 2.0f, to = 2.0f + (float) p * w;
    if (s.getMinimum() < 0.0 && s.getMaximum() > 0.0)
        from = 2.0f + w * 0.5f;

    g.setColour (juce::Colour (0xFF646464));
    // A value in the lower half puts the end left of the start, so the two are sorted first.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (from, to), 2.0f, juce::jmax (from, to), 2.0f + h));
}

//==============================================================================
ColourSelectorPropertyComponent::ColourSelectorPropertyComponent (const juce::ValueTree& tree, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25)
{
    v.referTo (juce::ValueTree (tree).getPropertyAsValue (id, um, true));
    addAndMakeVisible (comp);
    // Comes last, as it reads the value bound above and passes it to the swatch.
    refresh();
}

ColourSelectorPropertyComponent::~ColourSelectorPropertyComponent() = default;

juce::uint32 ColourSelectorPropertyComponent::readColour (const juce::var& value)
{
    // A text is read as a decimal number, so "4294901760" is 0xFFFF0000.
    if (value.isString())
        return (juce::uint32) value.toString().getLargeIntValue();
    // A negative 32 bit number keeps its bits: -65536 is also 0xFFFF0000. Other types, including
    // doubles, give 0, which is fully transparent.
    if (value.isInt() || value.isInt64())
        return (juce::uint32) (juce::int64) value;
    return 0;
}

void ColourSelectorPropertyComponent::refresh()
{
    comp.setColour (readColour (v.getValue()));
    repaint();
}

ColourSelectorPropertyComponent::ColourComp::ColourComp()
{
    addAndMakeVisible (label);
    label.addListener (this);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xFF90FFB1));
    label.setFont (juce::Font (14.0f));
    label.setEditable (true);
}

ColourSelectorPropertyComponent::ColourComp::~ColourComp() = default;

void ColourSelectorPropertyComponent::ColourComp::setColour (juce::uint32 c)
{
    colour = c;
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.5f));
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    // Padding keeps all eight digits, so 0xFF shows as "#000000FF". The text is set without a
    // notification, which would otherwise lead through labelTextChanged() and writeColour() back
    // to this method.
    label.setText ("#" + juce::String::toHexString ((juce::int64) c).paddedLeft ('0', 8).toUpperCase(), juce::dontSendNotification);
    repaint();
}

void ColourSelectorPropertyComponent::ColourComp::writeColour (juce::uint32 c)
{
    // The swatch holds no value of its own and writes through the row that contains it. Outside
    // such a row the call does nothing.
    if (auto* row = findParentComponentOfClass<ColourSelectorPropertyComponent>())
    {
        // Stored as a 64 bit number, because a colour with an alpha of 0x80 or more does not fit a
        // positive 32 bit int. readColour() accepts this form.
        row->v.setValue ((juce::int64) c);
        row->refresh();
    }
}

void ColourSelectorPropertyComponent::ColourComp::labelTextChanged (juce::Label*)
{
    // The digits fill the number from the right, with alpha in the top two of eight. "#FFFF0000"
    // is opaque red, while "#FF0000" has an alpha of 0.
    writeColour ((juce::uint32) label.getText().removeCharacters ("#").getHexValue64());
}

void ColourSelectorPropertyComponent::ColourComp::changeListenerCallback (juce::ChangeBroadcaster* b)
{
    // Writes on each change the selector reports, so the swatch follows while the popup is still
    // open.
    if (auto* cs = dynamic_cast<juce::ColourSelector*> (b))
        writeColour (cs->getCurrentColour().getARGB());
}

void ColourSelectorPropertyComponent::ColourComp::resized()
{
    label.setBounds (0, 0, 80, getHeight());
}

void ColourSelectorPropertyComponent::ColourComp::paint (juce::Graphics& g)
{
    // The swatch starts where the 80 wide label from resized() ends, so both numbers must stay
    // equal.
    const int lw = juce::jmin (getWidth(), 80);
    const auto area = juce::Rectangle<int> (lw, 0, getWidth() - lw, getHeight());
    // The board is drawn under the colour so that its transparency can be seen.
    g.fillCheckerBoard (area.toFloat(), 10.0f, 10.0f, juce::Colour (0xFF888888), juce::Colour (0xFF444444));
    g.setColour (juce::Colour (colour));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawRect (area, 1);
}

void ColourSelectorPropertyComponent::ColourComp::mouseDown (const juce::MouseEvent&)
{
    // The popup opens after the click has been handled. The row may be gone by then, so the lambda
    // holds a SafePointer and checks it.
    juce::Component::SafePointer<ColourComp> safe (this);
    juce::MessageManager::callAsync ([safe] {
        if (safe == nullptr)
            return;

        auto cs = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                                              | juce::ColourSelector::showColourspace | juce::ColourSelector::showAlphaChannel,
                                                          4, 7);
        cs->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
        // Set without a notification and before the listener is added, so that opening the popup
        // does not write to the property.
        cs->setCurrentColour (juce::Colour (safe->colour), juce::dontSendNotification);
        cs->addChangeListener (safe.getComponent());
        cs->setSize (300, 300);

        // Prefers the zoomable viewport and falls back to a property panel. The area must be in
        // the coordinates of whichever parent is used. With neither, the box goes on the desktop
        // and needs screen coordinates.
        juce::Component* parent = safe->findParentComponentOfClass<quor::ZoomableViewport>();
        if (parent == nullptr)
            parent = safe->findParentComponentOfClass<juce::PropertyPanel>();

        juce::CallOutBox::launchAsynchronously (std::move (cs), parent != nullptr ? parent->getLocalArea (safe.getComponent(), safe->getLocalBounds())
                                                                                  : safe->getScreenBounds(),
                                                parent);
    });
}

//==============================================================================
void MultiColumnPropertyPanel::resized()
{
    int y = 0;
    for (auto* pc : properties)
    {
        // A hidden row takes no space, so the rows below it move up.
        if (! pc->isVisible())
            continue;

        pc->setBounds (0, y, getWidth(), pc->getPreferredHeight());
        y += pc->getPreferredHeight();
    }
}

// The unnamed bool has no effect on the result.
PropertyEditor::PropertyEditor (NodeBase* node, bool, juce::ValueTree data, juce::Array<juce::Identifier> hiddenIds, bool withNodeProperties)
{
    feel.propertyBackgroundColour = juce::Colour (0x00000000);

    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;

    juce::Array<juce::PropertyComponent*> rows;
    // The rows keep the order in which the tree holds its properties.
    for (int i = 0; i < data.getNumProperties(); ++i)
    {
        const auto id = data.getPropertyName (i);
        if (! hiddenIds.contains (id))
            rows.add (createNodePropertyComponent (um, data, id));
    }

    if (withNodeProperties && node != nullptr)
    {
        // A missing "Properties" child is created here through the undo manager, so opening the
        // editor can change the node's tree.
        auto props = node->getValueTree().getOrCreateChildWithName (ids::Properties, um);
        for (const auto& child : props)
            rows.add (new NodePropertyComponent (node, child));
    }

    p.useTwoColumns = false;
    for (auto* r : rows)
    {
        p.addAndMakeVisible (r);
        p.properties.add (r);
        // The total has to be complete before setSize() below, which uses it as the editor's
        // height. Six rows of 25 give 150.
        p.totalHeight += r->getPreferredHeight();
    }

    addAndMakeVisible (p);
    // Set on the panel only, since its child components inherit the look-and-feel unless they have
    // their own.
    p.setLookAndFeel (&feel);
    setSize (400, p.totalHeight);
}

PropertyEditor::~PropertyEditor()
{
    // Detaches feel from the panel before either of them is destroyed.
    p.setLookAndFeel (nullptr);
}

void PropertyEditor::resized()
{
    p.setBounds (getLocalBounds());
}

} // namespace nodeflow
