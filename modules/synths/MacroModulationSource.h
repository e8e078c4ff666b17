#pragma once

#include "core/processors/ModulatorSynth.h"

#include <array>
#include <atomic>

namespace quor
{

/** "MacroModulationSource": a sound generator without sound whose eight chains "Macro 1" ...
    "Macro 8" (gain mode, child processors 4 to 11) compute modulation for the macro
    controls. Each block it renders the chains and publishes one value per macro: the last
    sample of the chain's block (time-variant modulators and monophonic envelopes), or the
    voice value of the last started voice when the chain only modulates per voice. A chain
    without active modulators leaves its macro value as it was (0 at construction). Its
    gain, pitch and effect chains are switched off; killing all voices clears them at once.

    The values are published for readers on any thread (getMacroValue), and a value that
    changed is handed to the controller's macro control of the same index (x 127, the
    control's range), which sets the attributes connected to that macro.

    Thread contract: the values are atomics written by the audio thread; the hand-over runs
    on the audio thread inside the block (the macro control's setValue allows it).
*/
class MacroModulationSource : public ModulatorSynth,
                              public Chain::Handler::Listener
{
public:
    static inline const juce::Identifier typeId { "MacroModulationSource" };
    static constexpr int numMacros = 8;

    MacroModulationSource (MainController* mc, const juce::String& id, int numVoices);
    ~MacroModulationSource() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Macro Modulation Source"; }
    juce::String getDescription() const override
    {
        return "A container that processes Modulator instances that can be used as modulation sources for the macro control system";
    }

    ModulatorChain* getMacroChain (int macroIndex) const noexcept;
    float getMacroValue (int macroIndex) const noexcept;

    void preRenderModulation (int startSample, int numSamples) override;
    void killAllVoices() override;
    void processorChanged (Chain::Handler::EventType, Processor*) override {}

    /** The colour of the macro chains: 0xff90ffb1 at saturation 0.4, brightness x 0.9. */
    static juce::Colour getMacroChainColour();

private:
    void handToMacroControl (int macroIndex, float value) noexcept;

    std::array<std::atomic<float>, numMacros> macroValues {};
    std::array<float, numMacros> handedValues {}; // audio thread: the last value handed on

    JUCE_DECLARE_NON_COPYABLE (MacroModulationSource)
};

} // namespace quor
