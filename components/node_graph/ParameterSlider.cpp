/*
 * Implements the rotary knob of a node parameter and keeps it in step with the parameter's value
 * tree. Edits by the user go through the slider's own listener callbacks into the tree with the
 * node's undo manager; changes in the tree come back through property listeners that set the
 * slider without notification, so the two directions don't feed each other. A connected parameter
 * disables its knob. The knob also accepts dragged modulation sources, which are checked for
 * refusal before a connection is made, and it opens a range editor that is placed over it in the
 * parent component. The look-and-feel draws the face and makes a label that shows the name, or the
 * value while the mouse is over the knob.
 */
#include "ParameterSlider.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_editors/RangeComponent.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "core/main_controller/PresetHandler.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "node_network/containers/CloneNode.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace nodeflow
{
namespace ids = PropertyIds;
namespace
{
/** The slider's upper end: never below the start, and a little above it for an empty range
    (a slider needs start < end). */
double sliderEnd (const InvertibleParameterRange& r)
{
    // A reversed range collapses to its start: start 5 and end 2 give an end of 5, which is not
    // above the start, so the result is 6.
    const auto start = r.rng.start;
    const auto end = juce::jmax (r.rng.end, start);
    return end > start ? end : start + 1.0;
}

bool defaultLiesInRange (double d, const InvertibleParameterRange& r)
{
    // Uses the same corrected upper end as the slider, but without the extra 1.0: for an empty
    // range only the start itself counts as inside.
    const auto start = r.rng.start;
    const auto upper = juce::jmax (r.rng.end, start);
    return (start <= d && d < upper) || d == upper;
}
} // namespace

//==============================================================================
float ParameterKnobLookAndFeel::getFaceProportion (double value, double start, double end, double skew)
{
    // The skew is applied as an exponent, as juce::Slider does: 25 in a range of 0 to 100 with
    // skew 0.5 gives 0.25 to the power 0.5, which is 0.5.
    auto p = std::pow ((float) ((value - start) / (end - start)), (float) skew);
    p = juce::jlimit (0.0f, 1.0f, p);
    // NaN passes through jlimit unchanged, for example when start equals end and value, and
    // isnormal turns it into 0. A plain 0 isn't normal either and also ends up as 0.
    return std::isnormal (p) ? p : 0.0f;
}

juce::Rectangle<int> ParameterKnobLookAndFeel::getFaceArea (int width, int height)
{
    // The 48 pixel face is centred across the width and sits 3 pixels from the top. Only heights
    // below 48 move it up: at a height of 40, y is -4 + 3 = -1.
    return { (width - 48) / 2, (juce::jmin (height, 48) - 48) / 2 + 3, 48, 48 };
}

void ParameterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider& s)
{
    auto* knob = dynamic_cast<ParameterSlider*> (&s);

    if (knob == nullptr || knob->getParameter() == nullptr)
        return;

    const auto p = getFaceProportion (s.getValue(), s.getMinimum(), s.getMaximum(), s.getSkewFactor());
    // A range that mirrors around zero, such as -1 to 1, is drawn as bipolar.
    const auto bipolar = -s.getMinimum() == s.getMaximum();
    const auto area = getFaceArea (s.getWidth(), s.getHeight()).toFloat();
    drawVectorRotaryKnob (g, area, p, bipolar, s.isMouseOverOrDragging(), s.isMouseButtonDown(), s.isEnabled(), p);
}

juce::Label* ParameterKnobLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    auto* l = new SliderLabel (s);
    const auto text = s.findColour (juce::Slider::textBoxTextColourId);
    const auto none = juce::Colour (0x00000000);
    l->setJustificationType (juce::Justification::centred);
    l->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    l->setColour (juce::Label::textColourId, text);
    l->setColour (juce::Label::backgroundColourId, none);
    l->setColour (juce::Label::outlineColourId, none);
    l->setColour (juce::TextEditor::textColourId, text);
    l->setColour (juce::TextEditor::backgroundColourId, none);
    l->setColour (juce::TextEditor::outlineColourId, none);
    l->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090FFB1));
    l->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
    l->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xFF90FFB1));
    return l;
}

