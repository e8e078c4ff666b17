/*
 * Construction and destruction bracket the registration with the handler. In between, data passes
 * between the handler's listeners and a value tree through varToValueTree on saving and
 * valueTreeToVar on loading.
 */
#include "core/main_controller/presets/CustomStateManager.h"

#include "core/main_controller/presets/UserPresetHandler.h"
#include "tools/valuetree/ValueConversions.h"

namespace quor
{

CustomStateManager::CustomStateManager (UserPresetHandler& owner)
    : handler (owner)
{
    handler.registerStateManager (this);
}

CustomStateManager::~CustomStateManager()
{
    handler.unregisterStateManager (this);
}

juce::ValueTree CustomStateManager::saveToValueTree() const
{
    for (auto* l : handler.getListeners())
    {
        const auto v = l->collectCustomPresetData ("Unused");

        if (v.isObject())
            return varToValueTree (v, getStateId());
    }

    return juce::ValueTree (getStateId());
}

void CustomStateManager::loadFromValueTree (const juce::ValueTree& tree)
{
    juce::var v (new juce::DynamicObject());
    valueTreeToVar (v, tree);

    if (! v.isObject() && ! v.isArray())
        return;

    // All listeners get the same var, and an object or array in it is shared by reference, so a
    // change one listener makes is visible to the next.
    for (auto* l : handler.getListeners())
        l->restoreCustomPresetData (v);
}

} // namespace quor
