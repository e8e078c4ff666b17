/*
 * Builds the knob of one macro parameter around a ParameterSlider and keeps its warning button in
 * step with the ranges of the connected targets. Three asynchronous tree listeners, on the
 * network's ranges, on the parameter's own range and on its connection list, lead to the same
 * comparison, which reads the trees afresh. Edit mode disables the slider, listens to its mouse
 * events and shows the delete button. Copying a range and removing the parameter each open a new
 * undo transaction on the container node's undo manager. The drag handle sets the shared dragging
 * flag on a press and clears it on release.
 */
#include "MacroParameterSlider.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "core/main_controller/PresetHandler.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
constexpr juce::uint32 highlight = 0xFF90FFB1;

// Gives null for a null pointer as well as for a parameter of another class, so callers pass
// slider.getParameter() unchecked and test the result.
NodeContainer::MacroParameter* asMacro (Parameter* p)
{
    return dynamic_cast<NodeContainer::MacroParameter*> (p);
}
} // namespace

//==============================================================================
MacroParameterSlider::Dragger::Dragger (MacroParameterSlider& owner)
    : parent (owner),
      icon (owner.createPath ("drag"))
{
    setTooltip ("Drag to control other sliders");
    setRepaintsOnMouseActivity (true);
    setMouseCursor (ModulationSourceBaseComponent::createMouseCursor());
}

juce::Rectangle<float> MacroParameterSlider::Dragger::getIconArea() const
{
    // A handle of 100 by 20 gives a 16 pixel square at x = 42. Below a height of 16 the square
    // shrinks with the handle.
    const auto s = juce::jmin (getHeight(), 16);
    return { (float) (getWidth() - s) / 2.0f, 0.0f, (float) s, (float) s };
}

void MacroParameterSlider::Dragger::paint (juce::Graphics& g)
{
    const auto down = isMouseButtonDown();
    // Idle is 0.3 white and hover 0.5 white. A press adds 0.5 to the hover value, which gives a
    // fully opaque highlight colour.
    auto alpha = 0.3f;

    if (isMouseOver() || down)
        alpha = 0.5f;

    if (down)
        alpha += 0.5f;

    g.setColour ((down ? juce::Colour (highlight) : juce::Colours::white).withAlpha (alpha));
    g.fillPath (icon);
}

void MacroParameterSlider::Dragger::resized()
{
    quor::PathFactory::fitPathInto (icon, getIconArea());
}

void MacroParameterSlider::Dragger::mouseDown (const juce::MouseEvent& e)
{
    quor::ZoomableViewport::forwardToHolder (e, false);

    if (auto* p = getParentComponent())
        p->repaint();

    // The flag stays set until mouseUp, so a further press before then starts no second drag.
    if (parent.dragging)
        return;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // Set before startDragging, so code that runs during that call already sees isDragging()
        // as true. Without an enclosing drag container the flag stays false.
        parent.dragging = true;
        container->startDragging (parent.createDragDescription(), this,
                                  juce::ScaledImage (ModulationSourceBaseComponent::renderDragIcon (true), 1.0), false);
    }
}

void MacroParameterSlider::Dragger::mouseUp (const juce::MouseEvent& e)
{
    parent.dragging = false;
    quor::ZoomableViewport::forwardToHolder (e, true);

    if (auto* p = getParentComponent())
        p->repaint();
}

