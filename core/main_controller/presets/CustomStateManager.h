#pragma once

#include "core/main_controller/presets/UserPresetStateManager.h"

namespace quor
{

class UserPresetHandler;

/** Stores the interface script's own data model as the "CustomJSON" child of a preset:
    the first preset listener that returns an object from collectCustomPresetData supplies it, and
    every listener gets the restored object (or array) back.

    It registers itself with the handler when the custom data model is switched on and
    lives as long as the handler.

    Thread contract: as the handler's other state managers; it walks a copy of the
    handler's listener list.
*/
class CustomStateManager : public UserPresetStateManager
{
public:
    explicit CustomStateManager (UserPresetHandler& owner);
    ~CustomStateManager() override;

    juce::Identifier getStateId() const override { return "CustomJSON"; }
    void resetState() override {}

    /** An empty "CustomJSON" tree when no listener returns an object. */
    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& tree) override;

private:
    UserPresetHandler& handler;
};

} // namespace quor
