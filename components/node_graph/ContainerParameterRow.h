#pragma once

#include "ContainerComponent.h"
#include "MacroParameterSlider.h"

namespace nodeflow
{

/** The toolbar at the left of a container's parameter row: "add" ("Create a new
    parameter") asks for a name and adds a 0..1 macro parameter; "drag" ("Edit
    parameters") is a toggle that switches every macro knob of the row into or out of edit
    mode. Locked (containers with built-in parameters) it shows neither button. */
class ContainerComponent::MacroToolbar : public juce::Component,
                                         public juce::Button::Listener
{
public:
    /** The toolbar's icons ("add", "drag"); id "ParameterEditIcons". */
    struct Factory : public quor::PathFactory
    {
        juce::String getId() const override { return "ParameterEditIcons"; }
        juce::Path createPath (const juce::String& name) override;
    };

    explicit MacroToolbar (NodeBase* container);

    void setLocked (bool shouldBeLocked);
    bool isLocked() const noexcept { return locked; }

    /** The add dialog: asks until the name is new or empty; a new name makes the parameter
        through the network's undo manager. Returns the name made (empty: nothing made). */
    juce::String addParameter();

    void buttonClicked (juce::Button* b) override;
    void resized() override;

    quor::QuorShapeButton& getAddButton() noexcept { return addButton; }
    quor::QuorShapeButton& getDragButton() noexcept { return dragButton; }

private:
    NodeBase::Ptr node;
    bool locked = false;
    Factory factory;
    quor::QuorShapeButton dragButton;
    quor::QuorShapeButton addButton;
};

/** The row of a container's macro parameters: the toolbar at the left, then one knob per
    parameter (a MacroParameterSlider, or a plain ParameterSlider for built-in parameters).
    A change of a parameter's "ID" rebuilds at once; parameters added, removed or moved
    rebuild later (not for built-in parameters); connection edits rebuild nothing.

    Thread contract: the message thread; the tree listener only posts. */
class ContainerComponent::ParameterComponent : public juce::Component,
                                               private juce::ValueTree::Listener,
                                               private juce::AsyncUpdater
{
public:
    static constexpr int rowHeight = 106;

    explicit ParameterComponent (ContainerComponent& owner);
    ~ParameterComponent() override;

    void rebuildParameters();

    juce::Component* getLeftComponent() const noexcept { return leftComponent.get(); }
    const juce::OwnedArray<juce::Component>& getKnobs() const noexcept { return sliders; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void handleAsyncUpdate() override;
    bool hasFixedParameters() const;

    ContainerComponent& parent;
    juce::ValueTree parameterTree;
    std::unique_ptr<juce::Component> leftComponent;
    juce::OwnedArray<juce::Component> sliders;
};

} // namespace nodeflow