//==============================================================================
MacroParameterSlider::MacroParameterSlider (NodeBase* container, int parameterIndex)
    : containerNode (container),
      slider (container, parameterIndex),
      warningButton ("warning", nullptr, *this),
      deleteButton ("delete", nullptr, *this),
      dragger (*this)
{
    warningButton.setTooltip ("Source / Target range mismatch. Click to copy the first target range");
    deleteButton.setTooltip ("Remove this parameter");

    addAndMakeVisible (slider);
    addAndMakeVisible (dragger);
    // Both buttons start hidden: setEditMode shows the delete button, and the range check shows
    // the warning.
    addChildComponent (deleteButton);
    addChildComponent (warningButton);
    setWantsKeyboardFocus (true);

    const auto tree = getParameterTree();

    if (auto* network = container != nullptr ? container->getRootNetwork() : nullptr; network != nullptr && tree.isValid())
    {
        // Watches the whole network tree, since a target may belong to a node anywhere in it;
        // checkTargetRange filters out unrelated parameters. The callbacks may capture this
        // because the listeners are declared after the slider and the buttons, and so are
        // destroyed before them.
        rangeWatcher.setCallback (network->getValueTree(), InvertibleParameterRange::getRangeIds (false),
                                  quor::valuetree::AsyncMode::Asynchronously,
                                  [this] (juce::ValueTree t, juce::Identifier id) { checkTargetRange (t, id); });
        ownRangeListener.setCallback (tree, InvertibleParameterRange::getRangeIds (false), quor::valuetree::AsyncMode::Asynchronously,
                                      [this] (juce::Identifier id, juce::var v) { checkAllTargetRanges (id, v); });
        connectionsListener.setCallback (tree.getChildWithName (ids::Connections), quor::valuetree::AsyncMode::Asynchronously,
                                         [this] (juce::ValueTree t, bool added) { onConnectionsChanged (t, added); });
    }

    warningButton.onClick = [this] { copyFirstTargetRange(); };
    deleteButton.onClick = [this] { removeParameter(); };

    // setEditMode writes the state back to the macro parameter, so a new knob for the same
    // parameter object comes up in the mode the last one left.
    if (auto* macro = asMacro (slider.getParameter()))
        setEditMode (macro->isEditEnabled());
    else
        setEditMode (false);

    // Gives the warning its first state without waiting for a tree change. The check ignores both
    // arguments, so empty ones will do.
    checkAllTargetRanges ({}, {});
}

MacroParameterSlider::~MacroParameterSlider()
{
    // The slider is a member and outlives this body, so it must drop its pointer to this listener
    // first. Outside edit mode there is nothing to remove and the call has no effect.
    slider.removeMouseListener (this);
}

// Dragger's constructor calls this while the owner is still being built, so the shapes must depend
// on the name alone and not on members. An unknown name gives an empty path.
juce::Path MacroParameterSlider::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "warning")
    {
        p.addTriangle (8.0f, 0.0f, 16.0f, 15.0f, 0.0f, 15.0f);
        // With even-odd filling the two rectangles inside the triangle become holes, which cut an
        // exclamation mark out of it.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (7.0f, 5.0f, 2.0f, 5.0f);
        p.addRectangle (7.0f, 11.5f, 2.0f, 2.0f);
    }
    else if (name == "drag")
    {
        p.addEllipse (5.0f, 0.0f, 6.0f, 6.0f);
        p.addRectangle (7.0f, 6.0f, 2.0f, 5.0f);
        p.addTriangle (3.0f, 10.0f, 13.0f, 10.0f, 8.0f, 16.0f);
    }
    else if (name == "delete")
    {
        p.addRectangle (0.0f, 7.0f, 16.0f, 2.0f);
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, 8.0f, 8.0f));
        // The second bar needs a path of its own: applyTransform on p would turn the first bar
        // back as well. Both turn by 45 degrees about the centre (8, 8), in opposite directions,
        // and form a cross.
        juce::Path other;
        other.addRectangle (0.0f, 7.0f, 16.0f, 2.0f);
        other.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f, 8.0f, 8.0f));
        p.addPath (other);
    }

    return p;
}

juce::var MacroParameterSlider::createDragDescription() const
{
    // The returned var holds a counted reference to this object, which is freed with the last
    // reference to it.
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, containerNode != nullptr ? juce::var (containerNode->getId()) : juce::var());
    d->setProperty (ids::ParameterId, getParameterTree()[ids::ID]);
    d->setProperty ("Automated", false);
    return juce::var (d);
}

