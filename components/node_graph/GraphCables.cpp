// The cable pass of the graph canvas: every connection of the network drawn above the boxes,
// between pins of the knobs and drag sources found on the canvas at paint time.
#include "GraphCables.h"

#include "DspNetworkGraph.h"
#include "MacroParameterSlider.h"
#include "ParameterSlider.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "nodeflow/network/containers/CloneNode.h"
#include "nodeflow/network/containers/MacroParameter.h"
#include "nodeflow/network/core/NetworkIds.h"

#include <map>

namespace nodeflow
{
namespace ids = PropertyIds;

namespace cables
{
juce::Rectangle<float> getCircle (const juce::Component& c, const juce::Component& canvas, bool knobEnd)
{
    const auto& p = c.getProperties();
    const auto offX = (float) p.getWithDefault ("circleOffsetX", 0.0);
    const auto offY = (float) p.getWithDefault ("circleOffsetY", 0.0);
    const auto x = (float) c.getWidth() * 0.5f - 3.0f + offX;
    const auto y = offY + (knobEnd ? 64.0f : (float) c.getHeight());
    const auto local = juce::Rectangle<float> (x, y, 6.0f, 6.0f);
    const auto onCanvas = canvas.getLocalArea (&c, local);
    return { (float) juce::roundToInt (onCanvas.getX()), (float) juce::roundToInt (onCanvas.getY()), 6.0f, 6.0f };
}

juce::Colour getOutputColour (int index, int numOutputs)
{
    if (numOutputs <= 0)
        return juce::Colour (0xff000000);

    return juce::Colour::fromHSV ((float) index / (float) numOutputs * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f);
}

juce::Colour getCableColour (const juce::Component& c, juce::Colour fallback)
{
    auto* box = dynamic_cast<const NodeComponent*> (&c);

    if (box == nullptr)
        box = c.findParentComponentOfClass<NodeComponent>();

    if (box != nullptr)
    {
        const auto colour = const_cast<NodeComponent*> (box)->getHeader().colour;

        if (colour.getSaturation() > 0.0f)
            return colour;
    }

    return fallback;
}

bool isNodeVisible (const NodeBase* n)
{
    if (n == nullptr)
        return false;

    for (auto t = n->getValueTree(); t.isValid(); t = t.getParent())
        if (t.hasType (ids::Node) && (bool) t[ids::Folded])
            return false;

    return true;
}

juce::String getBlockSizeText (int numSamples)
{
    return numSamples == 1 ? juce::String ("1 sample") : juce::String (numSamples) + " samples";
}

NodeBase* findCommonBlockNode (NodeBase& a, NodeBase& b)
{
    if (&a == &b)
        return nullptr;

    const auto tb = b.getValueTree();

    for (auto t = a.getValueTree(); t.isValid(); t = t.getParent())
    {
        if (t == tb || tb.isAChildOf (t))
        {
            const auto holder = t.getParent();

            if (auto* network = a.getRootNetwork(); network != nullptr && holder.hasType (ids::Node))
                return network->getNodeForTree (holder);

            return nullptr;
        }
    }

    return nullptr;
}

juce::Path createProbeIcon()
{
    // A magnifier: a ring with a handle towards the lower right.
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    p.addEllipse (2.0f, 2.0f, 6.0f, 6.0f);
    p.setUsingNonZeroWinding (false);
    juce::Path handle;
    handle.startNewSubPath (8.5f, 8.5f);
    handle.lineTo (14.0f, 14.0f);
    juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (handle, handle);
    p.addPath (handle);
    return p;
}
} // namespace cables

//==============================================================================
namespace
{
/** Node ids compared as text, then parameter ids. */
struct TargetOrder
{
    bool operator() (const std::pair<juce::var, juce::String>& a, const std::pair<juce::var, juce::String>& b) const
    {
        const auto c = a.first.toString().compare (b.first.toString());
        return c != 0 ? c < 0 : a.second < b.second;
    }
};

/** What one paint collects among the canvas's showing descendants. */
struct CableScene
{
    juce::Array<ParameterSlider*> sliders;
    juce::Array<ModulationSourceBaseComponent*> modSources;
    juce::Array<LockedContainerExtraComponent*> lockedStrips;

