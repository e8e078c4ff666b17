/*
 * Every load of the default preset, the first included, goes through resetToDefault and the
 * handler's applyUserPresetTree. The name has to be set before takeDefaultPreset is called, since
 * without one the tree is not kept.
 */
#include "core/main_controller/presets/DefaultPresetManager.h"

#include "core/main_controller/presets/UserPresetHandler.h"

namespace quor
{

DefaultPresetManager::DefaultPresetManager (UserPresetHandler& owner)
    : ControlledObject (&owner.getMainController()),
      handler (owner)
{
}

void DefaultPresetManager::takeDefaultPreset (const juce::ValueTree& preset)
{
    if (defaultPresetName.isEmpty())
        return;

    // An invalid tree leaves the earlier one in place, which is then loaded again.
    if (preset.isValid())
        defaultPreset = preset;

    resetToDefault();
}

bool DefaultPresetManager::resetToDefault()
{
    if (! defaultPreset.isValid())
        return false;

    const auto r = handler.applyUserPresetTree (defaultPreset, handler.getCurrentlyLoadedFile(), defaultFile, false);

    if (r.failed())
        juce::Logger::writeToLog ("The default preset was not loaded: " + r.getErrorMessage());

    return r.wasOk();
}

juce::var DefaultPresetManager::getDefaultValue (const juce::String& controlId) const
{
    if (defaultPreset.getNumChildren() == 0)
        return {};

    // Only the direct children of the first child are searched, so a control nested deeper gives
    // void.
    const auto control = defaultPreset.getChild (0).getChildWithProperty ("id", controlId);
    return control.isValid() ? control.getProperty ("value") : juce::var();
}

} // namespace quor
