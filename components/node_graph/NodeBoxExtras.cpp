/*
 * Supplies small components for node boxes: a row for a locked container, a block size selector, a
 * bar, and a base for drawn curves. The locked row and the curve base find their surroundings by
 * walking up the parent components, so a lookup made before they are placed there gives null or a
 * fallback. The selector is bound to a node property in both directions, and its own changes can
 * be undone. The curve base splits its work: the timer callback rebuilds and scales the paths, and
 * paint draws what was prepared.
 */
#include "NodeBoxExtras.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "node_network/core/NetworkIds.h"

#include <functional>

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
/** Calls f with every tree below t (t itself too), depth first. */
void forEachTree (const juce::ValueTree& t, const std::function<void (const juce::ValueTree&)>& f)
{
    f (t);

    for (const auto& c : t)
        forEachTree (c, f);
}

juce::ValueTree getRootTree (juce::ValueTree t)
{
    // The handle is passed by value, so climbing moves just this copy. A tree without a parent is
    // its own root.
    while (t.getParent().isValid())
        t = t.getParent();

    return t;
}
} // namespace

GraphRootNavigator* GraphRootNavigator::findFor (juce::Component* c)
{
    // The search begins at the parent, so c itself is not considered even if it is a navigator.
    // The nearest match wins, and a null c gives null.
    for (auto* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* n = dynamic_cast<GraphRootNavigator*> (p))
            return n;

    return nullptr;
}

//==============================================================================
LockedContainerExtraComponent::LockedContainerExtraComponent (NodeBase* container, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<NodeBase> (container, updater),
      gotoButton ("goto", nullptr, *this),
      lockIcon (createPath ("lock"))
{
    // The callback holds a SafePointer, which turns null once the component is deleted, in place
    // of a raw this.
    juce::Component::SafePointer<LockedContainerExtraComponent> safeThis (this);

    gotoButton.onClick = [safeThis] {
        if (safeThis == nullptr || safeThis->getObject() == nullptr)
            return;

        if (auto* graph = GraphRootNavigator::findFor (safeThis.getComponent()))
            graph->showAsRoot (safeThis->getObject(), true, true);
    };

    addAndMakeVisible (gotoButton);
    stop(); // nothing to refresh on ticks

    if (container != nullptr)
    {
        // A snapshot taken at construction, while the container's tree is at hand.
        externalConnections = collectExternalConnections (container->getValueTree());

        if (hasLockedModulation (container->getValueTree()))
        {
            dragger = std::make_unique<ModulationSourceBaseComponent> (updater);
            addAndMakeVisible (*dragger);
            // setSize calls resized() at once, so the dragger must exist by now or it would get no
            // bounds. Of the 60 pixels the dragger takes 28 and the gap 10, which leaves the same
            // 22 pixel row as in the plain layout below.
            setSize (256, 60);
            return;
        }
    }

    setSize (128, 22);
}

juce::Path LockedContainerExtraComponent::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "goto")
    {
        p.addRoundedRectangle (0.0f, 0.0f, 16.0f, 16.0f, 2.0f);
        // Even-odd filling makes the inner rectangle a hole and leaves a frame. The triangle lies
        // inside both rectangles, so it is covered three times and filled again.
        p.setUsingNonZeroWinding (false);
        p.addRoundedRectangle (2.0f, 2.0f, 12.0f, 12.0f, 1.0f);
        p.addTriangle (6.0f, 4.5f, 11.5f, 8.0f, 6.0f, 11.5f);
    }
    else if (name == "lock")
    {
        p.setUsingNonZeroWinding (false);
        p.addRoundedRectangle (1.0f, 7.0f, 14.0f, 9.0f, 1.5f);
        p.addRoundedRectangle (3.5f, 0.0f, 9.0f, 11.0f, 4.5f);
        p.addRoundedRectangle (5.5f, 2.0f, 5.0f, 9.0f, 2.5f);
        p.addEllipse (7.0f, 10.0f, 2.0f, 2.0f);
    }

    return p;
}

bool LockedContainerExtraComponent::hasLockedModulation (const juce::ValueTree& containerTree)
{
    // Looks at direct children and not into nested containers. If there is no Nodes tree the loop
    // runs zero times and the result is false.
    for (const auto& child : containerTree.getChildWithName (ids::Nodes))
        if (child[ids::FactoryPath].toString().contains ("locked_mod"))
            return true;

    return false;
}

juce::String LockedContainerExtraComponent::createText (const NodeBase& container)
{
    return "Locked " + container.getPathWithNamespaceSeparator();
}

