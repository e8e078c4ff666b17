/*
 * Lays out a node's box as an optional component above a grid of parameter knobs, and works out
 * how big such a box has to be. The static size functions and the layout must agree: they share
 * the knob cell size, and the 10 pixels that getExtraComponentSize adds match the gap resized()
 * leaves below the extra component. Changes to the parameter list arrive asynchronously and cause
 * a rebuild if the knobs no longer match. Rebuilding the knobs and swapping the extra component
 * both end in resized(), which places everything again.
 */
#include "DefaultParameterNodeComponent.h"

#include "ContainerComponent.h"
#include "NodeBoxExtras.h"

#include "core/main_controller/MainController.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/ModulationSourceNode.h"

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
quor::PooledUIUpdater* updaterOf (const NodeBase& n)
{
    if (auto* network = n.getRootNetwork())
        if (auto* mc = network->getMainController())
            return mc->getGlobalUIUpdater();
    return nullptr;
}
} // namespace

DefaultParameterNodeComponent::DefaultParameterNodeComponent (NodeBase* n)
    : NodeComponent (n)
{
    parameterListener.setCallback (dataReference.getChildWithName (ids::Parameters), quor::valuetree::AsyncMode::Asynchronously,
                                   [this] (juce::ValueTree, bool) {
                                       // The listener also reports the children present when it starts.
                                       if (! slidersMatchParameters())
                                           rebuildParameters();
                                   });
    // setExtraComponent takes over the raw pointer, hence release(). For a null one it returns
    // here without a layout, which the rebuild below then does.
    setExtraComponent (createExtraComponentFor (*n).release());
    rebuildParameters();
}

DefaultParameterNodeComponent::~DefaultParameterNodeComponent() = default;

std::unique_ptr<juce::Component> DefaultParameterNodeComponent::createExtraComponentFor (NodeBase& n)
{
    // The order of the tests sets the priority: a locked box wins over the node's own editor.
    // getExtraComponentSize also tests for it first, so a case added here needs its size there.
    if (ContainerComponent::isShownAsLockedBox (n))
        return std::make_unique<LockedContainerExtraComponent> (&n, nullptr);

    auto* wrapper = dynamic_cast<WrapperNode*> (&n);

    // A node that wraps no object (the global routing nodes) gets the editor registered
    // for its factory path, given the node's own address.
    if (wrapper == nullptr)
        return std::unique_ptr<juce::Component> (NodeEditorRegistry::createExtraEditor (n.getValueTree()[ids::FactoryPath].toString(), &n,
                                                                                        updaterOf (n)));

    std::unique_ptr<juce::Component> c (wrapper->createExtraComponent());

    // The bare drag source does nothing on timer ticks, so it needs no updater.
    if (c == nullptr && dynamic_cast<ModulationSourceNode*> (&n) != nullptr)
        c = std::make_unique<ModulationSourceBaseComponent> (nullptr);

    return c;
}

juce::Point<int> DefaultParameterNodeComponent::getExtraComponentSize (NodeBase& n)
{
    if (ContainerComponent::isShownAsLockedBox (n))
        return LockedContainerExtraComponent::hasLockedModulation (n.getValueTree()) ? juce::Point<int> { 256, 60 + 10 }
                                                                                       : juce::Point<int> { 128, 22 + 10 };

    // A node that wraps no object gives the room of its editor itself (the global routing
    // nodes' slot editors, the neural node's model chooser).
    if (dynamic_cast<WrapperNode*> (&n) == nullptr && ! n.getExtraAreaSize().isEmpty())
        return n.getExtraAreaSize().getBottomRight();

    if (auto* wrapper = dynamic_cast<WrapperNode*> (&n))
    {
        if (const auto size = wrapper->getExtraAreaSize(); ! size.isEmpty())
            return size.getBottomRight();

        if (dynamic_cast<ModulationSourceNode*> (&n) != nullptr)
            return { 256, 28 + 10 };
    }

    return {};
}

void DefaultParameterNodeComponent::setExtraComponent (juce::Component* newExtraComponent)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the component still in
    // use, so the same pointer returns early.
    if (newExtraComponent == extraComponent.get())
    {
        if (extraComponent != nullptr)
            addAndMakeVisible (*extraComponent);

        return;
    }

    extraComponent.reset (newExtraComponent);

    // Layouts may squeeze the component to nothing; its own height is what it asks for.
    extraHeight = extraComponent != nullptr ? extraComponent->getHeight() : 0;

    if (extraComponent != nullptr)
        addAndMakeVisible (*extraComponent);

    resized();
}

bool DefaultParameterNodeComponent::slidersMatchParameters() const
{
    // Comparing the parameter objects as well as the count catches a reorder: after a swap of the
    // first two, the count still fits but index 0 differs.
    if (node == nullptr || node->getNumParameters() != sliders.size())
        return false;

    for (int i = 0; i < sliders.size(); ++i)
        if (sliders[i]->getParameter() != node->getParameterFromIndex (i))
            return false;

    return true;
}

void DefaultParameterNodeComponent::rebuildParameters()
{
    sliders.clear();

    if (node != nullptr)
        for (int i = 0; i < node->getNumParameters(); ++i)
            addAndMakeVisible (sliders.add (new ParameterSlider (node.get(), i)));

    resized();
}

