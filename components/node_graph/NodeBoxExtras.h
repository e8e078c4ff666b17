#pragma once

#include "NodeComponent.h"

#include "components/look_and_feel/PathFactory.h"
#include "node_network/editors/DataEditors.h"

namespace nodeflow
{

/** What a node box asks of the graph canvas around it: to show a container as the graph's
    root (with an undo entry in the root history, animated or not). The canvas implements
    it; outside a canvas the asks do nothing. */
struct GraphRootNavigator
{
    virtual ~GraphRootNavigator() = default;
    virtual void showAsRoot (NodeBase* container, bool withUndo, bool animate) = 0;

    /** Opens the node-creation popup for the container at the child index, placed at the
        area (in the asking component's coordinates). Nothing by default. */
    virtual void showCreateNodePopup (NodeBase* /*container*/, int /*index*/, juce::Component& /*asking*/, juce::Rectangle<int> /*area*/) {}

    /** The nearest enclosing navigator of the component, or null. */
    static GraphRootNavigator* findFor (juce::Component* c);
};

/** The extra component of a locked container's box: "Locked container::chain" (the factory
    path with "::"), a lock icon, a "goto" button that shows the container as the graph's
    root, the modulation drag handle when the container holds a "locked_mod" node, and the
    connections from outside that end at automated parameters inside it (collected once).

    Thread contract: the message thread only. */
class LockedContainerExtraComponent : public NodeflowExtraComponent<NodeBase>,
                                      public quor::PathFactory
{
public:
    LockedContainerExtraComponent (NodeBase* container, quor::PooledUIUpdater* updater);

    juce::Path createPath (const juce::String& name) override;

    /** A direct child whose factory path contains "locked_mod" (it gets the drag handle). */
    static bool hasLockedModulation (const juce::ValueTree& containerTree);

    /** "Locked " + the factory path with "::" between its parts. */
    static juce::String createText (const NodeBase& container);

    /** The "Connection" trees of the network whose target is an automated parameter of a
        node inside the container (not the container's own) and that are not made inside
        the container. */
    static juce::Array<juce::ValueTree> collectExternalConnections (const juce::ValueTree& containerTree);

    const juce::Array<juce::ValueTree>& getExternalConnections() const noexcept { return externalConnections; }
    ModulationSourceBaseComponent* getDragger() const noexcept { return dragger.get(); }
    quor::QuorShapeButton& getGotoButton() noexcept { return gotoButton; }

    /** True when the text fits (its width + 10 below the room between the icons). */
    bool isTextShown() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> getTextArea() const;

    std::unique_ptr<ModulationSourceBaseComponent> dragger;
    juce::Array<juce::ValueTree> externalConnections;
    quor::QuorShapeButton gotoButton;
    juce::Path lockIcon;
};

/** The selector of a "container.fix_blockx" container's "BlockSize" (8 to 512, powers of
    two), 128 x 32 and centred; a choice writes the node property through the network's
    undo manager, and the selector follows the property. */
class FixBlockXComponent : public juce::Component,
                           private juce::Value::Listener
{
public:
    explicit FixBlockXComponent (NodeBase* container);
    ~FixBlockXComponent() override;

    juce::ComboBox& getSelector() noexcept { return selector; }
    void resized() override;

private:
    void valueChanged (juce::Value&) override;

    NodeBase::Ptr node;
    juce::ComboBox selector;
    juce::Value sizeValue;
};

/** The bar under the header of a box that embeds another network: a dark strip with a
    light line at its bottom. */
class NodeComponent::EmbeddedNetworkBar : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

/** The base of the small curve displays under a node's header: at each tick of the pooled
    updater the subclass rebuilds its paths (rebuildPath), which are stretched into the
    box less 4 pixels; paint draws the dark box, the grid, the dashed path and the curve
    in the node's colour (0xffaaaaaa without one). Paths are never rebuilt in paint. */
class simple_visualiser : public NodeflowExtraComponent<NodeBase>
{
public:
    explicit simple_visualiser (quor::PooledUIUpdater* updater);

    virtual void rebuildPath (juce::Path& path) = 0;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** The enclosing box's header colour when it has an alpha, else 0xffaaaaaa. */
    juce::Colour getNodeColour() const;

    /** The node of the nearest enclosing node box (null outside one). */
    NodeBase* findParentNode() const;

    /** The parameter's range from its tree; 0..1 without a node or parameter. */
    InvertibleParameterRange getParameterRange (int index) const;

    /** The parameter's value; 0 without a node or parameter. */
    double getParameterValue (int index) const;

    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    const juce::Path& getDashPath() const noexcept { return dashPath; }
    const juce::Path& getGridPath() const noexcept { return gridPath; }

protected:
    juce::Path dashPath, gridPath, curvePath;
    bool drawBackground = true;
    float thickness = 1.0f;
};

} // namespace nodeflow