ParameterKnobLookAndFeel::SliderLabel::SliderLabel (juce::Slider& knob)
    : slider (&knob)
{
    // The label may be deleted before the posted call runs, so the call holds a safe pointer
    // instead of this. Posting also lets the name replace the value text that the slider writes
    // into a text box it has just built.
    juce::Component::SafePointer<SliderLabel> safeThis (this);

    juce::MessageManager::callAsync ([safeThis] {
        if (safeThis != nullptr && safeThis->slider != nullptr)
            safeThis->setText (safeThis->slider->getName(), juce::dontSendNotification);
    });
}

void ParameterKnobLookAndFeel::SliderLabel::updateText()
{
    // showName is false while the text is being edited. Label::setText closes an open editor, so a
    // mouse move in or out must not reach it then.
    if (slider == nullptr || ! showName)
        return;

    if (slider->isMouseOver (true))
    {
        // The listener for the value is asynchronous, so the knob may lag behind the tree. The
        // value is fetched here, without notification, so that the text shown is the current one.
        if (auto* knob = dynamic_cast<ParameterSlider*> (slider.getComponent()))
            if (const auto tree = knob->getParameterTree(); tree.isValid() && quor::parser_text::toDouble (tree[ids::Value]) != knob->getValue())
                knob->setValue (quor::parser_text::toDouble (tree[ids::Value]), juce::dontSendNotification);

        setText (slider->getTextFromValue (slider->getValue()), juce::dontSendNotification);
    }
    else
    {
        setText (slider->getName(), juce::dontSendNotification);
    }

    repaint();
}

void ParameterKnobLookAndFeel::SliderLabel::resized()
{
    juce::Label::resized();

    // The same guard against closing an open editor: the name is only put back when nothing is
    // being typed.
    if (getCurrentTextEditor() == nullptr && slider != nullptr)
        setText (slider->getName(), juce::dontSendNotification);
}

void ParameterKnobLookAndFeel::SliderLabel::editorShown (juce::TextEditor* editor)
{
    // Must be cleared before anything else here, so that updateText leaves the text alone from now
    // on; the return key sets it again.
    showName = false;
    juce::Label::editorShown (editor);

    if (editor == nullptr || slider == nullptr)
        return;

    editor->setJustification (juce::Justification::centred);
    // The label may still hold the name, so the editor is filled with the formatted value,
    // selected for overtyping.
    editor->setText (slider->getTextFromValue (slider->getValue()), juce::dontSendNotification);
    editor->selectAll();
    editor->setBounds (getLocalBounds());
}

void ParameterKnobLookAndFeel::SliderLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    quor::NiceLabel::textEditorReturnKeyPressed (editor);
    showName = true;
}

juce::Font ParameterKnobLookAndFeel::getLabelFont (juce::Label&)
{
    return quor::FrameworkFonts::getLatoBold (14.0f);
}

//==============================================================================
std::function<void (const ParameterSlider::Refusal&)> ParameterSlider::showRefusal = [] (const Refusal& r) {
    quor::PresetHandler::showMessageWindow (r.title, r.text, 3);
};

