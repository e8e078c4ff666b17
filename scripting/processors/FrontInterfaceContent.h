#pragma once

#include "core/main_controller/presets/PresetInterfaceContent.h"

namespace quor
{

class JavascriptMidiProcessor;

/** The user-preset side of the front interface script: a preset's interface child is the
    processor's "Content" tree (one "Control" per component whose saveInPreset is set), and
    loading it restores the values and runs their callbacks.

    The processor owns one and hands it to the user-preset handler while it is the front
    interface. Thread contract as its base: saves on the saving thread, restores on the
    loading thread while the audio is silent; a refused tree throws its error text, which
    the handler reports.
*/
class FrontInterfaceContent : public PresetInterfaceContent
{
public:
    explicit FrontInterfaceContent (JavascriptMidiProcessor& owner) : processor (owner) {}

    juce::String getInterfaceProcessorId() const override;
    juce::ValueTree createPresetTree() const override;
    void restoreFromPresetTree (const juce::ValueTree& presetChild) override;

private:
    JavascriptMidiProcessor& processor;
};

} // namespace quor
