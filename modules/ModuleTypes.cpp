#include "modules/ModuleTypes.h"

#include "core/processors/EffectProcessorChainFactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"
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
}

} // namespace quor
