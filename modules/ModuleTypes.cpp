#include "modules/ModuleTypes.h"

#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/AudioLooper.h"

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
}

} // namespace quor
