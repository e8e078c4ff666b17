/*
 * Keeps the strip of parameter knobs in a container's box in step with the node's value tree. Data
 * flows one way: the add button writes a new child into the tree, the row hears of it as a
 * listener, and a posted update rebuilds the knobs from the node. The toolbar makes no knob itself
 * and finds the existing ones through its parent component, so the edit toggle has an effect just
 * while the toolbar sits directly in the row.
 */
#include "ContainerParameterRow.h"

#include "core/main_controller/PresetHandler.h"
#include "node_network/containers/NodeContainer.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace ids = PropertyIds;

//==============================================================================
juce::Path ContainerComponent::MacroToolbar::Factory::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "add")
    {
        p.addRectangle (7.0f, 0.0f, 2.0f, 16.0f);
        p.addRectangle (0.0f, 7.0f, 16.0f, 2.0f);
    }
    else if (name == "drag")
    {
        p.addEllipse (0.0f, 0.0f, 6.0f, 6.0f);
        p.addEllipse (10.0f, 10.0f, 6.0f, 6.0f);
        p.startNewSubPath (4.0f, 5.0f);
        p.lineTo (5.0f, 4.0f);
        p.lineTo (12.0f, 11.0f);
        p.lineTo (11.0f, 12.0f);
        p.closeSubPath();
    }

    return p;
}

ContainerComponent::MacroToolbar::MacroToolbar (NodeBase* container)
    : node (container),
      dragButton ("drag", this, factory),
      addButton ("add", this, factory)
{
    dragButton.setTooltip ("Edit parameters");
    dragButton.setClickingTogglesState (true);
    addButton.setTooltip ("Create a new parameter");
    addAndMakeVisible (dragButton);
    addAndMakeVisible (addButton);
    setSize (32, 40);
}

void ContainerComponent::MacroToolbar::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    dragButton.setVisible (! locked);
    addButton.setVisible (! locked);
}

juce::String ContainerComponent::MacroToolbar::addParameter()
{
    if (node == nullptr)
        return {};

    auto name = quor::PresetHandler::getCustomName ("Parameter", "Enter the parameter name");

    // An empty name ends the loop just as a free one does, so an empty answer at either prompt
    // creates nothing.
    while (name.isNotEmpty() && node->getParameterFromName (name) != nullptr)
    {
        quor::PresetHandler::showMessageWindow ("Already there", "The parameter " + name + " already exists. You need to be more creative.");
        name = quor::PresetHandler::getCustomName ("Parameter", "Enter a new parameter name");
    }

    if (name.isEmpty())
        return {};

    // The tree has no parent yet, so its properties bypass the undo manager; undoing the addChild
    // below removes the whole parameter in one go.
    juce::ValueTree t (ids::Parameter);
    t.setProperty (ids::ID, name, nullptr);
    t.setProperty (ids::MinValue, 0.0, nullptr);
    t.setProperty (ids::MaxValue, 1.0, nullptr);
    t.setProperty (ids::StepSize, 0.0, nullptr);
    t.setProperty (ids::SkewFactor, 1.0, nullptr);
    t.setProperty (ids::Value, 0.0, nullptr);

    auto* um = node->getUndoManager();

    // A fresh transaction keeps this edit apart from earlier ones. If the Parameters list has to
    // be created first, that joins the same undo step.
    if (um != nullptr)
        um->beginNewTransaction();

    node->getValueTree().getOrCreateChildWithName (ids::Parameters, um).addChild (t, -1, um);
    return name;
}

void ContainerComponent::MacroToolbar::buttonClicked (juce::Button* b)
{
    if (b == &addButton)
    {
        addParameter();
        return;
    }

    if (auto* row = dynamic_cast<ParameterComponent*> (getParentComponent()))
        for (auto* k : row->getKnobs())
            if (auto* macro = dynamic_cast<MacroParameterSlider*> (k))
                macro->setEditMode (dragButton.getToggleState());
}

void ContainerComponent::MacroToolbar::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Each button gets a square cell, inset by 5 pixels. At 32 x 91, the room the row gives at its
    // default height, b is 30, so both buttons are 20 x 20, at y 5 and y 35.
    const auto b = juce::jmin (w, h / 3);
    const auto firstH = juce::jmin (h, b);
    const auto size = [] (int v) { return v < 1 ? 0 : v; };

    addButton.setBounds (5, 5, size (b - 10), size (firstH - 10));
    dragButton.setBounds (5, firstH + 5, size (b - 10), size (juce::jmin (h - firstH, b) - 10));
}