ParameterSlider::ParameterSlider (NodeBase* n, int parameterIndex)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), // the box comes once the look-and-feel is set
      node (n),
      index (parameterIndex)
{
    // Without a node or a parameter at this index, parameter stays null and the tree invalid. The
    // knob is still built, but disabled and without tree listeners.
    if (auto* p = n != nullptr ? n->getParameterFromIndex (parameterIndex) : nullptr)
    {
        parameter = p;
        parameterTree = p->getTreeWithValue();
    }

    setName (parameterTree[ids::ID].toString());
    addAndMakeVisible (rangeButton);
    // The look-and-feel has to be set before the text box style, because it is the one that
    // creates the label for the box.
    setLookAndFeel (&laf.get());
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 18);
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    setScrollWheelEnabled (false);
    // The knob listens to itself: the slider callbacks below are where user edits reach the tree.
    addListener (this);

    if (! parameterTree.isValid())
    {
        setEnabled (false);
        return;
    }

    rangeListener.setCallback (parameterTree, InvertibleParameterRange::getRangeIds (false),
                               quor::valuetree::AsyncMode::Coallescated, [this] (juce::Identifier, juce::var) { applyRangeFromTree(); });
    // The range must be in place before the value is set further down, since a slider clamps its
    // value. JUCE sliders start with 0 to 10, so a value of 200 would be cut to 10.
    applyRangeFromTree();

    valueListener.setCallback (parameterTree, { ids::Value }, quor::valuetree::AsyncMode::Asynchronously,
                               [this] (juce::Identifier, juce::var v) {
                                   setValue (quor::parser_text::toDouble (v), juce::dontSendNotification);
                                   repaint();
                               });
    setValue (quor::parser_text::toDouble (parameterTree[ids::Value]), juce::dontSendNotification);

    // The first knob built for a parameter without a default takes its current value as the
    // default: the editor opening, not an edit, so it is no undo step.
    if (! parameterTree.hasProperty (ids::DefaultValue))
        parameterTree.setProperty (ids::DefaultValue, parameterTree[ids::Value], nullptr);

    defaultValueListener.setCallback (parameterTree, { ids::DefaultValue }, quor::valuetree::AsyncMode::Asynchronously,
                                      [this] (juce::Identifier, juce::var) { applyDefaultValue(); });
    applyDefaultValue();
    automationListener.setCallback (parameterTree, { ids::Automated }, quor::valuetree::AsyncMode::Asynchronously,
                                    [this] (juce::Identifier, juce::var) { refreshConnectionState(); });
    refreshConnectionState();
}

ParameterSlider::~ParameterSlider()
{
    // The shared look-and-feel outlives every knob, so it stays set: resetting it would make
    // the slider build its text box again on the way out.
    removeListener (this);
}

void ParameterSlider::applyRangeFromTree()
{
    const auto r = InvertibleParameterRange::fromTree (parameterTree);
    setRange (r.rng.start, sliderEnd (r), r.rng.interval);
    setSkewFactor (r.rng.skew, false);
    // The default is checked against the range, so a new range can switch the reset on or off: a
    // default of 5 is dropped when the range shrinks from 0..10 to 0..1.
    applyDefaultValue();
    repaint();
}

void ParameterSlider::applyDefaultValue()
{
    const auto r = InvertibleParameterRange::fromTree (parameterTree);

    if (parameterTree.hasProperty (ids::DefaultValue))
    {
        const auto d = quor::parser_text::toDouble (parameterTree[ids::DefaultValue]);

        if (defaultLiesInRange (d, r))
        {
            // The modifier makes a single click with Alt reset the knob as well as a double click.
            setDoubleClickReturnValue (true, d, juce::ModifierKeys::altModifier);
            return;
        }
    }

    // A missing default, or one outside the range, turns the reset off, so it can't set a clamped
    // value instead.
    setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
}

bool ParameterSlider::isConnected() const
{
    return parameter != nullptr && (bool) parameterTree[ids::Automated];
}

juce::String ParameterSlider::createTooltipText()
{
    auto text = (node != nullptr ? node->getId() : juce::String()) + "." + getName();

    if (! isConnected())
        return text;

    auto c = parameter->getConnectionSourceTree (true);
    juce::StringArray names;

    // Walks up from the source and stops at the first tree that also contains this parameter, so
    // only the part of the path that differs is named. A source parameter P of node A that shares
    // its container with this knob's node reads "A.P". Trees that are neither parameter nor node,
    // such as the lists between them, are skipped.
    for (auto t = c; t.isValid(); t = t.getParent())
    {
        if (parameterTree.isAChildOf (t))
            break;

        if (t.hasType (ids::Parameter) || t.hasType (ids::Node))
        {
            const auto name = t[ids::Name].toString();
            // The walk goes from the inside out, so each name is put in front. The ID stands in
            // when no name is set.
            names.insert (0, name.isNotEmpty() ? name : t[ids::ID].toString());
        }
    }

    return text + " - connected to: " + names.joinIntoString (".");
}

