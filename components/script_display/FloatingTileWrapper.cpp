#include "components/script_display/FloatingTileWrapper.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/panels/ScriptContentComponent.h"
#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptFloatingTile.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "tools/complex_data/ComplexDataUIBase.h"

namespace quor
{
namespace ScriptCreatedComponentWrappers
{

FloatingTileWrapper::FloatingTileWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* st = getFloatingTile();
    auto* processor = getProcessor();
    auto tile = std::make_unique<FloatingTile> (processor != nullptr ? processor->getMainController() : nullptr, nullptr);

    // Inside a script interface the tile is part of the layout the script made: it never
    // closes itself.
    tile->closeHidesTile = true;

    // An interface panel in this tile (or in any tile below it) would build this interface
    // again inside itself, without end: the tree knows whose interface it is part of.
    tile->hostInterfaceProcessor = static_cast<const void*> (processor);
    tile->setComponentID (st->getName().toString());
    tile->setName (st->getName().toString());
    tile->setOpaque (false);
    component = std::move (tile);

    reloadContent();
    initAllProperties();
    initialising = false;
    applyTileLookAndFeel();
}

juce::LookAndFeel* FloatingTileWrapper::getTileLookAndFeel() const
{
    if (auto* local = localLookAndFeel.get(); dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (local) != nullptr)
        return local;

    // The controller always holds a forwarding global look, but it is the script's only
    // while the script made a global script look-and-feel.
    if (auto* p = getProcessor(); p != nullptr && p->getMainController() != nullptr
                                  && p->getMainController()->getCurrentScriptLookAndFeel() != nullptr)
        if (auto* global = &GlobalQuorLookAndFeel::getGlobalFor (*p->getMainController());
            dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (global) != nullptr)
            return global;

    return nullptr;
}

void FloatingTileWrapper::applyTileLookAndFeel()
{
    auto* tile = getTile();

    if (tile == nullptr || initialising)
        return;

    auto* laf = getTileLookAndFeel();

    // Editors told of a look before keep no pointer to one that may be gone.
    if (laf == nullptr && ! gaveSpecialLookAndFeel)
        return;

    gaveSpecialLookAndFeel = laf != nullptr;

    // Depth first without recursion: panel trees can be deep.
    juce::Array<juce::Component*> pending;
    pending.add (tile);

    while (! pending.isEmpty())
    {
        auto* c = pending.removeAndReturn (pending.size() - 1);

        if (laf != nullptr && &c->getLookAndFeel() != laf)
            c->setLookAndFeel (laf); // tells the component and its children that the look changed

        if (auto* editor = dynamic_cast<ComplexDataUIBase::EditorBase*> (c))
            editor->setSpecialLookAndFeel (laf, false);

        for (int i = c->getNumChildComponents(); --i >= 0;)
            pending.add (c->getChildComponent (i));
    }
}

ScriptFloatingTile* FloatingTileWrapper::getFloatingTile() const
{
    return dynamic_cast<ScriptFloatingTile*> (getScriptComponent());
}

FloatingTile* FloatingTileWrapper::getTile() const
{
    return dynamic_cast<FloatingTile*> (component.get());
}

void FloatingTileWrapper::reloadContent()
{
    auto* tile = getTile();
    auto* st = getFloatingTile();

    if (tile == nullptr || st == nullptr)
        return;

    // A description the layout check refuses leaves the empty panel, never a half-built one,
    // and the console says why.
    if (const auto r = tile->setContent (st->getContentData()); r.failed())
    {
        tile->setContent ({});

        if (auto* p = getProcessor(); p != nullptr && p->getMainController() != nullptr)
            p->getMainController()->getConsoleHandler().writeToConsole (st->getName().toString() + ": the tile layout was refused ("
                                                                            + r.getErrorMessage() + "); the tile stays empty", 1);
    }

    ++numContentBuilds;
    applyTileLookAndFeel();
    tile->refreshRootLayout();
}

void FloatingTileWrapper::applyProperty (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, newValue);

    if (initialising || getTile() == nullptr || getTile()->getCurrentFloatingPanel() == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case ScriptFloatingTile::ContentType:
        case ScriptFloatingTile::Font:
        case ScriptFloatingTile::FontSize:
        case ScriptFloatingTile::Data:
            reloadContent();
            break;
        default:
            break;
    }
}

void FloatingTileWrapper::applyValue (const juce::var&)
{
    ++numShownValues;

    if (auto* st = getFloatingTile())
        if ((bool) st->getPropertyValueAt (ScriptFloatingTile::updateAfterInit))
            reloadContent();
}

} // namespace ScriptCreatedComponentWrappers

void registerFloatingTileOptions()
{
    ScriptFloatingTile::setPanelTypeSource ([]
    {
        FloatingTileContent::Factory factory;
        factory.registerAllPanelTypes();
        juce::StringArray ids;

        for (const auto& id : factory.getIdList())
            ids.add (id.toString());

        return ids;
    });
}

} // namespace quor