void MacroParameterSlider::setEditMode (bool shouldBeEnabled)
{
    // A disabled slider ignores drags, so the value can't be moved by accident while parameters
    // are being edited.
    slider.setEnabled (! shouldBeEnabled);
    editEnabled = shouldBeEnabled;
    deleteButton.setVisible (shouldBeEnabled);

    if (auto* macro = asMacro (slider.getParameter()))
        macro->setEditEnabled (shouldBeEnabled);

    // Runs in both directions: it is the whole step for leaving edit mode, and repeated enabling
    // starts from the same state.
    slider.removeMouseListener (this);

    if (shouldBeEnabled)
    {
        // The second argument includes the slider's child components, so entering or leaving those
        // repaints the parent too.
        slider.addMouseListener (this, true);
        slider.setMouseCursor (ModulationSourceBaseComponent::createMouseCursor());
    }
    else
    {
        slider.setMouseCursor (juce::MouseCursor::NormalCursor);

        // JUCE otherwise updates the cursor when the mouse next moves. The test skips this while
        // the slider is not on screen, as during construction.
        if (slider.isShowing())
            juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }

    repaint();
}

// Follows a connection from network to node to parameter. A missing link at any step gives an
// invalid tree, which callers treat as no target.
juce::ValueTree MacroParameterSlider::findTargetTree (const juce::ValueTree& connection) const
{
    auto* network = containerNode != nullptr ? containerNode->getRootNetwork() : nullptr;
    auto* target = network != nullptr ? network->getNodeWithId (connection[ids::NodeId].toString()) : nullptr;
    auto* p = target != nullptr ? target->getParameterFromName (connection[ids::ParameterId].toString()) : nullptr;
    return p != nullptr ? p->getTreeWithValue() : juce::ValueTree();
}

bool MacroParameterSlider::anyTargetRangeDiffers() const
{
    const auto tree = getParameterTree();
    const auto own = InvertibleParameterRange::fromTree (tree);
    auto registry = NodePropertyRegistry::get();

    // With an own range of 0 to 1 and scaled targets of 0 to 1 and 0 to 10, the second target
    // makes this true. Unresolved and unscaled targets are passed over.
    for (const auto& c : tree.getChildWithName (ids::Connections))
    {
        const auto target = findTargetTree (c);

        if (! target.isValid() || registry->isUnscaledParameter (target))
            continue;

        if (InvertibleParameterRange::fromTree (target) != own)
            return true;
    }

    return false;
}

void MacroParameterSlider::checkTargetRange (const juce::ValueTree& parameterTree, const juce::Identifier&)
{
    for (const auto& c : getParameterTree().getChildWithName (ids::Connections))
    {
        // The parameter ID alone is not enough, as two nodes can each have a parameter of the same
        // name. The node tree sits two levels above the parameter tree, hence the double
        // getParent().
        if (c[ids::ParameterId] == parameterTree[ids::ID] && c[ids::NodeId] == parameterTree.getParent().getParent()[ids::ID])
        {
            // One match triggers the full check, because another target may still differ when this
            // one now agrees.
            checkAllTargetRanges ({}, {});
            return;
        }
    }
}

void MacroParameterSlider::checkAllTargetRanges (juce::Identifier, juce::var)
{
    warningButton.setVisible (anyTargetRangeDiffers());
}

void MacroParameterSlider::onConnectionsChanged (juce::ValueTree, bool)
{
    if (getParameterTree().getChildWithName (ids::Connections).getNumChildren() > 0)
        checkAllTargetRanges ({}, {});
    else
        warningButton.setVisible (false);
}

juce::String MacroParameterSlider::createRangeQuestion() const
{
    // First means first in the connection list. For an empty list getChild (0) gives an invalid
    // tree instead of failing.
    const auto first = getParameterTree().getChildWithName (ids::Connections).getChild (0);
    const auto target = findTargetTree (first);

    if (! target.isValid())
        return {};

    juce::String q;
    q << "Do you want to copy the range of the first target to this parameter?  \n> ";
    q << "Parameter Range: `" << InvertibleParameterRange::fromTree (getParameterTree()).toText() << "`  ";
    q << "First target Range: `" << InvertibleParameterRange::fromTree (target).toText() << "`  ";
    return q;
}

