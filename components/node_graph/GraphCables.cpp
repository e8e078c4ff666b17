// The cable pass of the graph canvas: every connection of the network drawn above the boxes,
// between pins of the knobs and drag sources found on the canvas at paint time.
#include "GraphCables.h"
#include "GraphCableSources.h"

#include "DspNetworkGraph.h"
#include "MacroParameterSlider.h"
#include "ParameterSlider.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "node_network/containers/CloneNode.h"
#include "node_network/containers/MacroParameter.h"
#include "node_network/core/NetworkIds.h"

#include <unordered_map>
#include <unordered_set>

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

juce::Rectangle<float> getCableReach (juce::Rectangle<float> start, juce::Rectangle<float> end)
{
    return start.getUnion (end).expanded (24.0f).withTrimmedBottom (-104.0f);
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
/** The cable ends on the canvas: every showing knob, drag source, output handle, header,
    locked strip and cable editor below the canvas, the knobs of each "node.parameter" (in
    walk order), and the pins, kept between paints. Walking all boxes' components to
    find them costs more than painting the boxes in view, so the walk runs only after a
    change: the scene listens to every component it walked (children added or removed,
    shown or hidden, moved, resized or deleted) and to the canvas's rebuilds and resizes,
    and is then walked again before the next paint.

    Message thread only (it lives in the canvas and is read by its paint). */
struct DspNetworkGraph::CableScene : private juce::ComponentListener
{
    struct OutputSource
    {
        juce::Component* component;
        MultiOutputDragSource* source;
    };

    explicit CableScene (DspNetworkGraph& g) : canvas (g)
    {
        listenTo (canvas);
        collect (canvas);
        indexTargets();
    }

    ~CableScene() override
    {
        for (auto& c : listened)
            if (auto* component = c.getComponent())
                component->removeComponentListener (this);
    }

    bool isStale() const noexcept { return stale; }
    void markStale() noexcept { stale = true; }

    juce::Array<ParameterSlider*> sliders;

    /** The knobs of macro parameters (their connections are drawn from the knob). */
    juce::Array<ParameterSlider*> macroSliders;
    juce::Array<ModulationSourceBaseComponent*> modSources;
    juce::Array<OutputSource> outputSources;
    juce::Array<LockedContainerExtraComponent*> lockedStrips;
    struct HeaderEnd
    {
        NodeComponent::Header* header;
        NodeComponent* box; ///< the box around the header (null outside one)
    };
    juce::Array<HeaderEnd> headers;
    juce::Array<juce::Component*> cableEditors;

    ParameterSlider* findVisibleTarget (const juce::var& nodeId, const juce::String& parameterId) const
    {
        // Whether the node is folded is asked now: folding only resizes the boxes later.
        const auto it = targets.find (TargetKey (nodeId.toString(), parameterId));

        if (it != targets.end())
            for (auto* s : it->second)
                if (auto* p = s->getParameter(); p != nullptr && cables::isNodeVisible (p->getParentNode()))
                    return s;

        return nullptr;
    }

    ParameterSlider* findVisibleTarget (const juce::ValueTree& connection) const
    {
        return findVisibleTarget (connection[PropertyIds::NodeId], connection[PropertyIds::ParameterId].toString());
    }

    /** The knobs a connection tree may name: those of its node and parameter for a
        "Connection", every knob for a connection to a whole node. The caller still asks
        whether each is alive, visible and connected. */
    const juce::Array<ParameterSlider*>& findCandidateTargets (const juce::ValueTree& connection) const
    {
        static const juce::Array<ParameterSlider*> none;

        if (! connection.hasType (PropertyIds::Connection))
            return sliders;

        const auto it = targets.find (TargetKey (connection[PropertyIds::NodeId].toString(), connection[PropertyIds::ParameterId].toString()));
        return it != targets.end() ? it->second : none;
    }

    /** The pin of a component found in the scene (see cables::getCircle), computed once. */
    juce::Rectangle<float> circle (const juce::Component& c, bool knobEnd)
    {
        auto& cache = knobEnd ? knobCircles : sourceCircles;
        const auto it = cache.find (&c);

        if (it != cache.end())
            return it->second;

        const auto r = cables::getCircle (c, canvas, knobEnd);
        cache.emplace (&c, r);
        return r;
    }

private:
    void listenTo (juce::Component& c)
    {
        c.addComponentListener (this);
        listened.add (&c);
    }

    void collect (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Hidden ones too: the scene goes stale when they are shown.
            listenTo (*child);

            if (! child->isVisible())
                continue;

            if (auto* s = dynamic_cast<ParameterSlider*> (child))
                sliders.add (s);
            else if (auto* m = dynamic_cast<ModulationSourceBaseComponent*> (child))
                modSources.add (m);
            else if (auto* o = dynamic_cast<MultiOutputDragSource*> (child))
                outputSources.add ({ child, o });
            else if (auto* l = dynamic_cast<LockedContainerExtraComponent*> (child))
                lockedStrips.add (l);
            else if (auto* h = dynamic_cast<NodeComponent::Header*> (child))
                headers.add ({ h, h->findParentComponentOfClass<NodeComponent>() });
            else if (dynamic_cast<LocalCableEditorEnd*> (child) != nullptr)
                cableEditors.add (child);

            collect (*child);
        }
    }

    void indexTargets()
    {
        for (auto* s : sliders)
        {
            auto* p = s->getParameter();

            if (dynamic_cast<NodeContainer::MacroParameter*> (p) != nullptr)
                macroSliders.add (s);

            if (p != nullptr && p->getParentNode() != nullptr)
                targets[TargetKey (p->getParentNode()->getValueTree()[PropertyIds::ID].toString(), p->getId())].add (s);
        }
    }

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override
    {
        // The canvas's own position (and the viewport's zoom) leaves the pins where they are.
        if (&c != &canvas && (wasMoved || wasResized))
            stale = true;
    }

    void componentVisibilityChanged (juce::Component&) override { stale = true; }
    void componentChildrenChanged (juce::Component&) override { stale = true; }
    void componentParentHierarchyChanged (juce::Component& c) override { stale = stale || &c != &canvas; }
    void componentBeingDeleted (juce::Component&) override { stale = true; }

    DspNetworkGraph& canvas;
    juce::Array<juce::Component::SafePointer<juce::Component>> listened;
    /** Node id, then parameter id: the knobs of each, in walk order (hashed: every cable
        end is looked up at every paint). */
    using TargetKey = std::pair<juce::String, juce::String>;

    struct TargetKeyHash
    {
        size_t operator() (const TargetKey& k) const noexcept { return k.first.hash() * 31u + k.second.hash(); }
    };

    std::unordered_map<TargetKey, juce::Array<ParameterSlider*>, TargetKeyHash> targets;
    std::unordered_map<const juce::Component*, juce::Rectangle<float>> knobCircles, sourceCircles;
    bool stale = false;
};

