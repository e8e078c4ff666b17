/*
 * Lets the user drag a node's output to a parameter. A drag looks up the enclosing node box, packs
 * the node's id and the output index into a description and gives it to the nearest drag
 * container.
 */
#include "OutputDragHandle.h"

#include "components/node_graph/NodeComponent.h"
#include "nodeflow/network/core/NetworkIds.h"
#include "nodeflow/network/core/NodeBase.h"

namespace nodeflow
{

OutputDragHandle::OutputDragHandle (int outputIndex, const juce::String& t) : index (outputIndex), text (t)
{
    // paint() depends on the mouse state, so entering and leaving must trigger a repaint.
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

NodeBase* OutputDragHandle::getNode() const
{
    auto* box = findParentComponentOfClass<NodeComponent>();
    return box != nullptr ? box->getNode() : nullptr;
}

juce::var OutputDragHandle::createDragDescription() const
{
    auto* node = getNode();

    if (node == nullptr)
        return {};

    auto* d = new juce::DynamicObject();
    d->setProperty (PropertyIds::ID, node->getId());
    // The index travels as text in the field that otherwise holds a parameter id; SwitchTarget
    // tells the receiver to read it as an index.
    d->setProperty (PropertyIds::ParameterId, juce::String (index));
    d->setProperty (PropertyIds::SwitchTarget, true);
    return juce::var (d);
}

void OutputDragHandle::paint (juce::Graphics& g)
{
    auto c = juce::Colour (0xff717171);

    if (isMouseOverOrDragging())
        c = c.brighter (0.4f);

    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (c);
    g.drawRoundedRectangle (b, juce::jmin (4.0f, b.getHeight() / 2.0f), 1.0f);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (text, b, juce::Justification::centred, true);
}

void OutputDragHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < 3)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    const auto description = createDragDescription();

    // mouseDrag() keeps coming during a drag, so a running one must not be started again.
    if (container != nullptr && description.isObject() && ! container->isDragAndDropActive())
        container->startDragging (description, this);
}

} // namespace nodeflow
