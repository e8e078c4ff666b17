/*
 * Shows parameters and properties of a network in two components that can outlive it, as both hold
 * it by weak reference. NodePropertyContent listens to the selection and builds a new stack of
 * property editors on each change. ParameterPopup builds one slider per root parameter, rebuilds
 * them when the parameter tree changes and repaints them from a timer. showParameterPopup() picks
 * the place where that popup opens.
 */
#include "NodePropertyContent.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/ZoomableViewport.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphToolbar.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace
{
namespace ids = PropertyIds;

// Walks from the network to its holder, processor and main controller, and gives null as soon as
// one link is missing, so a popup can be constructed without a network.
quor::PooledUIUpdater* updaterOf (DspNetwork* network)
{
    auto* holder = network != nullptr ? network->getParentHolder() : nullptr;
    auto* p = holder != nullptr ? holder->getNetworkProcessor() : nullptr;
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}
} // namespace

NodePropertyContent::NodePropertyContent (DspNetwork* n)
    : network (n)
{
    // The false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    if (n != nullptr)
        n->addSelectionListener (this);
}

NodePropertyContent::~NodePropertyContent()
{
    if (network != nullptr)
        network->removeSelectionListener (this);
}

void NodePropertyContent::selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selection)
{
    // Deleting the old editors also takes them out of content. Each new one keeps the height it
    // gave itself: with heights of 120 and 80 they start at 0 and 120, and content becomes 200
    // high. Nodes deleted in the meantime are skipped and leave no gap; an empty selection gives
    // height 0.
    editors.clear();
    int y = 0;

    for (const auto& w : selection)
    {
        auto* node = w.get();
        if (node == nullptr)
            continue;

        auto* e = editors.add (new PropertyEditor (node, false, node->getValueTree(), { ids::ID, ids::FactoryPath, ids::Bypassed }, true));
        e->setBounds (0, y, content.getWidth(), e->getHeight());
        content.addAndMakeVisible (e);
        y = e->getBottom();
    }

    content.setSize (content.getWidth(), y);
}

void NodePropertyContent::resized()
{
    viewport.setBounds (getLocalBounds());
    // Room for the vertical scroll bar is always left free, so the width stays the same whether or
    // not the list is long enough to scroll. Only widths change here; the stacking from
    // selectionChanged() stays valid.
    content.setSize (juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness()), content.getHeight());

    for (auto* e : editors)
        e->setSize (content.getWidth(), e->getHeight());
}

//==============================================================================
ParameterPopup::ParameterPopup (DspNetwork* n)
    : SimpleTimer (updaterOf (n), false),
      network (n)
{
    if (n != nullptr)
        setName (n->getValueTree()[ids::ID].toString() + " Parameters");

    rebuild();

    if (n != nullptr && n->getRootNode() != nullptr)
    {
        // The tree is kept as a member because JUCE registers listeners on the ValueTree object
        // itself; a temporary would take the registration with it.
        parameterTree = n->getRootNode()->getParameterTree();
        parameterTree.addListener (this);
    }

    start();
}

ParameterPopup::~ParameterPopup()
{
    // A tree change may have left a rebuild queued, which must not run on a destroyed popup.
    cancelPendingUpdate();
    parameterTree.removeListener (this);
}

// Tree changes arrive through the async updater, so several parameters added in one go lead to one
// rebuild, after the change is over.
void ParameterPopup::rebuild()
{
    sliders.clear();

    if (network == nullptr || network->getRootNode() == nullptr)
        return;

    auto* root = network->getRootNode();
    for (int i = 0; i < root->getNumParameters(); ++i)
        addAndMakeVisible (sliders.add (new ParameterSlider (root, i)));

    const int n = sliders.size();
    setSize (128 * juce::jmax (n, 2), 96);
    // setSize() calls resized() only when the size changes. Going from one parameter to two keeps
    // 256 by 96, and without this call the new sliders would have no bounds.
    resized();
}

void ParameterPopup::paint (juce::Graphics& g)
{
    if (! sliders.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
    g.setFont (juce::Font ("Lato", 14.0f, juce::Font::bold));
    g.drawText ("No parameters available", getLocalBounds(), juce::Justification::centred);
}

void ParameterPopup::resized()
{
    // Each slider takes up to 128 px of what is left: at a width of 300, three sliders get 128,
    // 128 and 44. Any after that get a width of 0.
    int remaining = juce::jmax (getWidth(), 0), x = 0;

    for (auto* s : sliders)
    {
        const int kw = juce::jmin (remaining, 128);
        s->setBounds (x, 10, kw, juce::jmax (getHeight() - 20, 0));
        x += kw;
        remaining -= kw;
    }

    repaint();
}

void ParameterPopup::timerCallback()
{
    if (network != nullptr)
    {
        for (auto* s : sliders)
            s->repaint();
        return;
    }

    // The network is gone, so the sliders made for its root node go too, and the repaint brings up
    // the text for an empty popup.
    sliders.clear();
    stop();
    repaint();
}

//==============================================================================
bool showParameterPopup (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    if (network == nullptr)
        return false;

    auto* wrapper = g.findParentComponentOfClass<DspNetworkGraph::WrapperWithMenuBar>();
    juce::Component* anchor = wrapper != nullptr ? wrapper->findButton ("parameters") : nullptr;
    if (anchor == nullptr)
        anchor = &g;

    if (auto* tile = g.findParentComponentOfClass<quor::FloatingTile>())
    {
        if (tile->setPopupOwner (&g, g.parameterPopupShown))
            tile->showComponentInRootPopup (new ParameterPopup (network), anchor, { 12, 24 });

        return true;
    }

    // A graph outside a tile: the viewport's popup, closed again by a second click.
    if (auto* vp = g.findParentComponentOfClass<quor::ZoomableViewport>())
    {
        // getLocalArea() converts the button's bounds to the viewport's coordinates, since the
        // anchor may sit in another parent.
        if (dynamic_cast<ParameterPopup*> (vp->getCurrentModalWindow()) != nullptr)
            vp->setCurrentModalWindow (nullptr);
        else
            vp->setCurrentModalWindow (new ParameterPopup (network), vp->getLocalArea (anchor, anchor->getLocalBounds()));
    }

    // The result tells that there is a network, even if neither a tile nor a viewport encloses the
    // graph.
    return true;
}

} // namespace nodeflow