juce::String ParameterSlider::getTooltip()
{
    // Until the connection state is first known the tooltip is the settable one (empty): the
    // text box copies it while the knob is being built.
    if (! connectionStateKnown)
        return juce::Slider::getTooltip();

    // The text is built only when someone asks for it and kept until the connection state is
    // refreshed again.
    if (tooltipStale)
    {
        tooltip = createTooltipText();
        tooltipStale = false;
    }

    return tooltip;
}

void ParameterSlider::refreshConnectionState()
{
    // While a connection drives the parameter, the user can't turn the knob.
    setEnabled (! isConnected());
    connectionStateKnown = true;
    tooltipStale = true;

    if (auto* p = getParentComponent())
        p->repaint();
}

juce::String ParameterSlider::getTextFromValue (double value)
{
    if (parameter == nullptr)
        return "Empty";

    const auto& names = parameter->getValueNames();

    // With value names, the value is an index cut to a whole number: 1.9 shows the name at index
    // 1. An index outside the list gives an empty string.
    if (! names.isEmpty())
        return names[(int) value];

    // Wide ranges show one decimal and narrow ones two: a range of 0 to 10 shows 3.5, a range of 0
    // to 1 shows 0.25.
    return juce::String (value, getMaximum() - getMinimum() > 4.0 ? 1 : 2);
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    if (parameter == nullptr)
        return 0.0;

    // The reverse of getTextFromValue: a typed value name is turned back into its index before the
    // text is tried as a number.
    if (const auto i = parameter->getValueNames().indexOf (text); i != -1)
        return (double) i;

    return juce::Slider::getValueFromText (text);
}

void ParameterSlider::sliderValueChanged (juce::Slider*)
{
    // The tree listener answers this write with setValue and no notification, so it doesn't come
    // back here.
    if (parameter != nullptr && node != nullptr)
        parameterTree.setProperty (ids::Value, getValue(), node->getUndoManager());
}

void ParameterSlider::sliderDragStarted (juce::Slider*)
{
    // One drag is one undo step.
    if (auto* um = node != nullptr ? node->getUndoManager() : nullptr)
        um->beginNewTransaction();
}

void ParameterSlider::sliderDragEnded (juce::Slider*)
{
    // Closes the drag's undo step, so that an edit made afterwards is not merged into it.
    if (auto* um = node != nullptr ? node->getUndoManager() : nullptr)
        um->beginNewTransaction();
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A connection can disable the knob in the middle of a drag; the rest of that drag is then
    // ignored.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

ParameterKnobLookAndFeel::SliderLabel* ParameterSlider::getSliderLabel() const
{
    // The slider owns its text box and builds it anew when the look-and-feel or a colour changes,
    // so the label is searched for each time instead of being kept as a pointer.
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<ParameterKnobLookAndFeel::SliderLabel*> (c))
            return l;

    return nullptr;
}

void ParameterSlider::mouseEnter (const juce::MouseEvent& e)
{
    // With Alt held, the range editor opens for a quick look. It needs a parent, because it is
    // added there and not to the knob.
    if (e.mods.isAltDown() && rangeComponent == nullptr && getParentComponent() != nullptr)
        showRangeComponent (true);
    else
        juce::Slider::mouseEnter (e);

    if (auto* l = getSliderLabel())
        l->updateText();

    // The button's opacity depends on whether the mouse is over the knob, so it has to be redrawn
    // when that changes.
    rangeButton.repaint();
}

void ParameterSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);

    if (auto* l = getSliderLabel())
        l->updateText();

    rangeButton.repaint();
}

void ParameterSlider::mouseMove (const juce::MouseEvent& e)
{
    // Repeats the check from mouseEnter for the case where Alt is pressed when the mouse is
    // already over the knob.
    if (e.mods.isAltDown() && rangeComponent == nullptr && getParentComponent() != nullptr)
        showRangeComponent (true);
    else
        juce::Slider::mouseMove (e);

    rangeButton.repaint();
}

void ParameterSlider::resized()
{
    // The button is 14 pixels square at most and shrinks with the knob: a width of 10 leaves 6,
    // and a width below 4 leaves 0 instead of a negative size.
    rangeButton.setBounds (2, 2, juce::jmax (0, juce::jmin (getWidth(), 18) - 4), juce::jmax (0, juce::jmin (getHeight(), 18) - 4));
    juce::Slider::resized();
}

