#include "modules/ModuleTypes.h"

#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/AudioLooper.h"
#include "modules/synths/NoiseSynth.h"
#include "modules/synths/SilentSynth.h"

namespace quor
{

void registerModuleTypes()
{
    EffectProcessorChainFactoryType::registerType (HardcodedMasterFX::typeId, "HardcodedMasterFX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new HardcodedMasterFX (mc, id); });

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
