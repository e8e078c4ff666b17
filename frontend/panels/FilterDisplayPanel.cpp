/*
 * Shows filter response curves for a connected processor and keeps them current. createContentFor
 * builds a FilterGraph and picks the update path: a timer for a FilterEffect, an EqWatcher for a
 * CurveEq, and the graph's own data link for a node-data holder. Timer and watcher both end in
 * refreshBands, which passes the current graph and processor to refreshBandsOf. The two stored
 * settings reach the graph through applySettings, on creation and whenever properties are
 * restored.
 */
#include "frontend/panels/FilterDisplayPanel.h"
#include "tools/text/ParserTextCheck.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/FilterEffect.h"
#include "nodeflow/data/ExternalData.h"

#include <cmath>
#include <cstring>

namespace quor
{

namespace
{
FloatingTileContent* createFilterDisplayPanel (FloatingTile* parent)
{
    return new FilterGraph::Panel (parent);
}

const PanelPropertyTable& displayPanelProperties()
{
    // The entries stand in the order of the panel's enum, from ShowLines on. The defaults are
    // repeated in toDynamicObject, and the gain range also in fromDynamicObject, so they have to
    // change together.
    static const PanelPropertyTable table (FilterGraph::Panel::ShowLines, { { "ShowLines", false }, { "GainRange", 24.0 } });
    return table;
}

double sampleRateOf (const Processor& p)
{
    // As long as the processor has no sample rate, 44100 stands in so that a curve can still be
    // calculated.
    return p.getSampleRate() > 0.0 ? p.getSampleRate() : 44100.0;
}
} // namespace

FilterGraph::Panel::Panel (FloatingTile* parent) : PanelWithPropertyTable (parent, displayPanelProperties(), numPanelIds)
{
    // The graph's five colours: a dark field, white text and curve, a half-white line and a
    // faint fill. The graph is opaque with this field.
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff333333));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0x80ffffff));
    setDefaultColour (ColourHolder::itemColour3, juce::Colour (0x33ffffff));
}

FilterGraph::Panel::~Panel()
{
    // Timer and watcher both call refreshBands on this panel, so they end before its members and
    // base class go.
    stopTimer();
    eqWatcher = nullptr;
}

void FilterGraph::Panel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createFilterDisplayPanel);
}

juce::var FilterGraph::Panel::toDynamicObject() const
{
    auto o = PanelWithProcessorConnection::toDynamicObject();
    setDefaultValue (o, ShowLines, showLines, false);
    setDefaultValue (o, GainRange, gainRange, 24.0);
    return o;
}

int FilterGraph::Panel::fromDynamicObject (const juce::var& object)
{
    showLines = (bool) getDefaultValue (object, ShowLines);
    const auto range = parser_text::toDouble (getDefaultValue (object, GainRange));
    // Zero, negative, infinite and NaN ranges fall back to 24: -6 becomes 24, while 12 stays.
    gainRange = std::isfinite (range) && range > 0.0 ? range : 24.0;

    // Runs after the settings are read, so a graph created while the base restores the connection
    // already gets them; a graph that exists is updated below.
    PanelWithProcessorConnection::fromDynamicObject (object);

    if (auto* g = getGraph())
        applySettings (*g);

    return numPanelIds;
}

void FilterGraph::Panel::applySettings (FilterGraph& g)
{
    g.setGainRange ((float) gainRange);
    g.setNumHorizontalLines (showLines ? 7 : 0);
}

void FilterGraph::Panel::listConnectableProcessors (juce::StringArray& ids)
{
    auto* root = getMainController() != nullptr ? getMainController()->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return;

    ProcessorTypeIterator<Processor> it (root);

    // Node-data holders are not listed, although createContentFor can show one.
    while (auto* p = it.getNext())
        if (dynamic_cast<FilterEffect*> (p) != nullptr || dynamic_cast<CurveEq*> (p) != nullptr)
            ids.add (p->getId());
}

juce::Component* FilterGraph::Panel::createContentFor (int index)
{
    // The update path of the previous content ends first, since the new processor may be of
    // another kind or null.
    stopTimer();
    eqWatcher = nullptr;

    auto* p = getConnectedProcessor();

    if (p == nullptr)
        return nullptr;

    auto* g = new FilterGraph (0);
    const std::pair<int, int> colours[] = { { 1024, ColourHolder::bgColour }, { 1025, ColourHolder::itemColour1 },
                                            { 1026, ColourHolder::itemColour2 }, { 1027, ColourHolder::itemColour3 },
                                            { 1028, ColourHolder::textColour } };

    for (auto& [id, holder] : colours)
        g->setColour (id, getColour (holder));

    g->setOpaque (getColour (ColourHolder::bgColour).isOpaque());
    applySettings (*g);

    if (dynamic_cast<FilterEffect*> (p) != nullptr)
    {
        g->addFilter (0);
        startTimer (30);
    }
    else if (dynamic_cast<CurveEq*> (p) != nullptr)
    {
        eqWatcher = std::make_unique<EqWatcher> (*p, *this);
    }
    else if (auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (p))
    {
        if (auto* data = holder->getFilterData (index))
            g->setComplexDataUIBase (data);
    }

    // The new graph is passed in directly because getGraph looks at the panel's content, which
    // this one is not until it has been returned.
    refreshBandsOf (*g, *p);
    return g;
}

void FilterGraph::Panel::refreshBands()
{
    auto* g = getGraph();
    auto* p = getConnectedProcessor();

    if (g != nullptr && p != nullptr)
        refreshBandsOf (*g, *p);
}

void FilterGraph::Panel::refreshBandsOf (FilterGraph& g, Processor& p)
{
    if (auto* fx = dynamic_cast<FilterEffect*> (&p))
    {
        if (g.getNumBands() == 0)
            return;

        const auto set = fx->getApproximateCoefficients();
        auto* band = g.getBand (0);
        const bool enabled = ! p.isBypassed();
        // The timer comes by every 30 ms; comparing the bytes of the coefficients and the enabled
        // state keeps an unchanged filter from being repainted each time.
        const bool changed = band->isEnabled() != enabled
                             || std::memcmp (band->getResponseSet().coefficients.coefficients, set.coefficients.coefficients,
                                             sizeof (set.coefficients.coefficients)) != 0;

        if (changed)
        {
            band->setEnabled (enabled);
            g.setCoefficients (0, sampleRateOf (p), set);
            g.repaint();
        }

        return;
    }

    if (auto* eq = dynamic_cast<CurveEq*> (&p))
    {
        const int n = eq->getNumFilterBands();

        // Going from 3 bands to 4 clears the graph and adds 4 new ones, which the loop below then
        // fills.
        if (g.getNumBands() != n)
        {
            g.clearBands();

            for (int i = 0; i < n; ++i)
                g.addEqBand (4);
        }

        for (int i = 0; i < n; ++i)
        {
            if (auto* band = eq->getFilterBand (i))
            {
                g.setCoefficients (i, sampleRateOf (p), band->filter.getApproximateCoefficients());
                g.getBand (i)->setEnabled (eq->getAttribute (i * CurveEq::bandStride + CurveEq::Enabled) > 0.5f);
            }
        }

        g.repaint();
    }
}

} // namespace quor
