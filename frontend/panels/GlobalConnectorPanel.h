#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "core/main_controller/LockFreeDispatcher.h"
#include "modules/sampler/ModulatorSampler.h"

namespace quor
{

/** A thin connection bar that picks one processor of type T and connects every other
    processor-connected panel of that type in the layout (the panels under the tile that
    holds this panel's container, at all levels) to it, each keeping its index (-1 becomes
    0). After every preset load it connects itself to the first T of the tree.

    Its type id is "GlobalConnector" followed by T's type id ("GlobalConnectorStreamingSampler"
    for the sampler, the one type the engine uses); its own processor type id is "Skip", so no
    connector reconnects another. It shows no content. No title bar, fixed height 18.

    It lives in the front end because it names a module type; setCreateFunctionOfHigherArea
    puts it into every tile's factory.

    Message thread only (preset loads reach it through the lock-free dispatcher).
*/
template <class T>
class GlobalConnectorPanel : public PanelWithProcessorConnection,
                             public LockFreeDispatcher::PresetLoadListener
{
public:
    explicit GlobalConnectorPanel (FloatingTile* parent);
    ~GlobalConnectorPanel() override;

    static juce::Identifier getPanelId() { return juce::Identifier ("GlobalConnector" + T::typeId.toString()); }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    int getFixedHeight() const override { return 18; }

    juce::Identifier getProcessorTypeId() const override { return "Skip"; }
    bool isFollowingWorkspace (const juce::Identifier& typeId) const override;
    juce::Component* createContentFor (int) override { return new juce::Component(); }
    void onContentChanged() override { propagateToSiblings (T::typeId); }
    void listConnectableProcessors (juce::StringArray& ids) override { fillModuleListWithType<T> (ids); }

    void presetLoaded() override;

    /** The first T under the main synth chain, in tree order; null when there is none. */
    T* findFirstProcessor() const;

    /** Makes every tile created from now on build this panel for its type id. */
    static void registerWithFloatingTiles();
};

extern template class GlobalConnectorPanel<ModulatorSampler>;

} // namespace quor
