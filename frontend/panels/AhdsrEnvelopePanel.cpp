/*
 * Builds the tile content that draws a connected AHDSR envelope as a graph.
 * registerWithFloatingTiles puts a creating function into the tile factory; for the content itself
 * createContentFor looks up the connected processor and copies the panel's colours into a fresh
 * graph. Two parallel tables tie panel colours to graph colour ids, and the constructor and
 * createContentFor both walk them.
 */
#include "frontend/panels/AhdsrEnvelopePanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"

namespace quor
{

namespace
{
FloatingTileContent* createAhdsrPanel (FloatingTile* parent)
{
    return new AhdsrEnvelope::Panel (parent);
}

/** The graph with the script look-and-feel it draws through, which it owns (the look-and-feel
    must outlive the graph's use of it, so the graph drops it before it goes). */
struct GraphWithScriptLook : public AhdsrGraph
{
    explicit GraphWithScriptLook (MainController* mc) : laf (std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc))
    {
        setLookAndFeel (laf.get());
    }

    // JUCE requires that no component still uses a look-and-feel when it is destroyed, and C++
    // destroys laf before the AhdsrGraph base.
    ~GraphWithScriptLook() override { setLookAndFeel (nullptr); }

    std::unique_ptr<ScriptingObjects::ScriptedLookAndFeel::Laf> laf;
};

// Entry i here and in the next table belongs to graph colour id i, so both must change together.
constexpr juce::uint32 defaultColours[] = { 0x00000000, 0x1affffff, 0x80ffffff, 0x0dffffff };
constexpr int panelColourOfGraphColour[] = { FloatingTileContent::ColourHolder::bgColour, FloatingTileContent::ColourHolder::itemColour1,
                                             FloatingTileContent::ColourHolder::itemColour2, FloatingTileContent::ColourHolder::itemColour3 };
} // namespace

AhdsrEnvelope::Panel::Panel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    for (int i = 0; i < 4; ++i)
        setDefaultColour (panelColourOfGraphColour[i], juce::Colour (defaultColours[i]));
}

AhdsrEnvelope::Panel::~Panel() = default;

void AhdsrEnvelope::Panel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createAhdsrPanel);
}

void AhdsrEnvelope::Panel::listConnectableProcessors (juce::StringArray& ids)
{
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return;

    ProcessorTypeIterator<AhdsrEnvelope> it (root);

    while (auto* e = it.getNext())
        ids.add (e->getId());
}

juce::Component* AhdsrEnvelope::Panel::createContentFor (int)
{
    auto* envelope = dynamic_cast<AhdsrEnvelope*> (getConnectedProcessor());

    // The cast also gives null when nothing is connected.
    if (envelope == nullptr || envelope->getDisplayBuffer() == nullptr)
        return nullptr;

    auto* mc = getMainController();
    std::unique_ptr<AhdsrGraph> graph;

    // The choice is made once per graph: a look-and-feel set on the controller later does not
    // change the class used here until the content is created again.
    if (mc != nullptr && mc->getCurrentScriptLookAndFeel() != nullptr)
        graph = std::make_unique<GraphWithScriptLook> (mc);
    else
        graph = std::make_unique<AhdsrGraph>();

    for (int i = 0; i < 4; ++i)
        graph->setColour (i, getColour (panelColourOfGraphColour[i]));

    graph->setUseComponentColours (true);
    graph->setOpaque (getColour (ColourHolder::bgColour).isOpaque());
    graph->setComplexDataUIBase (envelope->getDisplayBuffer());
    return graph.release();
}

} // namespace quor
