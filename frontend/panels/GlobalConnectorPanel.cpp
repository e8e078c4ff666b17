#include "frontend/panels/GlobalConnectorPanel.h"

#include "core/main_controller/MainController.h"

namespace quor
{

template <class T>
GlobalConnectorPanel<T>::GlobalConnectorPanel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    // The dispatcher calls presetLoaded at once, so the panel starts on the first T.
    if (auto* mc = getMainController())
        mc->getLockFreeDispatcher().addPresetLoadListener (this);
}

template <class T>
GlobalConnectorPanel<T>::~GlobalConnectorPanel()
{
    if (auto* mc = getMainController())
        mc->getLockFreeDispatcher().removePresetLoadListener (this);
}

template <class T>
bool GlobalConnectorPanel<T>::isFollowingWorkspace (const juce::Identifier& typeId) const
{
    // The follow toggle (the base's own test with its own type id) and a processor of type T.
    return PanelWithProcessorConnection::isFollowingWorkspace (getProcessorTypeId()) && typeId == T::typeId;
}

template <class T>
T* GlobalConnectorPanel<T>::findFirstProcessor() const
{
    return findFirstProcessorOfType<T> (getRootProcessor());
}

template <class T>
void GlobalConnectorPanel<T>::presetLoaded()
{
    if (auto* first = findFirstProcessor())
        connectWithUndo (first, getCurrentIndex());
}

namespace
{
template <class T>
FloatingTileContent* createGlobalConnector (FloatingTile* parent)
{
    return new GlobalConnectorPanel<T> (parent);
}
} // namespace

template <class T>
void GlobalConnectorPanel<T>::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createGlobalConnector<T>);
}

template class GlobalConnectorPanel<ModulatorSampler>;

} // namespace quor