juce::Array<juce::ValueTree> LockedContainerExtraComponent::collectExternalConnections (const juce::ValueTree& containerTree)
{
    juce::Array<std::pair<juce::var, juce::var>> targets;

    // First pass: notes the node ID and parameter ID of each automated parameter inside the
    // container. Whether the source lies inside or outside isn't known yet.
    forEachTree (containerTree, [&] (const juce::ValueTree& t) {
        if (t.hasType (ids::Parameter) && (bool) t[ids::Automated])
        {
            const auto nodeTree = t.getParent().getParent();

            // The container's own parameters are left out, so a connection to one of them is not
            // reported.
            if (nodeTree != containerTree)
                targets.add ({ nodeTree[ids::ID], t[ids::ID] });
        }
    });

    juce::Array<juce::ValueTree> result;

    // Without targets nothing can match, which saves the walk over the whole network.
    if (targets.isEmpty())
        return result;

    forEachTree (getRootTree (containerTree), [&] (const juce::ValueTree& t) {
        // isAChildOf holds at any depth, so connections stored inside the container drop out here,
        // even if their target was noted above.
        if (! t.hasType (ids::Connection) || t.isAChildOf (containerTree))
            return;

        // If the inner node osc has an automated Freq, a connection elsewhere in the network with
        // NodeId osc and ParameterId Freq is added. Both IDs must agree.
        for (const auto& target : targets)
            if (t[ids::NodeId] == target.first && t[ids::ParameterId] == target.second)
                result.add (t);
    });

    return result;
}

juce::Rectangle<int> LockedContainerExtraComponent::getTextArea() const
{
    const auto w = getWidth();
    auto h = getHeight();

    // Takes off the dragger's strip and the gap of 10 that resized() leaves, so the dragger must
    // have its bounds before this gives the right height.
    if (dragger != nullptr)
        h -= juce::jmin (h, dragger->getHeight() + 10);

    // Reserves up to twice the row height on either side for the button and the lock. At 128 by 22
    // that is 44 each, leaving 40 for the text; at 60 by 22 the right side gets the remaining 16
    // and the text none.
    const auto left = juce::jmin (w, 2 * h);
    const auto tw = w - left - juce::jmin (w - left, 2 * h);
    return { left, 0, tw, h };
}

bool LockedContainerExtraComponent::isTextShown() const
{
    auto* n = getObject();

    if (n == nullptr)
        return false;

    // Must be the font that paint() uses, or the measured width would not fit the drawn text.
    const auto font = quor::FrameworkFonts::getLatoRegular (13.0f);
    // The text needs 10 pixels to spare, otherwise it is left out: an area of 168 shows text
    // narrower than 158.
    return font.getStringWidthFloat (createText (*n)) + 10.0f < (float) getTextArea().getWidth();
}

void LockedContainerExtraComponent::paint (juce::Graphics& g)
{
    // The cast picks the withAlpha overload that takes 0 to 255; the other takes a float from 0 to
    // 1. 0x33 is 20 percent.
    const auto c = juce::Colours::white.withAlpha ((juce::uint8) 0x33);
    g.setColour (c);

    if (auto* n = getObject(); n != nullptr && isTextShown())
    {
        g.setFont (quor::FrameworkFonts::getLatoRegular (13.0f));
        g.drawText (createText (*n), getTextArea(), juce::Justification::centred, true);
    }

    g.fillPath (lockIcon);
}

void LockedContainerExtraComponent::resized()
{
    const auto w = getWidth();
    auto h = getHeight();

    if (dragger != nullptr)
    {
        // At 256 by 60 the strip lies at y = 32, and after the gap h is 22. The button then gets
        // 16 by 16 at (3, 3), and the lock 12 by 12 at (239, 5).
        const auto strip = juce::jmin (h, 28);
        dragger->setBounds (0, h - strip, w, strip);
        h -= strip;
        h -= juce::jmin (h, 10);
    }

    const auto s = juce::jmin (w, h);
    gotoButton.setBounds (3, 3, juce::jmax (s - 6, 0), juce::jmax (h - 6, 0));

    const auto r = w - s;
    const auto s2 = juce::jmin (r, h);
    // Starts from the unscaled shape at each layout, so the fitting does not build on an earlier
    // result.
    lockIcon = createPath ("lock");
    quor::PathFactory::fitPathInto (lockIcon, juce::Rectangle<int> (s + r - s2 + 5, 5, juce::jmax (s2 - 10, 0), juce::jmax (h - 10, 0)).toFloat());

    // h is the reduced row height here, while the next line uses the full height. At 256 by 60 the
    // two values are -96 and -51.
    getProperties().set ("circleOffsetX", h - w / 2 + 10);
    getProperties().set ("circleOffsetY", 9 - getHeight());
}

//==============================================================================
FixBlockXComponent::FixBlockXComponent (NodeBase* container)
    : node (container)
{
    // IDs start at 1 because a JUCE ComboBox uses 0 for no selection. The sizes 8 to 512 get the
    // IDs 1 to 7.
    int id = 1;

    for (int size = 8; size <= 512; size *= 2)
        selector.addItem (juce::String (size), id++);

    addAndMakeVisible (selector);

    if (node != nullptr)
    {
        sizeValue = node->getNodePropertyAsValue ("BlockSize");
        sizeValue.addListener (this);
        // Adding a listener does not report the present value, so the selector is set by a direct
        // call.
        valueChanged (sizeValue);
    }

    selector.onChange = [this] {
        if (node == nullptr || selector.getSelectedId() == 0)
            return;

        const auto text = selector.getText();

        // Choosing the size already stored writes nothing and leaves no empty step in the undo
        // history.
        if (text == sizeValue.toString())
            return;

        if (auto* um = node->getUndoManager())
            um->beginNewTransaction();

        node->setNodePropertyValue ("BlockSize", text);
    };

    setSize (256, 40);
}