    /** The first showing knob of each "node.parameter" whose node is visible (the targets
        are looked up once per paint, not per cable). */
    std::map<std::pair<juce::var, juce::String>, ParameterSlider*, TargetOrder> visibleTargets;

    void indexTargets()
    {
        for (auto* s : sliders)
        {
            auto* p = s->getParameter();

            if (p == nullptr || ! cables::isNodeVisible (p->getParentNode()))
                continue;

            visibleTargets.emplace (std::make_pair (p->getParentNode()->getValueTree()[PropertyIds::ID], p->getId()), s);
        }
    }

    ParameterSlider* findVisibleTarget (const juce::ValueTree& connection) const
    {
        const auto it = visibleTargets.find (std::make_pair (connection[PropertyIds::NodeId], connection[PropertyIds::ParameterId].toString()));
        return it != visibleTargets.end() ? it->second : nullptr;
    }

    void collect (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (auto* s = dynamic_cast<ParameterSlider*> (child))
                sliders.add (s);
            else if (auto* m = dynamic_cast<ModulationSourceBaseComponent*> (child))
                modSources.add (m);
            else if (auto* l = dynamic_cast<LockedContainerExtraComponent*> (child))
                lockedStrips.add (l);

            collect (*child);
        }
    }
};

NodeBase* nodeOf (const ParameterSlider& s)
{
    auto* p = s.getParameter();
    return p != nullptr ? p->getParentNode() : nullptr;
}

bool isAliveAndVisible (const ParameterSlider& s)
{
    return s.getParameter() != nullptr && cables::isNodeVisible (nodeOf (s));
}

bool mouseIsOver (const juce::Component& c)
{
    return c.isMouseOverOrDragging (true);
}

juce::Colour holeColourFor (const juce::Component& target)
{
    return juce::Colour (mouseIsOver (target) ? 0xffff0000 : 0xffaaaaaa);
}

juce::Colour colourOfNodeWithId (DspNetwork* network, const juce::var& id)
{
    if (network == nullptr)
        return {};

    if (auto* n = network->getNodeWithId (id.toString()))
        return NodeBase::parseNodeColour (n->getValueTree()[ids::NodeColour]);

    return {};
}

/** The same node in another clone: the tree at the same child path below the clone root. */
juce::ValueTree findInClone (const juce::ValueTree& cloneRoot, const juce::ValueTree& firstCloneRoot, const juce::ValueTree& tree)
{
    juce::Array<int> path;

    for (auto t = tree; t.isValid() && t != firstCloneRoot; t = t.getParent())
    {
        auto parent = t.getParent();

        if (! parent.isValid())
            return {};

        path.insert (0, parent.indexOf (t));
    }

    auto result = cloneRoot;

    for (auto index : path)
        result = result.getChild (index);

    return result;
}
} // namespace

//==============================================================================
juce::Point<float> DspNetworkGraph::drawCable (juce::Graphics& g, const CableDrawing& c)
{
    // A cable wholly outside the area being repainted is skipped (it sags at most 100 px
    // below its lower pin and swings at most 20 px to the sides).
    const auto reach = c.start.getUnion (c.end).expanded (24.0f).withTrimmedBottom (-104.0f);

    if (! g.getClipBounds().toFloat().intersects (reach))
        return {};

    ++numCablesDrawn;

    if (cablePainter)
        return cablePainter (g, c);

    return quor::GlobalQuorLookAndFeel::paintCable (g, c.start, c.end, c.colour, c.alpha, c.hole, c.wantMidPoint, c.hanging, c.velocity);
}