void MacroParameterSlider::copyFirstTargetRange()
{
    const auto first = getParameterTree().getChildWithName (ids::Connections).getChild (0);
    const auto target = findTargetTree (first);

    if (! target.isValid())
        return;

    if (quor::PresetHandler::showYesNoWindow ("Range mismatch", createRangeQuestion(), 2))
    {
        auto tree = getParameterTree();
        // A valid target implies that containerNode is set, since findTargetTree finds nothing
        // without it.
        auto* um = containerNode->getUndoManager();

        if (um != nullptr)
            um->beginNewTransaction();

        // tree is a handle to shared data, so this changes the parameter itself. The own-range
        // listener then refreshes the warning.
        InvertibleParameterRange::storeInTree (InvertibleParameterRange::fromTree (target), tree, um);
    }
}

void MacroParameterSlider::removeParameter()
{
    if (! editEnabled || containerNode == nullptr)
        return;

    // The posted lambda copies the tree handle and keeps the node referenced through its Ptr. It
    // must not capture this, as the knob may be gone by the time it runs.
    auto tree = getParameterTree();
    auto* um = containerNode->getUndoManager();

    // Removing the tree deletes this knob (the row rebuilds), so the removal runs later.
    juce::MessageManager::callAsync ([tree, um, owner = containerNode]() mutable {
        if (um != nullptr)
            um->beginNewTransaction();

        // If an earlier posted removal has already detached the tree, the parent is invalid and
        // nothing happens.
        tree.getParent().removeChild (tree, um);
    });
}

void MacroParameterSlider::mouseEnter (const juce::MouseEvent&)
{
    if (auto* p = getParentComponent())
        p->repaint();
}

void MacroParameterSlider::mouseExit (const juce::MouseEvent&)
{
    if (auto* p = getParentComponent())
        p->repaint();
}

void MacroParameterSlider::paintOverChildren (juce::Graphics& g)
{
    const auto area = juce::Rectangle<float> (2.0f, 2.0f, (float) juce::jmax (0, getWidth() - 4), (float) juce::jmax (0, getHeight() - 4));

    if (editEnabled)
    {
        g.setColour (juce::Colour (0x0D90FFB1));
        g.fillRoundedRectangle (area, 3.0f);
    }

    // The argument counts focus held by a child, so the frame also shows while the slider or a
    // button has it.
    if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (highlight));
        g.drawRoundedRectangle (area, 3.0f, 1.0f);
    }
}

bool MacroParameterSlider::keyPressed (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();

    // Returning false lets JUCE offer the key to the parent components, so combinations with these
    // modifiers stay free for them.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (k.getKeyCode() == juce::KeyPress::F11Key)
    {
        if (auto* network = containerNode != nullptr ? containerNode->getRootNetwork() : nullptr)
        {
            // Clearing first leaves just the connected nodes selected. Connections whose node
            // can't be found are skipped.
            network->deselectAll();

            for (const auto& c : getParameterTree().getChildWithName (ids::Connections))
                if (auto* n = network->getNodeWithId (c[ids::NodeId].toString()))
                    network->addToSelection (n, 2);
        }

        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::deleteKey || k.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        // Outside edit mode the key is taken but removes nothing.
        if (editEnabled)
            deleteButton.triggerClick();

        return true;
    }

    return false;
}

void MacroParameterSlider::resized()
{
    slider.getProperties().set ("circleOffsetY", 12.0);
    const auto w = getWidth(), h = getHeight();
    // At 100 by 90 the handle takes the lowest 20 pixels and the slider the 70 above. At a height
    // of 15 the handle takes everything and the slider gets none.
    const auto m = juce::jmin (h, 20);
    dragger.setBounds (0, h - m, w, m);
    slider.setBounds (0, 0, w, h - m);

    // The warning button is given its width first and the delete button what is left, so they
    // can't overlap: a width of 30 gives 18 and 12.
    const auto n = juce::jmin (w, 18);
    warningButton.setBounds (w - n, 0, n, juce::jmin (h - m, 18));
    deleteButton.setBounds (0, 0, juce::jmin (w - n, 18), juce::jmin (h - m, 18));
}

} // namespace nodeflow
