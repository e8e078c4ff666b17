#include "modules/ModuleTypes.h"

#include "core/processors/EffectProcessorChainFactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"

namespace quor
{

void registerModuleTypes()
{
    EffectProcessorChainFactoryType::registerType (HardcodedMasterFX::typeId, "HardcodedMasterFX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new HardcodedMasterFX (mc, id); });
}

} // namespace quor