void DspNetworkGraph::paintBlockSizeLabel (juce::Graphics& g, juce::Point<float> midPoint, juce::Colour colour, float alpha,
                                           NodeBase* a, NodeBase* b)
{
    if (a == nullptr || b == nullptr)
        return;

    auto* block = cables::findCommonBlockNode (*a, *b);

    if (block == nullptr)
        return;

    const auto text = cables::getBlockSizeText (block->getLastBlockSize());
    const auto font = juce::Font ("Lato", 14.0f, juce::Font::bold);
    const auto area = juce::Rectangle<float> (font.getStringWidthFloat (text) + 15.0f, 24.0f).withCentre (midPoint);
    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (colour.withAlpha (alpha));
    g.drawRoundedRectangle (area, 12.0f, 1.0f);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred);
    lastBlockSizeLabels.add (text);
}

void DspNetworkGraph::paintCables (juce::Graphics& g)
{
    numCablesDrawn = 0;
    lastBlockSizeLabels.clear();

    // The band of the sub-root view.
    if (! isShowingRootNode())
    {
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRoundedRectangle (getLocalBounds().removeFromTop (60).reduced (2).toFloat(), 3.0f);
    }

    CableScene scene;
    scene.collect (*this);
    scene.indexTargets();

    // Dimming while a connection is dragged: the knobs that can take it stay bright.
    if (dragOverlay.alpha != 0.0f)
    {
        juce::Graphics::ScopedSaveState ss (g);

        for (auto* s : scene.sliders)
            g.excludeClipRegion (getLocalArea (s, s->getLocalBounds()).reduced (1));

        g.setColour (juce::Colour (backgroundColour).withAlpha (std::pow (dragOverlay.alpha, 1.5f) * 0.4f));
        g.fillAll();
    }

    const auto cableAlpha = showCables ? 1.0f : 0.1f;
    const auto hoverAlpha = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ? 0.6f : 0.5f;
    const auto profiling = network != nullptr && network->isCpuProfilingEnabled();

    // A connection dragged out of a component (JUCE's own drag image is private).
    if (auto* source = currentDragSource.getComponent(); source != nullptr && isDragAndDropActive())
    {
        const auto start = cables::getCircle (*source, *this, false);
        const auto mouse = getMouseXYRelative().toFloat();
        drawCable (g, { start, start.withPosition (mouse), juce::Colours::white, 0.6f, juce::Colour (0xffaaaaaa), false, true, {} });
    }

    // The hover sets (only used while the cables are hidden).
    juce::Array<juce::Component*> hoveredMacros, hoveredModSources;

    if (! showCables)
    {
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); under != nullptr && isParentOf (under))
        {
            if (auto* macro = dynamic_cast<MacroParameterSlider*> (under))
                hoveredMacros.add (macro);
            else if (auto* inside = under->findParentComponentOfClass<MacroParameterSlider>())
                hoveredMacros.add (inside);

            if (auto* mod = dynamic_cast<ModulationSourceBaseComponent*> (under))
                hoveredModSources.add (mod);
        }
    }

    juce::Array<ParameterSlider*> connected;
    const auto probeIcon = cables::createProbeIcon();

    const auto addChainBehind = [&] (ParameterSlider& target) {
        // A hovered source highlights the control node behind its target too.
        if (auto* box = target.findParentComponentOfClass<NodeComponent>())
        {
            std::function<ModulationSourceBaseComponent*(juce::Component&)> firstSource = [&] (juce::Component& c) -> ModulationSourceBaseComponent* {
                for (auto* child : c.getChildren())
                {
                    if (auto* m = dynamic_cast<ModulationSourceBaseComponent*> (child))
                        return m;
                    if (auto* m = firstSource (*child))
                        return m;
                }
                return nullptr;
            };

            if (auto* m = firstSource (*box))
                hoveredModSources.addIfNotAlreadyThere (m);
        }
    };

    // Probe marks and macro connections.
    for (auto* s : scene.sliders)
    {
        auto* parameter = s->getParameter();

        if (parameter == nullptr)
            continue;

        const auto bounds = getLocalArea (s, s->getLocalBounds()).reduced (1).toFloat();
        const auto probed = parameter->isChangedByData();
        auto baseAlpha = 0.0f;

        if (probeMode)
        {
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRoundedRectangle (bounds, 5.0f);
            baseAlpha = 0.05f;
        }

        if (probeMode || probed)
        {
            auto icon = probeIcon;
            quor::PathFactory::fitPathInto (icon, bounds.withHeight (17.0f).withTrimmedLeft (juce::jmax (0.0f, bounds.getWidth() - 17.0f)).reduced (2.0f));
            g.setColour (juce::Colours::white.withAlpha (baseAlpha + (probed ? 0.3f : 0.0f)));
            g.fillPath (icon);
        }

        auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (parameter);

        if (macro == nullptr)
            continue;

        auto* macroKnob = s->findParentComponentOfClass<MacroParameterSlider>();
        const auto hovered = ! showCables && macroKnob != nullptr && hoveredMacros.contains (macroKnob);
        const auto list = parameter->getTreeWithValue().getChildWithName (ids::Connections);

        for (auto* target : scene.sliders)
        {
            if (target == s || ! isAliveAndVisible (*target))
                continue;

            bool listed = false;

            for (const auto& c : list)
                listed = listed || target->getParameter()->matchesConnection (c);

            if (! listed)
                continue;

            auto colour = juce::Colour();

            if (auto* box = target->findParentComponentOfClass<NodeComponent>())
                colour = box->getDisplayColour();
            else
                colour = cables::getCableColour (macroKnob != nullptr ? (juce::Component&) *macroKnob : (juce::Component&) *s, juce::Colour (0xffc65638));

            auto alpha = hovered ? hoverAlpha : cableAlpha;

            if (! showCables && mouseIsOver (*target))
                alpha = hoverAlpha;

            drawCable (g, { cables::getCircle (*s, *this, true), cables::getCircle (*target, *this, true), colour, alpha, holeColourFor (*target), false, true, {} });
            connected.addIfNotAlreadyThere (target);

            if (hovered)
            {
                if (auto* k = target->findParentComponentOfClass<MacroParameterSlider>())
                    hoveredMacros.addIfNotAlreadyThere (k);

                addChainBehind (*target);
            }
        }
    }

    // Modulation connections, with the fan-out into the other clones of a clone container.
    for (auto* source : scene.modSources)
    {
        auto* sourceNode = source->getSourceNode();

        if (! cables::isNodeVisible (sourceNode))
            continue;

        const auto hovered = ! showCables && hoveredModSources.contains (source);
        const auto baseAlpha = hovered ? hoverAlpha : cableAlpha;
        const auto colour = cables::getCableColour (*source, juce::Colour (0xffbe952c));
        const auto start = cables::getCircle (*source, *this, false);

        for (const auto& target : sourceNode->getValueTree().getChildWithName (ids::ModulationTargets))
        {
            auto* slider = scene.findVisibleTarget (target);

            if (slider == nullptr)
                continue;

            if (hovered)
                addChainBehind (*slider);

            auto alpha = baseAlpha;

            if (! showCables && mouseIsOver (*slider))
                alpha = hoverAlpha;

            const auto hole = holeColourFor (*slider);
            const auto mid = drawCable (g, { start, cables::getCircle (*slider, *this, true), colour, alpha, hole, profiling, true, {} });
            connected.addIfNotAlreadyThere (slider);

            if (! mid.isOrigin())
                paintBlockSizeLabel (g, mid, colour, alpha, sourceNode, nodeOf (*slider));

            // Clone fan-out: the same parameter in every clone of the nearest clone container.
            auto* targetNode = nodeOf (*slider);
            CloneNode* clone = nullptr;

            for (auto* p = targetNode->getParentNode(); p != nullptr && clone == nullptr; p = p->getParentNode())
                clone = dynamic_cast<CloneNode*> (p);

            if (clone == nullptr || sourceNode->getValueTree().isAChildOf (clone->getValueTree()))
                continue;

            const auto cloneTrees = clone->getValueTree().getChildWithName (ids::Nodes);
            juce::ValueTree firstCloneRoot;

            for (const auto& c : cloneTrees)
                if (targetNode->getValueTree() == c || targetNode->getValueTree().isAChildOf (c))
                    firstCloneRoot = c;

            if (! firstCloneRoot.isValid())
                continue;

            const auto numActive = clone->getNumParameters() > 0 ? (int) clone->getParameterFromIndex (0)->getValue() : 0;
            const auto parameterTree = slider->getParameterTree();
            int count = 0;

            for (const auto& cloneRoot : cloneTrees)
            {
                const auto sameTree = findInClone (cloneRoot, firstCloneRoot, parameterTree);

                for (auto* s : scene.sliders)
                {
                    if (s->getParameter() == nullptr || s->getParameterTree() != sameTree)
                        continue;

                    drawCable (g, { start, cables::getCircle (*s, *this, true), count < numActive ? colour : juce::Colour (0xff808080), alpha * 0.1f, hole, false, true, {} });
                    ++count;
                }
            }
        }
    }

    // Automated parameters whose cable is not on the canvas: a dot on the knob.
    for (auto* s : scene.sliders)
    {
        if (s->getParameter() == nullptr || connected.contains (s) || ! (bool) s->getParameterTree()[ids::Automated])
            continue;

        auto* n = nodeOf (*s);

        if (n == nullptr || (bool) n->getValueTree()[ids::Folded])
            continue;

        g.setColour (juce::Colour (mouseIsOver (*s) ? 0xffff0000 : 0xffffffff));
        g.fillEllipse (cables::getCircle (*s, *this, true));
    }

    // Locked containers: their outside connections end at the strip.
    for (auto* strip : scene.lockedStrips)
    {
        auto* container = strip->getObject();

        if (container == nullptr || (bool) container->getValueTree()[ids::Folded])
            continue;

        const auto end = cables::getCircle (*strip, *this, false);

        for (const auto& connection : strip->getExternalConnections())
        {
            const auto grandParent = connection.getParent().getParent();
            // The colour of the node the connection names; an uncoloured one would give an
            // invisible cable, so it is drawn white.
            auto nodeColour = colourOfNodeWithId (network.get(), connection[ids::NodeId]);

            if (nodeColour.getAlpha() == 0)
                nodeColour = juce::Colours::white;

            if (grandParent.hasType (ids::Parameter))
            {
                for (auto* s : scene.sliders)
                {
                    if (s->getParameter() != nullptr && connection.isAChildOf (s->getParameterTree()))
                    {
                        drawCable (g, { cables::getCircle (*s, *this, true), end, nodeColour, 0.5f, juce::Colour (0xffaaaaaa), false, true, {} });
                        break;
                    }
                }

                continue;
            }

            for (auto* m : scene.modSources)
            {
                auto* mn = m->getSourceNode();

                if (mn != nullptr && connection.isAChildOf (mn->getValueTree()))
                {
                    drawCable (g, { cables::getCircle (*m, *this, false), end, nodeColour, cableAlpha * 0.5f, juce::Colour (0xffaaaaaa), false, true, {} });
                    break;
                }
            }
        }
    }

    // Connections from outside the shown root start at the breadcrumb of their source.
    if (! isShowingRootNode())
    {
        for (auto* s : scene.sliders)
        {
            if (s->getParameter() == nullptr || connected.contains (s) || ! (bool) s->getParameterTree()[ids::Automated])
                continue;

            const auto connection = s->getParameter()->getConnectionSourceTree (true);

            if (! connection.isValid() || connection.isAChildOf (getCurrentRootNode()->getValueTree()))
                continue;

            for (int i = 0; i < breadcrumbs.size(); ++i)
            {
                auto* crumbNode = breadcrumbNodes[i].get();

                if (crumbNode == nullptr || ! connection.isAChildOf (crumbNode->getValueTree()))
                    continue;

                const auto grandParent = connection.getParent().getParent();
                juce::Colour colour;

                if (grandParent.hasType (ids::Parameter))
                {
                    auto* box = s->findParentComponentOfClass<NodeComponent>();
                    colour = box != nullptr ? box->getDisplayColour() : juce::Colours::white;
                }
                else
                {
                    auto nodeTree = connection;

                    while (nodeTree.isValid() && ! nodeTree.hasType (ids::Node))
                        nodeTree = nodeTree.getParent();

                    colour = NodeBase::parseNodeColour (nodeTree[ids::NodeColour]);
                }

                drawCable (g, { cables::getCircle (*breadcrumbs[i], *this, false), cables::getCircle (*s, *this, true), colour, cableAlpha, juce::Colour (0xffaaaaaa), false, true, {} });
                break;
            }
        }
    }

    paintDragPreview (g, scene.sliders);
}

