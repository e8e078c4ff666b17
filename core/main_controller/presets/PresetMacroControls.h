#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** What a user preset needs of the macro controls: whether they are shown on the front
    end, their "macro_controls" tree, and the two restore steps of a load (definitions
    before the interface, values after the automation).

    The least interface of the macro chain, standing in until the macro controls are
    joined to the user-preset handler.

    Thread contract: as PresetInterfaceContent (save: saving thread; restore: loading
    thread with the audio silent).
*/
class PresetMacroControls
{
public:
    virtual ~PresetMacroControls() { masterReference.clear(); }

    virtual bool isMacroEnabledOnFrontend() const = 0;

    /** The "macro_controls" child of a saved preset. */
    virtual juce::ValueTree exportMacroTree() const = 0;

    /** Takes the macro definitions (connections) from a preset, with or without their values. */
    virtual void loadMacrosFromPreset (const juce::ValueTree& preset, bool withValues) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetMacroControls)
};

} // namespace quor
