#pragma once

#include "core/processors/GlobalModulatorContainer.h"
#include "node_network/nodes/core/EngineModulationNodes.h"

namespace quor
{

/** The global modulator container that the factories build: the container of the processor
    tree, which also answers the "core.global_mod" nodes (their host interface lives above the
    processor tree, in the node library). It adds no state of its own.
    Thread contract: as GlobalModulatorContainer; the node's value queries run on the audio
    thread inside the block the container rendered (under the audio lock). */
class GlobalModulatorContainerHost : public GlobalModulatorContainer,
                                     public nodeflow::GlobalModulatorHost
{
public:
    using GlobalModulatorContainer::GlobalModulatorContainer;

    Processor* getGlobalModulator (int index) const override;
    double getConstantVoiceValue (const Processor* modulator, int noteNumber) const noexcept override;
    const float* getModulationValues (const Processor* modulator, int startIndex) const noexcept override;
    double getHostSampleRate() const noexcept override { return getSampleRate(); }
    int getHostBlockSize() const noexcept override { return getLargestBlockSize(); }
};

} // namespace quor