namespace
{
void forEachKnob (juce::Component& c, const std::function<void (ParameterSlider&)>& f)
{
    for (auto* child : c.getChildren())
    {
        // Calls f on a knob before going into its children, and searches nested components to any
        // depth.
        if (auto* k = dynamic_cast<ParameterSlider*> (child))
            f (*k);

        forEachKnob (*child, f);
    }
}
} // namespace

void ParameterSlider::showRangeComponent (bool temporary)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // Only one temporary editor should show at a time, so those of the other knobs in the same
    // graph are dismissed. Editors that were opened to stay are left open. Outside a graph, the
    // whole top-level component is searched.
    if (temporary)
    {
        juce::Component* scope = findParentComponentOfClass<DspNetworkGraph>();

        if (scope == nullptr)
            scope = getTopLevelComponent();

        forEachKnob (*scope, [this] (ParameterSlider& k) {
            if (&k != this)
                if (auto* other = k.getRangeComponent(); other != nullptr && other->isTemporary())
                    other->dismiss (true);
        });
    }

    // The old editor is destroyed first; otherwise it would still exist while the new one is
    // constructed for the same knob.
    rangeComponent.reset();
    rangeComponent = std::make_unique<RangeComponent> (*this, temporary);
    parent->addAndMakeVisible (*rangeComponent);
    rangeComponent->setBounds (getBoundsInParent());
    rangeButton.repaint();
}

void ParameterSlider::closeRangeComponent (RangeComponent* editor)
{
    // An editor that has already been replaced must not close its successor, so only the current
    // one is accepted. The reset below deletes the editor passed in, so the caller can't use it
    // afterwards.
    if (editor == nullptr || editor != rangeComponent.get())
        return;

    rangeComponent.reset();
    setAlpha (1.0f);
    resized();
    rangeButton.repaint();
}

juce::Array<juce::ValueTree> ParameterSlider::getSourceParameterTrees (const juce::ValueTree& connection)
{
    // The owner is two levels above the connection, as the connections sit in a list tree. A
    // parameter that owns the list is itself the source; a node is represented by its parameter
    // called "Value". In other cases the result is empty.
    const auto owner = connection.getParent().getParent();

    if (owner.hasType (ids::Parameter))
        return { owner };

    if (owner.hasType (ids::Node))
        if (auto p = owner.getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, "Value"); p.isValid())
            return { p };

    return {};
}

//==============================================================================
juce::Path ParameterSlider::ParameterIcons::createPath (const juce::String& id)
{
    juce::Path p;

    if (id == "range")
    {
        // Two end stops with a double arrow between them.
        p.addRectangle (0.0f, 0.0f, 1.5f, 10.0f);
        p.addRectangle (8.5f, 0.0f, 1.5f, 10.0f);
        p.addRectangle (2.5f, 4.5f, 5.0f, 1.0f);
        p.addTriangle (2.0f, 5.0f, 4.0f, 3.0f, 4.0f, 7.0f);
        p.addTriangle (8.0f, 5.0f, 6.0f, 3.0f, 6.0f, 7.0f);
    }
    else if (id == "unscaled")
    {
        // A ring crossed by a slash.
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (1.5f, 1.5f, 7.0f, 7.0f);
        // Even-odd filling leaves the area between the two circles as the ring; non-zero winding
        // would fill the whole disc.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (4.25f, -1.0f, 1.5f, 12.0f);
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, 5.0f, 5.0f));
    }

    return p;
}

float ParameterSlider::RangeButton::getIconAlpha() const
{
    auto* knob = findParentComponentOfClass<ParameterSlider>();

    // Children count as part of the knob here, so the button stays visible when the mouse moves
    // onto it. The icon is hidden away from the knob, faint at 0.05 over the knob, 0.4 over the
    // button and 0.6 while pressed.
    if (knob == nullptr || ! knob->isMouseOver (true))
        return 0.0f;

    if (! isMouseOver())
        return 0.05f;

    return 0.4f + (isMouseButtonDown() ? 0.2f : 0.0f);
}

