#include "modules/ModuleTypes.h"

#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/AudioLooper.h"
#include "modules/synths/NoiseSynth.h"
#include "modules/synths/SilentSynth.h"
#include "modules/effects/HardcodedPolyphonicFX.h"
#include "modules/effects/SlotFX.h"

namespace quor
{

void registerModuleTypes()
{
    // In the order the engine's effect list gives them.
    EffectProcessorChainFactoryType::registerType (SlotFX::typeId, "Effect Slot",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new SlotFX (mc, id); });
    EffectProcessorChainFactoryType::registerType (HardcodedMasterFX::typeId, "HardcodedMasterFX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new HardcodedMasterFX (mc, id); });
    EffectProcessorChainFactoryType::registerType (HardcodedPolyphonicFX::typeId, "Hardcoded Polyphonic FX",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new HardcodedPolyphonicFX (mc, id, numVoices); });

    ModulatorSynthChainFactoryType::registerType (AudioLooper::typeId, "Audio Loop Player",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new AudioLooper (mc, id, numVoices); });

    ModulatorSynthChainFactoryType::registerType (NoiseSynth::typeId, "Noise Generator",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new NoiseSynth (mc, id, numVoices); });

    ModulatorSynthChainFactoryType::registerType (SilentSynth::typeId, "Silent Synth",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new SilentSynth (mc, id, numVoices); });
}

} // namespace quor