void DspNetworkGraph::CableSceneDeleter::operator() (CableScene* s) const noexcept
{
    delete s;
}

void DspNetworkGraph::invalidateCableScene()
{
    if (cableScene != nullptr)
        cableScene->markStale();
}

DspNetworkGraph::CableScene& DspNetworkGraph::getCableScene()
{
    if (cableScene == nullptr || cableScene->isStale())
    {
        cableScene.reset();
        cableScene.reset (new CableScene (*this));
        ++numCableSceneBuilds;
    }

    return *cableScene;
}

//==============================================================================
juce::Point<float> DspNetworkGraph::drawCable (juce::Graphics& g, const CableDrawing& c)
{
    // A cable wholly outside the area being repainted is skipped.
    if (! g.getClipBounds().toFloat().intersects (cables::getCableReach (c.start, c.end)))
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

void DspNetworkGraph::AutomationHoverWatcher::check (const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<ParameterSlider*> (e.eventComponent);

    if (slider == nullptr && e.eventComponent != nullptr)
        slider = e.eventComponent->findParentComponentOfClass<ParameterSlider>();

    if (slider != nullptr && slider->getParameter() != nullptr && (bool) slider->getParameterTree()[ids::Automated])
        canvas.repaint();
}

juce::Component* DspNetworkGraph::findAutomationSourceComponent (const ParameterSlider& s) const
{
    auto* parameter = s.getParameter();

    if (parameter == nullptr || network == nullptr)
        return nullptr;

    // The node whose tree holds the connection that drives the parameter.
    auto nodeTree = parameter->getConnectionSourceTree (true);

    while (nodeTree.isValid() && ! nodeTree.hasType (ids::Node))
        nodeTree = nodeTree.getParent();

    auto* source = nodeTree.isValid() ? network->getNodeForTree (nodeTree) : nullptr;

    // From there upwards, the first node with a box on the canvas ...
    NodeComponent* box = nullptr;

    for (auto* n = source; n != nullptr && box == nullptr; n = n->getParentNode())
        if (auto* b = findNodeComponent (n); isShownOnCanvas (b))
            box = b;

    if (box == nullptr)
        return nullptr;

    // ... and when it sits inside a folded container, the box that shows that container.
    if (auto* n = box->getNode())
    {
        for (auto t = n->getValueTree().getParent(); t.isValid(); t = t.getParent())
        {
            if (t.hasType (ids::Node) && (bool) t[ids::Folded])
            {
                if (auto* outer = box->findParentComponentOfClass<NodeComponent>())
                    return outer;

                break;
            }
        }
    }

    return box;
}

//==============================================================================
bool DspNetworkGraph::findCableChangeArea (const juce::ValueTree& list, const juce::ValueTree& connection, juce::Rectangle<int>& area)
{
    area = {};

    if (! juce::MessageManager::existsAndIsCurrentThread() || ! connection.hasType (ids::Connection)
        || connection[ids::ParameterId].toString() == ids::Bypassed.toString() || ! isShowingRootNode() || dragOverlay.alpha > 0.0f
        || isDragAndDropActive() || (network != nullptr && network->isCpuProfilingEnabled()))
        return false;

    // The lists the cable pass draws from: a modulation node's targets, a macro parameter's
    // connections and an output's connections.
    const auto holder = list.getParent();
    const auto knownList = list.hasType (ids::ModulationTargets)
                           || (list.hasType (ids::Connections) && (holder.hasType (ids::Parameter) || holder.hasType (ids::SwitchTarget)));
    auto& scene = getCableScene();

    if (! knownList || ! scene.lockedStrips.isEmpty())
        return false;

    // The source's pins (none while its node is folded or outside the view's root).
    juce::Array<juce::Rectangle<float>> sourcePins;

    const auto addEnd = [this, &area] (const juce::Component& c, juce::Rectangle<float> pin) {
        area = area.getUnion (getLocalArea (&c, c.getLocalBounds())).getUnion (pin.getSmallestIntegerContainer());
        return pin;
    };

    for (auto* s : scene.macroSliders)
        if (s->getParameter() != nullptr && s->getParameter()->getTreeWithValue().getChildWithName (ids::Connections) == list)
            sourcePins.add (addEnd (*s, scene.circle (*s, true)));

    for (auto* m : scene.modSources)
        if (auto* n = m->getSourceNode(); n != nullptr && n->getValueTree().getChildWithName (ids::ModulationTargets) == list)
            sourcePins.add (addEnd (*m, scene.circle (*m, false)));

    for (const auto& o : scene.outputSources)
        if (o.source->getConnectionsTree() == list)
            sourcePins.add (addEnd (*o.component, scene.circle (*o.component, false)));

    // Every knob the connection names, and the cable to each (the pass draws it to the first
    // visible one; the others are on the canvas but get no cable).
    for (auto* knob : scene.findCandidateTargets (connection))
    {
        auto* node = nodeOf (*knob);

        if (node == nullptr)
            continue;

        for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
            if (dynamic_cast<CloneNode*> (p) != nullptr)
                return false;

        const auto pin = addEnd (*knob, scene.circle (*knob, true));

        for (const auto& start : sourcePins)
            area = area.getUnion (cables::getCableReach (start, pin).getSmallestIntegerContainer());
    }

    return true;
}

//==============================================================================
/** One paint of the cables, step by step: the steps share the scene, this paint's alphas,
    the hover sets (grown while a hovered source's chain is followed) and the knobs that
    got a cable (the automation dots and breadcrumb cables are for the others). */
struct DspNetworkGraph::CablePass
{
    CablePass (DspNetworkGraph& c, juce::Graphics& graphics)
        : canvas (c), g (graphics), scene (c.getCableScene()),
          cableAlpha (c.showCables ? 1.0f : 0.1f),
          hoverAlpha (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ? 0.6f : 0.5f),
          profiling (c.network != nullptr && c.network->isCpuProfilingEnabled())
    {
    }

    juce::Rectangle<float> knobPin (const juce::Component& c) { return scene.circle (c, true); }
    juce::Rectangle<float> sourcePin (const juce::Component& c) { return scene.circle (c, false); }

    /** Dimming while a connection is dragged: the knobs that can take it stay bright. */
    void paintDragDimming()
    {
        if (canvas.dragOverlay.alpha == 0.0f)
            return;

        juce::Graphics::ScopedSaveState ss (g);

        for (auto* s : scene.sliders)
            g.excludeClipRegion (canvas.getLocalArea (s, s->getLocalBounds()).reduced (1));

        g.setColour (juce::Colour (canvas.backgroundColour).withAlpha (std::pow (canvas.dragOverlay.alpha, 1.5f) * 0.4f));
        g.fillAll();
    }

    /** A connection dragged out of a component (JUCE's own drag image is private). */
    void paintDraggedConnection()
    {
        auto* source = canvas.currentDragSource.getComponent();

        if (source == nullptr || ! canvas.isDragAndDropActive())
            return;

        const auto start = cables::getCircle (*source, canvas, false);
        const auto mouse = canvas.getMouseXYRelative().toFloat();
        canvas.drawCable (g, { start, start.withPosition (mouse), juce::Colours::white, 0.6f, juce::Colour (0xffaaaaaa), false, true, {} });
    }

    /** The hover sets (only used while the cables are hidden). */
    void collectHoveredSources()
    {
        if (canvas.showCables)
            return;

        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

        if (under == nullptr || ! canvas.isParentOf (under))
            return;

        if (auto* macro = dynamic_cast<MacroParameterSlider*> (under))
            hoveredMacros.add (macro);
        else if (auto* inside = under->findParentComponentOfClass<MacroParameterSlider>())
            hoveredMacros.add (inside);

        if (auto* mod = dynamic_cast<ModulationSourceBaseComponent*> (under))
            hoveredModSources.add (mod);

        if (dynamic_cast<MultiOutputDragSource*> (under) != nullptr)
            hoveredOutputs.add (under);
    }

    /** A hovered source highlights the control node behind its target too: its first
        modulation source and all its output handles. */
    void addChainBehind (ParameterSlider& target)
    {
        if (auto* box = target.findParentComponentOfClass<NodeComponent>())
        {
            for (auto* m : scene.modSources)
            {
                if (box->isParentOf (m))
                {
                    hoveredModSources.addIfNotAlreadyThere (m);
                    break;
                }
            }

            for (const auto& o : scene.outputSources)
                if (box->isParentOf (o.component))
                    hoveredOutputs.addIfNotAlreadyThere (o.component);
        }
    }

    /** The alive, visible knobs that a list of connections names and that pass the check,
        each once, found in the scene's index: asking every knob on the canvas for every
        source grew with the square of the network. */
    template <typename Check>
    juce::Array<ParameterSlider*> findDrivenKnobs (const juce::ValueTree& connections, Check&& check) const
    {
        juce::Array<ParameterSlider*> driven;

        for (const auto& connection : connections)
            for (auto* knob : scene.findCandidateTargets (connection))
                if (! driven.contains (knob) && isAliveAndVisible (*knob) && knob->getParameter()->matchesConnection (connection) && check (*knob))
                    driven.add (knob);

        return driven;
    }

    /** Probe marks and macro connections. */
    void paintProbesAndMacroCables()
    {
        const auto probeIcon = cables::createProbeIcon();

        for (auto* s : scene.sliders)
        {
            auto* parameter = s->getParameter();

            if (parameter == nullptr)
                continue;

            const auto probed = parameter->isChangedByData();

            if (canvas.probeMode || probed)
            {
                const auto bounds = canvas.getLocalArea (s, s->getLocalBounds()).reduced (1).toFloat();
                auto baseAlpha = 0.0f;

                if (canvas.probeMode)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.06f));
                    g.fillRoundedRectangle (bounds, 5.0f);
                    baseAlpha = 0.05f;
                }

                auto icon = probeIcon;
                quor::PathFactory::fitPathInto (icon, bounds.withHeight (17.0f).withTrimmedLeft (juce::jmax (0.0f, bounds.getWidth() - 17.0f)).reduced (2.0f));
                g.setColour (juce::Colours::white.withAlpha (baseAlpha + (probed ? 0.3f : 0.0f)));
                g.fillPath (icon);
            }
        }

        for (auto* s : scene.macroSliders)
        {
            auto* parameter = s->getParameter();

            if (dynamic_cast<NodeContainer::MacroParameter*> (parameter) == nullptr)
                continue;

            auto* macroKnob = s->findParentComponentOfClass<MacroParameterSlider>();
            const auto hovered = ! canvas.showCables && macroKnob != nullptr && hoveredMacros.contains (macroKnob);
            const auto list = parameter->getTreeWithValue().getChildWithName (ids::Connections);

            for (auto* target : findDrivenKnobs (list, [s] (ParameterSlider& t) { return &t != s; }))
            {
                auto colour = juce::Colour();

                if (auto* box = target->findParentComponentOfClass<NodeComponent>())
                    colour = box->getDisplayColour();
                else
                    colour = cables::getCableColour (macroKnob != nullptr ? (juce::Component&) *macroKnob : (juce::Component&) *s, juce::Colour (0xffc65638));

                auto alpha = hovered ? hoverAlpha : cableAlpha;

                if (! canvas.showCables && mouseIsOver (*target))
                    alpha = hoverAlpha;

                canvas.drawCable (g, { knobPin (*s), knobPin (*target), colour, alpha, holeColourFor (*target), false, true, {} });
                connected.insert (target);

                if (hovered)
                {
                    if (auto* k = target->findParentComponentOfClass<MacroParameterSlider>())
                        hoveredMacros.addIfNotAlreadyThere (k);

                    addChainBehind (*target);
                }
            }
        }
    }

    /** Output connections: each output handle of a control node with several outputs to the
        knobs its output drives, in the output's colour. */
    void paintOutputCables()
    {
        for (const auto& o : scene.outputSources)
        {
            auto* sourceNode = o.source->getNode();

            if (! cables::isNodeVisible (sourceNode))
                continue;

            const auto driven = findDrivenKnobs (o.source->getConnectionsTree(),
                                                 [&o] (ParameterSlider& t) { return o.source->isConnectedTo (t.getParameter()); });
            paintOutputCablesTo (o, driven);
        }
    }

    void paintOutputCablesTo (const CableScene::OutputSource& o, const juce::Array<ParameterSlider*>& driven)
    {
        auto* sourceNode = o.source->getNode();
        const auto hovered = ! canvas.showCables && hoveredOutputs.contains (o.component);
        const auto colour = cables::getOutputColour (o.source->getOutputIndex(), o.source->getNumOutputs());
        const auto start = sourcePin (*o.component);

        for (auto* slider : driven)
        {
            auto alpha = cableAlpha;

            if (hovered)
            {
                alpha = hoverAlpha;
                addChainBehind (*slider);
            }

            if (! canvas.showCables && mouseIsOver (*slider))
                alpha = hoverAlpha;

            const auto mid = canvas.drawCable (g, { start, knobPin (*slider), colour, alpha, holeColourFor (*slider), profiling, true, {} });
            connected.insert (slider);

            if (! mid.isOrigin())
                canvas.paintBlockSizeLabel (g, mid, colour, alpha, sourceNode, nodeOf (*slider));
        }
    }

    /** Modulation connections, with the fan-out into the other clones of a clone container. */
    void paintModulationCables()
    {
        for (auto* source : scene.modSources)
        {
            auto* sourceNode = source->getSourceNode();

            if (! cables::isNodeVisible (sourceNode))
                continue;

            const auto hovered = ! canvas.showCables && hoveredModSources.contains (source);
            const auto baseAlpha = hovered ? hoverAlpha : cableAlpha;
            const auto colour = cables::getCableColour (*source, juce::Colour (0xffbe952c));
            const auto start = sourcePin (*source);

            for (const auto& target : sourceNode->getValueTree().getChildWithName (ids::ModulationTargets))
            {
                auto* slider = scene.findVisibleTarget (target);

                if (slider == nullptr)
                    continue;

                if (hovered)
                    addChainBehind (*slider);

                auto alpha = baseAlpha;

                if (! canvas.showCables && mouseIsOver (*slider))
                    alpha = hoverAlpha;

                const auto hole = holeColourFor (*slider);
                const auto mid = canvas.drawCable (g, { start, knobPin (*slider), colour, alpha, hole, profiling, true, {} });
                connected.insert (slider);

                if (! mid.isOrigin())
                    canvas.paintBlockSizeLabel (g, mid, colour, alpha, sourceNode, nodeOf (*slider));

                paintCloneFanOut (*sourceNode, *slider, start, colour, alpha, hole);
            }
        }
    }

    /** Clone fan-out: the same parameter in every clone of the nearest clone container around
        the slider's node (none when the source sits inside that container itself). */
    void paintCloneFanOut (NodeBase& sourceNode, ParameterSlider& slider, juce::Rectangle<float> start, juce::Colour colour,
                           float alpha, juce::Colour hole)
    {
        auto* targetNode = nodeOf (slider);
        CloneNode* clone = nullptr;

        for (auto* p = targetNode->getParentNode(); p != nullptr && clone == nullptr; p = p->getParentNode())
            clone = dynamic_cast<CloneNode*> (p);

        if (clone == nullptr || sourceNode.getValueTree().isAChildOf (clone->getValueTree()))
            return;

        const auto cloneTrees = clone->getValueTree().getChildWithName (ids::Nodes);
        juce::ValueTree firstCloneRoot;

        for (const auto& c : cloneTrees)
            if (targetNode->getValueTree() == c || targetNode->getValueTree().isAChildOf (c))
                firstCloneRoot = c;

        if (! firstCloneRoot.isValid())
            return;

        const auto numActive = clone->getNumParameters() > 0 ? (int) clone->getParameterFromIndex (0)->getValue() : 0;
        const auto parameterTree = slider.getParameterTree();
        int count = 0;

        for (const auto& cloneRoot : cloneTrees)
        {
            const auto sameTree = findInClone (cloneRoot, firstCloneRoot, parameterTree);

            for (auto* s : scene.sliders)
            {
                if (s->getParameter() == nullptr || s->getParameterTree() != sameTree)
                    continue;

                canvas.drawCable (g, { start, knobPin (*s), count < numActive ? colour : juce::Colour (0xff808080), alpha * 0.1f, hole, false, true, {} });
                ++count;
            }
        }
    }

    /** Bypass sources: a parameter ("node.parameter") or an output of a node with several
        outputs ("node[i]") that drives a node's bypass gets a cable to 60 pixels above the
        header's power button. */
    void paintBypassCables()
    {
        // The sources are found after a change by the canvas's update, with one walk of the
        // tree for all headers; the paint only asks for it.
        canvas.requestBypassSourceRefresh();

        for (const auto& headerEnd : scene.headers)
        {
            auto* header = headerEnd.header;
            auto* n = headerEnd.box != nullptr ? headerEnd.box->getNode() : nullptr;

            if (n == nullptr)
                continue;

            const auto source = n->getDynamicBypassSource (false);

            if (source.isEmpty() || ! cables::isNodeVisible (n))
                continue;

            const auto base = (bool) n->getValueTree()[ids::Bypassed] ? juce::Colour (0xff808080) : juce::Colour (0xff90ffb1).withAlpha (0.8f);
            const auto end = knobPin (header->getPowerButton()).translated (0.0f, -60.0f);

            if (source.endsWithChar (']') && source.containsChar ('['))
            {
                const auto sourceId = source.upToFirstOccurrenceOf ("[", false, false);
                const auto index = source.fromFirstOccurrenceOf ("[", false, false).dropLastCharacters (1).getIntValue();

                for (const auto& o : scene.outputSources)
                {
                    auto* sourceNode = o.source->getNode();

                    if (cables::isNodeVisible (sourceNode) && sourceNode->getId() == sourceId && o.source->getOutputIndex() == index)
                        canvas.drawCable (g, { sourcePin (*o.component), end, base, cableAlpha, holeColourFor (*header), false, true, {} });
                }

                continue;
            }

            if (auto* s = scene.findVisibleTarget (source.upToFirstOccurrenceOf (".", false, false), source.fromFirstOccurrenceOf (".", false, false)))
                canvas.drawCable (g, { knobPin (*s), end, cables::getCableColour (*s, base), cableAlpha, holeColourFor (*s), false, true, {} });
        }
    }

    /** Automated parameters whose cable is not on the canvas: a dot on the knob; while the
        mouse is over it, the box of the node the connection comes from (or of the folded
        container around it) is tinted red. */
    void paintAutomationDots()
    {
        for (auto* s : scene.sliders)
        {
            if (s->getParameter() == nullptr || connected.count (s) != 0 || ! (bool) s->getParameterTree()[ids::Automated])
                continue;

            auto* n = nodeOf (*s);

            if (n == nullptr || (bool) n->getValueTree()[ids::Folded])
                continue;

            const auto over = mouseIsOver (*s);
            g.setColour (juce::Colour (over ? 0xffff0000 : 0xffffffff));
            g.fillEllipse (knobPin (*s));

            if (over)
            {
                if (auto* tinted = canvas.findAutomationSourceComponent (*s))
                {
                    g.setColour (juce::Colour (0xffff0000).withAlpha (0.2f));
                    g.fillRect (canvas.getLocalArea (tinted, tinted->getLocalBounds()));
                    canvas.lastTintedComponent = tinted;
                }
            }
        }
    }

    /** Local cables: from every send editor to the editors of the receive nodes it feeds. */
    void paintLocalCables()
    {
        const auto nodeOfEditor = [] (juce::Component* editor) -> NodeBase* {
            auto* box = editor->findParentComponentOfClass<NodeComponent>();
            auto* n = box != nullptr ? box->getNode() : nullptr;
            return cables::isNodeVisible (n) ? n : nullptr;
        };
        static const juce::Identifier connectionId ("Connection");

        for (auto* sender : scene.cableEditors)
        {
            auto* sendNode = nodeOfEditor (sender);

            if (sendNode == nullptr || sendNode->getValueTree()[ids::FactoryPath].toString() != "routing.send")
                continue;

            const auto receivers = juce::StringArray::fromTokens (sendNode->getNodePropertyValue (connectionId).toString(), ";", "");
            const auto colour = cables::getCableColour (*sender, juce::Colours::white);

            for (auto* receiver : scene.cableEditors)
            {
                auto* receiveNode = nodeOfEditor (receiver);

                if (receiveNode == nullptr || receiveNode->getValueTree()[ids::FactoryPath].toString() != "routing.receive"
                    || ! receivers.contains (receiveNode->getId()))
                    continue;

                canvas.drawCable (g, { sourcePin (*sender), sourcePin (*receiver), colour, cableAlpha, holeColourFor (*receiver), false, true, {} });
            }
        }
    }

    /** Locked containers: their outside connections end at the strip. */
    void paintLockedContainerCables()
    {
        for (auto* strip : scene.lockedStrips)
        {
            auto* container = strip->getObject();

            if (container == nullptr || (bool) container->getValueTree()[ids::Folded])
                continue;

            const auto end = sourcePin (*strip);

            for (const auto& connection : strip->getExternalConnections())
            {
                const auto grandParent = connection.getParent().getParent();
                // The colour of the node the connection names; an uncoloured one would give an
                // invisible cable, so it is drawn white.
                auto nodeColour = colourOfNodeWithId (canvas.network.get(), connection[ids::NodeId]);

                if (nodeColour.getAlpha() == 0)
                    nodeColour = juce::Colours::white;

                if (grandParent.hasType (ids::Parameter))
                {
                    for (auto* s : scene.sliders)
                    {
                        if (s->getParameter() != nullptr && connection.isAChildOf (s->getParameterTree()))
                        {
                            canvas.drawCable (g, { knobPin (*s), end, nodeColour, 0.5f, juce::Colour (0xffaaaaaa), false, true, {} });
                            break;
                        }
                    }

                    continue;
                }

                bool found = false;

                for (auto* m : scene.modSources)
                {
                    auto* mn = m->getSourceNode();

                    if (mn != nullptr && connection.isAChildOf (mn->getValueTree()))
                    {
                        canvas.drawCable (g, { sourcePin (*m), end, nodeColour, cableAlpha * 0.5f, juce::Colour (0xffaaaaaa), false, true, {} });
                        found = true;
                        break;
                    }
                }

                if (found)
                    continue;

                // Else an output of a node with several outputs: the output whose "SwitchTarget"
                // holds the connection.
                const auto outputIndex = grandParent.getParent().indexOf (grandParent);

                for (const auto& o : scene.outputSources)
                {
                    auto* on = o.source->getNode();

                    if (on != nullptr && connection.isAChildOf (on->getValueTree()) && o.source->getOutputIndex() == outputIndex)
                    {
                        canvas.drawCable (g, { sourcePin (*o.component), end, cables::getOutputColour (outputIndex, o.source->getNumOutputs()), cableAlpha * 0.5f,
                                               juce::Colour (0xffaaaaaa), false, true, {} });
                        break;
                    }
                }
            }
        }
    }

    /** Connections from outside the shown root start at the breadcrumb of their source. */
    void paintBreadcrumbCables()
    {
        for (auto* s : scene.sliders)
        {
            if (s->getParameter() == nullptr || connected.count (s) != 0 || ! (bool) s->getParameterTree()[ids::Automated])
                continue;

            const auto connection = s->getParameter()->getConnectionSourceTree (true);

            if (! connection.isValid() || connection.isAChildOf (canvas.getCurrentRootNode()->getValueTree()))
                continue;

            for (int i = 0; i < canvas.breadcrumbs.size(); ++i)
            {
                auto* crumbNode = canvas.breadcrumbNodes[i].get();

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

                canvas.drawCable (g, { cables::getCircle (*canvas.breadcrumbs[i], canvas, false), knobPin (*s), colour, cableAlpha, juce::Colour (0xffaaaaaa), false, true, {} });
                break;
            }
        }
    }

    DspNetworkGraph& canvas;
    juce::Graphics& g;
    CableScene& scene;
    const float cableAlpha, hoverAlpha;
    const bool profiling;
    juce::Array<juce::Component*> hoveredMacros, hoveredModSources, hoveredOutputs;
    /** A set: every cable adds its knob, and every automated knob is looked up. */
    std::unordered_set<ParameterSlider*> connected;
};

void DspNetworkGraph::paintCables (juce::Graphics& g)
{
    numCablesDrawn = 0;
    lastBlockSizeLabels.clear();
    lastTintedComponent = nullptr;

    // The band of the sub-root view.
    if (! isShowingRootNode())
    {
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRoundedRectangle (getLocalBounds().removeFromTop (60).reduced (2).toFloat(), 3.0f);
    }

    CablePass pass (*this, g);
    pass.paintDragDimming();
    pass.paintDraggedConnection();
    pass.collectHoveredSources();
    pass.paintProbesAndMacroCables();
    pass.paintOutputCables();
    pass.paintModulationCables();
    pass.paintBypassCables();
    pass.paintAutomationDots();
    pass.paintLocalCables();
    pass.paintLockedContainerCables();

    if (! isShowingRootNode())
        pass.paintBreadcrumbCables();

    paintDragPreview (g, pass.scene.sliders);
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

    if (dynamic_cast<ModulationSourceBaseComponent*> (under) != nullptr || dynamic_cast<MultiOutputDragSource*> (under) != nullptr)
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