juce::Array<juce::Rectangle<int>> DefaultParameterNodeComponent::layoutKnobs (int numKnobs, juce::Rectangle<int> area)
{
    juce::Array<juce::Rectangle<int>> cells;
    const auto W = area.getWidth();
    auto H = area.getHeight();

    auto columns = W / knobWidth;
    columns = columns < 1 ? 1 : juce::jmin (juce::jmax (numKnobs, 1), columns);
    // The last row needs no gap below it, hence the 10: two rows take 142 pixels, and (142 + 10) /
    // 76 gives 2.
    const auto rows = juce::jmax (1, (H + 10) / knobHeight);

    // Seven knobs in 400 x 142 get 4 columns, a margin of 0 and a remainder of 3: four cells start
    // at x 0, 100, 200 and 300, then three at 50, 150 and 250.
    if (rows == 2)
        columns = (numKnobs + 1) / 2;

    // With one column in an area narrower than a knob, the margin turns negative and centres the
    // cell: at 60 wide it is -20, so the 100-pixel cell overhangs by 20 on both sides.
    const auto margin = (W - columns * knobWidth) / 2;
    const auto remainder = numKnobs % juce::jmax (columns, 1);

    auto y = area.getY();
    auto rowHeight = juce::jmin (H, knobHeight);
    auto left = juce::jmin (W, margin);
    auto room = W - 2 * margin;
    int row = 0;

    for (int i = 0; i < numKnobs; ++i)
    {
        if (room < knobWidth && i > 0)
        {
            ++row;
            y += rowHeight;
            H -= rowHeight;
            // Rows past the bottom get height 0 instead of being dropped, so each knob has a cell
            // and resized() can index the cells by knob.
            rowHeight = juce::jmin (juce::jmax (H, 0), knobHeight);
            left = juce::jmin (W, (remainder != 0 && (row % 2) == 1) ? margin + knobWidth / 2 : margin);
            const auto right = juce::jmin (W - left, margin);
            room = W - left - right;
        }

        const auto w = juce::jmin (room, knobWidth);
        auto cellHeight = rowHeight;

        // A gap under each row while there is room below it.
        if (H > rowHeight)
            cellHeight -= juce::jmin (cellHeight, 10);

        cells.add ({ area.getX() + left, y, juce::jmax (0, w), juce::jmax (0, cellHeight) });
        left += w;
        room -= w;
    }

    return cells;
}

juce::Rectangle<int> DefaultParameterNodeComponent::getBoundsForParameterColumns (int n, int c, juce::Point<int> size, bool embedsNetwork)
{
    const auto hdr = embedsNetwork ? 48 : 24;
    int k = 0, height = 0;

    if (c != 0)
    {
        k = juce::jmin (n, c) * knobWidth;
        // The row count is rounded up: 10 knobs in 5 columns give 14 / 5 = 2 rows. With no stored
        // size and a 24-pixel header the height is 24 + 152 - 10 = 166, returned as 186.
        height = size.y + hdr + ((n + c - 1) / c) * knobHeight - 10;
    }
    else
    {
        k = size.x > 0 ? size.x : 256;
        height = size.y + hdr;
    }

    return { -10, -10, juce::jmax (0, juce::jmax (size.x, k) + 20), juce::jmax (0, height + 20) };
}

juce::Rectangle<int> DefaultParameterNodeComponent::getBoundsWithParameters (int n, juce::Point<int> p, juce::Point<int> size, bool embedsNetwork)
{
    const auto hdr = embedsNetwork ? 48 : 24;

    // Seven is a multiple of none of the numbers tested below and would end up in 5 columns. Here
    // it gets the width of 4, with the height two rows have elsewhere.
    if (n == 7)
        return { p.x, p.y, juce::jmax (0, juce::jmax (juce::jmin (n * knobWidth, 400), size.x) + 20),
                 juce::jmax (0, size.y + hdr + 2 * knobHeight + 10) };

    if (n <= 0)
        return { p.x, p.y, juce::jmax (0, size.x > 0 ? size.x + 20 : 276), juce::jmax (0, size.y + hdr + 20) };

    int c = 5;

    // The first match wins, so larger counts come first: 20 takes 5 columns and 12 takes 4, while
    // 11 matches none and keeps 5, making 3 rows.
    if (n % 5 == 0)      c = 5;
    else if (n % 4 == 0) c = 4;
    else if (n % 3 == 0) c = 3;
    else if (n % 2 == 0) c = 2;
    else if (n == 1)     c = 1;

    return getBoundsForParameterColumns (n, c, size, embedsNetwork).withPosition (p);
}

void DefaultParameterNodeComponent::resized()
{
    NodeComponent::resized();

    auto area = getContentArea().reduced (10);
    area.removeFromTop (juce::jmin (area.getHeight(), headerHeight));

    if (extraComponent != nullptr)
    {
        extraComponent->setBounds (area.getX(), area.getY(), area.getWidth(), juce::jmin (area.getHeight(), extraHeight));
        area.removeFromTop (juce::jmin (area.getHeight(), extraHeight));
        // Each cut is capped at the height left, so a box that is too low ends with an empty area
        // and knobs of height 0.
        area.removeFromTop (juce::jmin (area.getHeight(), 10));
    }

    const auto cells = layoutKnobs (sliders.size(), area);

    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (cells[i]);
}

} // namespace nodeflow
