#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "tools/complex_data/AhdsrGraph.h"

namespace quor
{

/** "AHDSRGraph": the envelope graph of a connected AHDSR envelope.

    The content is an AhdsrGraph on the envelope's display buffer, drawn in the panel's four
    colours (graph colour ids 0 to 3 from "bgColour", "itemColour1", "itemColour2",
    "itemColour3"; defaults transparent, then white at alpha 0x1a, 0x80 and 0x0d), opaque when
    the background is. With a global script look-and-feel on the controller the graph draws
    through a script look-and-feel of its own. A processor without a display buffer shows
    nothing.

    Message thread only.
*/
class AhdsrEnvelope::Panel : public PanelWithProcessorConnection
{
public:
    explicit Panel (FloatingTile* parent);
    ~Panel() override;

    static juce::Identifier getPanelId() { return "AHDSRGraph"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    juce::Identifier getProcessorTypeId() const override { return AhdsrEnvelope::typeId; }

    /** Makes every tile created from now on build this panel for "AHDSRGraph". */
    static void registerWithFloatingTiles();

    juce::Component* createContentFor (int index) override;

    /** The ids of every AHDSR envelope of the tree, in the tree walk's order. */
    void listConnectableProcessors (juce::StringArray& ids) override;

    AhdsrGraph* getGraph() const { return dynamic_cast<AhdsrGraph*> (getContent()); }
};

} // namespace quor
