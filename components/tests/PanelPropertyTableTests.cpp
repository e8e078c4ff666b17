// The panels whose own properties come from a property table: each panel reads and writes
// its fields by its enum of ids, so the table must start where the class it derives from ends
// and end at the enum's numSpecialPanelIds, with one distinct id and a default per index.

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/AboutPagePanel.h"
#include "components/panels/MarkdownPreviewPanel.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/panels/SampleMapBrowser.h"
#include "components/panels/StatusPanels.h"

#include <gtest/gtest.h>

#include <set>

namespace quor
{
namespace
{
struct PanelCase
{
    juce::Identifier type;
    int firstOwnId, numSpecialPanelIds;
};

template <class Panel>
PanelCase caseFor (int firstOwnId)
{
    return { Panel::getPanelId(), firstOwnId, (int) Panel::numSpecialPanelIds };
}

TEST (PanelPropertyTables, EveryTableCoversExactlyThePanelsOwnIds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const PanelCase cases[] = {
        caseFor<Note> (Note::Text),
        caseFor<ActivityLedPanel> (ActivityLedPanel::ShowMidiLabel),
        caseFor<SampleMapBrowser> (SampleMapBrowser::SamplerId),
        caseFor<AboutPagePanel> (AboutPagePanel::ShowProductName),
        caseFor<MarkdownPreviewPanel> (MarkdownPreviewPanel::ShowToc),
        caseFor<MatrixPeakMeter> (MatrixPeakMeter::SegmentLedSize),
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type.toString());
        FloatingTile tile (nullptr, nullptr, juce::JSON::parse ("{\"Type\": \"" + c.type.toString() + "\"}"));
        auto* panel = tile.getCurrentFloatingPanel();
        ASSERT_NE (panel, nullptr);
        ASSERT_EQ (panel->getPanelTypeId(), c.type);

        EXPECT_EQ (panel->getNumDefaultableProperties(), c.numSpecialPanelIds) << "the table ends where the enum does";

        std::set<juce::String> ids;

        for (int i = 0; i < panel->getNumDefaultableProperties(); ++i)
        {
            const auto id = panel->getDefaultablePropertyId (i);
            EXPECT_TRUE (id.isValid()) << "index " << i;
            EXPECT_TRUE (ids.insert (id.toString()).second) << "index " << i << " repeats " << id.toString();
        }

        for (int i = c.firstOwnId; i < c.numSpecialPanelIds; ++i)
            EXPECT_FALSE (panel->getDefaultProperty (i).isVoid()) << "a default for " << panel->getDefaultablePropertyId (i).toString();
    }
}

} // namespace
} // namespace quor