FixBlockXComponent::~FixBlockXComponent()
{
    sizeValue.removeListener (this);
}

void FixBlockXComponent::valueChanged (juce::Value&)
{
    const auto text = sizeValue.toString();

    for (int i = 0; i < selector.getNumItems(); ++i)
    {
        if (selector.getItemText (i) == text)
        {
            // Without a notification onChange stays silent, so a change coming from the property
            // isn't written back to it.
            selector.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }

    // A stored value that is not in the list, such as 100, clears the selection and leaves the
    // property as it is.
    selector.setSelectedId (0, juce::dontSendNotification);
}

void FixBlockXComponent::resized()
{
    selector.setBounds ((getWidth() - 128) / 2, (getHeight() - 32) / 2, 128, 32);
}

//==============================================================================
void NodeComponent::EmbeddedNetworkBar::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1E));
    g.fillRect (1, 0, juce::jmax (w - 2, 0), juce::jmax (h, 0));

    if (w - 2 > 1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (1, h, w - 3, 1);
    }
}

//==============================================================================
simple_visualiser::simple_visualiser (quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<NodeBase> (nullptr, updater)
{
    // The base class gets no node; findParentNode() looks it up through the enclosing box instead.
    setSize (100, 60);
}

void simple_visualiser::timerCallback()
{
    // rebuildPath receives just the curve. The other two paths are emptied as well, so one that it
    // does not fill stays empty and is not drawn.
    dashPath.clear();
    gridPath.clear();
    curvePath.clear();
    rebuildPath (curvePath);

    const auto target = juce::Rectangle<float> (4.0f, 4.0f, (float) juce::jmax (0, getWidth() - 8), (float) juce::jmax (0, getHeight() - 8));

    // Stretches a path from its own bounding box to the target, which is 92 by 52 at the default
    // size. The paths therefore share no scale, and a curve meant to show absolute height must
    // include the limits of its range. A path without width or height is left alone, as the
    // mapping would be undefined.
    auto map = [&] (juce::Path& p) {
        const auto b = p.getBounds();

        if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
            p.applyTransform (juce::AffineTransform::fromTargetPoints (b.getTopLeft(), target.getTopLeft(), b.getTopRight(), target.getTopRight(),
                                                                       b.getBottomLeft(), target.getBottomLeft()));
    };

    map (curvePath);
    map (dashPath);

    if (! dashPath.isEmpty())
    {
        // Dashing comes after the mapping, so that 2 is a length in component units and is not
        // stretched. The result is an outline, which is why paint() fills this path and strokes
        // the others.
        const float dashes[] = { 2.0f, 2.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, dashPath, dashes, 2);
        dashPath = dashed;
    }

    map (gridPath);
    repaint();
}

void simple_visualiser::paint (juce::Graphics& g)
{
    if (drawBackground)
    {
        g.fillAll (juce::Colour (0xff262626));
        g.setColour (juce::Colour (0xff060609));
        g.drawRect (getLocalBounds(), 1);
    }

    if (! gridPath.isEmpty())
    {
        // Keeps grid lines one physical pixel wide: a scale of 2 gives 0.5. A scale that rounds to
        // 0 falls back to a width of 1.
        const auto scale = (float) juce::roundToInt (g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.strokePath (gridPath, juce::PathStrokeType (scale > 0.0f ? 1.0f / scale : 1.0f));
    }

    g.setColour (getNodeColour());

    if (! dashPath.isEmpty())
        g.fillPath (dashPath);

    g.strokePath (curvePath, juce::PathStrokeType (thickness));
}

juce::Colour simple_visualiser::getNodeColour() const
{
    // A fully transparent header colour counts as not set and gives the same grey as a missing
    // box.
    if (auto* box = findParentComponentOfClass<NodeComponent>())
        if (box->getHeader().colour.getAlpha() != 0)
            return box->getHeader().colour;

    return juce::Colour (0xffaaaaaa);
}

NodeBase* simple_visualiser::findParentNode() const
{
    auto* box = findParentComponentOfClass<NodeComponent>();
    return box != nullptr ? box->getNode() : nullptr;
}

InvertibleParameterRange simple_visualiser::getParameterRange (int index) const
{
    if (auto* n = findParentNode())
        if (auto* p = n->getParameterFromIndex (index))
            return InvertibleParameterRange::fromTree (p->getTreeWithValue());

    // Outside a box, or for an index without a parameter, callers still get a usable range, read
    // from a bare Parameter tree.
    return InvertibleParameterRange::fromTree (juce::ValueTree ("Parameter"));
}

double simple_visualiser::getParameterValue (int index) const
{
    if (auto* n = findParentNode())
        if (auto* p = n->getParameterFromIndex (index))
            return p->getValue();

    return 0.0;
}

} // namespace nodeflow
