#include "modules/synths/GlobalModulatorContainerHost.h"

namespace quor
{

Processor* GlobalModulatorContainerHost::getGlobalModulator (int index) const
{
    return dynamic_cast<Modulator*> (getModulatorChain()->getHandler()->getProcessor (index));
}

double GlobalModulatorContainerHost::getConstantVoiceValue (const Processor* modulator, int noteNumber) const noexcept
{
    return (double) getVoiceStartValue (dynamic_cast<const Modulator*> (modulator), noteNumber);
}

const float* GlobalModulatorContainerHost::getModulationValues (const Processor* modulator, int startIndex) const noexcept
{
    // The records are deleted only under the audio lock, which the node's caller holds: the
    // pointer stays valid for the block even though the read side is left here.
    const ReadWriteSpinLock::ScopedTryReadLock sl (getDataLock());

    if (! sl.ok())
        return nullptr;

    return getTimeVariantValues (dynamic_cast<const Modulator*> (modulator), startIndex, 1);
}

} // namespace quor