//==============================================================================
ContainerComponent::ParameterComponent::ParameterComponent (ContainerComponent& owner)
    : parent (owner)
{
    if (auto* n = owner.getNode())
    {
        parameterTree = n->getValueTree().getChildWithName (ids::Parameters);
        parameterTree.addListener (this);

        auto toolbar = std::make_unique<MacroToolbar> (n);
        toolbar->setLocked (hasFixedParameters());
        leftComponent = std::move (toolbar);
        addAndMakeVisible (*leftComponent);
    }

    setSize (500, rowHeight);
    rebuildParameters();
}

ContainerComponent::ParameterComponent::~ParameterComponent()
{
    // Listening stops first, so no tree change can post another update after the pending one is
    // cancelled.
    parameterTree.removeListener (this);
    cancelPendingUpdate();
}

bool ContainerComponent::ParameterComponent::hasFixedParameters() const
{
    auto* container = dynamic_cast<NodeContainer*> (parent.getNode());
    return container != nullptr && container->hasFixedParameters();
}

void ContainerComponent::ParameterComponent::rebuildParameters()
{
    // Deletes the old knobs, so pointers taken earlier from getKnobs() are invalid after this.
    sliders.clear();

    if (auto* n = parent.getNode())
    {
        const auto fixed = hasFixedParameters();

        for (int i = 0; i < n->getNumParameters(); ++i)
        {
            juce::Component* k = fixed ? static_cast<juce::Component*> (new ParameterSlider (n, i))
                                       : static_cast<juce::Component*> (new MacroParameterSlider (n, i));
            addAndMakeVisible (sliders.add (k));
        }
    }

    resized();
    repaint();
}

void ContainerComponent::ParameterComponent::paint (juce::Graphics& g)
{
    const auto top = juce::jmin (getHeight(), 10);
    // The cast picks the overload with a 0 to 255 range: 0x1A is 26 of 255, about a tenth opaque.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1A));
    g.fillRoundedRectangle (juce::Rectangle<int> (0, top, getWidth(), getHeight() - top).toFloat(), 10.0f);

    if (sliders.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
        g.setFont (14.0f);
        g.drawText ("No parameters", getLocalBounds(), juce::Justification::centred);
    }
}

void ContainerComponent::ParameterComponent::resized()
{
    // The toolbar's current width serves as its wanted width below, so a layout at zero width
    // would shrink it to 0 for later layouts too.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    auto b = getLocalBounds();
    b.removeFromTop (juce::jmin (15, b.getHeight()));

    if (leftComponent != nullptr)
        leftComponent->setBounds (b.removeFromLeft (juce::jmin (leftComponent->getWidth(), b.getWidth())));

    // The row doesn't wrap: at 500 wide, 468 pixels remain beside the toolbar, so four knobs get
    // 100, a fifth 68 and later ones 0.
    for (auto* k : sliders)
        k->setBounds (b.removeFromLeft (juce::jmin (100, b.getWidth())));
}

void ContainerComponent::ParameterComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    // Edits to values and ranges inside the parameters arrive here too and leave the knobs alone.
    if (id == ids::ID)
        rebuildParameters();
}

void ContainerComponent::ParameterComponent::valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree&)
{
    // Several additions in a row merge into one rebuild, because the update stays pending until
    // the message loop runs it.
    if (! p.hasType (ids::Connections))
        triggerAsyncUpdate();
}

void ContainerComponent::ParameterComponent::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree&, int)
{
    if (! p.hasType (ids::Connections))
        triggerAsyncUpdate();
}

void ContainerComponent::ParameterComponent::valueTreeChildOrderChanged (juce::ValueTree& p, int, int)
{
    if (! p.hasType (ids::Connections))
        triggerAsyncUpdate();
}

void ContainerComponent::ParameterComponent::handleAsyncUpdate()
{
    // Checked here so that one test covers adding, removing and reordering alike.
    if (! hasFixedParameters())
        rebuildParameters();
}

} // namespace nodeflow
