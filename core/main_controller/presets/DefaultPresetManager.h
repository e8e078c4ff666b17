#pragma once

#include "core/main_controller/ControlledObject.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

class UserPresetHandler;

/** Holds the product's default preset: loaded when it is set, loaded again by
    resetToDefault, and asked for the default value of an interface control.

    A product without a default-preset name keeps no default preset (this product's name
    is empty); setDefaultPresetName stands in for the file handler's name until the front
    end supplies it.

    Thread contract: set and reset on the message thread or the loading thread (the load
    itself is queued like any other); getDefaultValue from any thread once set.
*/
class DefaultPresetManager : public ControlledObject
{
public:
    explicit DefaultPresetManager (UserPresetHandler& owner);

    /** Keeps a valid tree (when the product has a default-preset name) and loads it. */
    void takeDefaultPreset (const juce::ValueTree& preset);

    /** Loads the default preset again; false when there is none. */
    bool resetToDefault();

    /** The "value" of the control with the id in the default preset's interface child;
        void when there is no default preset or no such control. */
    juce::var getDefaultValue (const juce::String& controlId) const;

    juce::ValueTree getDefaultPreset() const { return defaultPreset; }

    void setDefaultPresetName (const juce::String& name) { defaultPresetName = name; }
    juce::String getDefaultPresetName() const { return defaultPresetName; }

private:
    UserPresetHandler& handler;
    juce::File defaultFile; // stays empty: the default preset is no file
    juce::String defaultPresetName;
    juce::ValueTree defaultPreset;
};

} // namespace quor