void DspNetworkGraph::paintDragPreview (juce::Graphics& g, const juce::Array<ParameterSlider*>& sliders)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    if (! mouse.isDragging() && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    auto* under = mouse.getComponentUnderMouse();

    if (under == nullptr || ! isParentOf (under))
        return;

    juce::Rectangle<float> start;

    if (dynamic_cast<ModulationSourceBaseComponent*> (under) != nullptr)
        start = cables::getCircle (*under, *this, false);
    else if (auto* dragger = dynamic_cast<MacroParameterSlider::Dragger*> (under))
    {
        auto* knob = dragger->findParentComponentOfClass<MacroParameterSlider>();

        if (knob == nullptr || ! knob->isDragging())
            return;

        start = cables::getCircle (knob->getSlider(), *this, true);
    }
    else
        return;

    const auto mousePos = getMouseXYRelative().toFloat();
    auto end = start.withCentre (mousePos);
    auto colour = juce::Colours::white;
    auto alpha = 0.3f;
    auto hanging = false;

    if (auto* at = getComponentAt (mousePos.roundToInt()))
    {
        auto* slider = dynamic_cast<ParameterSlider*> (at);

        if (slider == nullptr)
            slider = at->findParentComponentOfClass<ParameterSlider>();

        if (slider != nullptr && sliders.contains (slider))
        {
            const auto description = getCurrentDragDescription();
            juce::DragAndDropTarget::SourceDetails details (description, under, {});
            const auto accepted = slider->isInterestedInDragSource (details);
            alpha = 1.0f;
            hanging = accepted;
            colour = juce::Colour (accepted ? 0xff90ffb1 : 0xffbb3434);

            if (accepted)
                end = cables::getCircle (*slider, *this, true);
        }
    }

    const auto centre = end.getCentre();
    const juce::Point<float> velocity (juce::jlimit (-20.0f, 20.0f, centre.x - dragPreviewX), juce::jlimit (-20.0f, 20.0f, centre.y - dragPreviewY));
    drawCable (g, { start, end, colour, alpha, colour, false, hanging, velocity });
    dragPreviewX = 0.6f * centre.x + 0.4f * dragPreviewX;
    dragPreviewY = 0.6f * centre.y + 0.4f * dragPreviewY;
}

void DspNetworkGraph::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    currentDragSource = details.sourceComponent.get();
    dragRepainter.startTimer (30);
}

void DspNetworkGraph::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    currentDragSource = nullptr;
    dragRepainter.stopTimer();
    repaint();
}

} // namespace nodeflow