void ParameterSlider::RangeButton::paint (juce::Graphics& g)
{
    const auto alpha = getIconAlpha();

    if (alpha <= 0.0f)
        return;

    auto p = icons.createPath ("range");
    const auto area = getLocalBounds().toFloat().reduced (isMouseButtonDown() ? 2.0f : 1.0f);
    p.applyTransform (p.getTransformToScaleToFit (area, true));
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.fillPath (p);
}

void ParameterSlider::RangeButton::mouseUp (const juce::MouseEvent&)
{
    // A click opens the editor to stay, and replaces a temporary one that is already open on this
    // knob.
    if (auto* knob = findParentComponentOfClass<ParameterSlider>())
        knob->showRangeComponent (false);
}

//==============================================================================
bool ParameterSlider::isInFirstCloneOrNoClone (const NodeBase& n)
{
    auto* clone = n.findParentCloneNode();

    if (clone == nullptr)
        return true;

    // The clone's own tree is the child of the clone container's "Nodes" that holds the node.
    const auto nodesTree = clone->getValueTree().getChildWithName (ids::Nodes);

    // Climbs until the parent is the clone container's list; that child is the clone holding the
    // node, and only index 0 is the first one.
    for (auto t = n.getValueTree(); t.isValid(); t = t.getParent())
        if (t.getParent() == nodesTree)
            return nodesTree.indexOf (t) == 0;

    return true;
}

ParameterSlider::Refusal ParameterSlider::getDropRefusal (const juce::var& description) const
{
    // This test comes first because the later ones use node and parameter. An empty Refusal means
    // that the drop is accepted.
    if (node == nullptr || parameter == nullptr)
        return { "Parameter is gone", "The parameter of this knob no longer exists" };

    if (! isInFirstCloneOrNoClone (*node))
        return { "Must connect to first clone", "You need to connect the first clone" };

    if (description[ids::ID].toString() == node->getId())
        return { "Can't assign to itself", "You cannot modulate the node with itself" };

    if (isConnected())
        return { "Already connected", "Remove the connection of this parameter first" };

    // The source may have been deleted while it was dragged: connecting would only mark the
    // parameter as driven by nothing.
    auto* network = node->getRootNetwork();
    auto* source = network != nullptr ? network->getNodeWithId (description[ids::ID].toString()) : nullptr;

    // A null network leaves source null, so the condition ends before network is used.
    if (source == nullptr || ! network->isConnectedToRoot (source))
        return { "Source is gone", "The dragged node no longer exists" };

    return {};
}

juce::var ParameterSlider::connectTo (const juce::var& description)
{
    // Checked here as well, so that a direct call follows the same rules as a drop. A refused
    // connection returns a void var.
    if (getDropRefusal (description).isRefused())
        return {};

    // Makes the connection an undo step of its own.
    if (auto* um = node->getUndoManager())
        um->beginNewTransaction();

    return parameter->addConnectionFrom (description);
}

bool ParameterSlider::isInterestedInDragSource (const SourceDetails& details)
{
    const auto& d = details.description;
    // A modulation output's drag names only its node and marks itself "Automated".
    return d.getDynamicObject() != nullptr && d.hasProperty (ids::ID)
           && (d.hasProperty (ids::ParameterId) || (bool) d.getProperty ("Automated", false));
}

void ParameterSlider::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void ParameterSlider::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void ParameterSlider::itemDropped (const SourceDetails& details)
{
    // JUCE may not send itemDragExit after a drop, so the highlight is cleared here, before a
    // refusal message can appear.
    dropHover = false;
    repaint();

    const auto refusal = getDropRefusal (details.description);

    if (refusal.isRefused())
    {
        // The handler is a replaceable static function and may be empty, in which case the drop is
        // refused silently.
        if (showRefusal)
            showRefusal (refusal);

        return;
    }

    connectTo (details.description);
}

void ParameterSlider::paint (juce::Graphics& g)
{
    // The outline is drawn after the slider, so that the knob doesn't cover it.
    juce::Slider::paint (g);

    if (dropHover)
    {
        g.setColour (juce::Colour (0xFF90FFB1));
        g.drawRect (getLocalBounds(), 1);
    }
}

} // namespace nodeflow
