#pragma once

#include "core/processors/Chain.h"
#include "core/processors/Processor.h"

#include <utility>

namespace quor
{

/** A processor that is only a chain (the effect chain, the MIDI processor chain): its
    children are exactly its handler's list, its owner is the processor given at
    construction, and it has no attributes of its own (each reads 1, setting one does
    nothing). The derived chain owns the handler and returns it from getHandler.

    Thread contract: as the handler's; the owner never changes after construction. */
template <class ProcessorBase>
class ChainProcessor : public ProcessorBase,
                       public Chain
{
public:
    float getAttribute (int) const override { return 1.0f; }
    void setAttributeDirect (int, float) override {}

    Processor* getChildProcessor (int processorIndex) override { return getHandler()->getProcessor (processorIndex); }
    const Processor* getChildProcessor (int processorIndex) const override { return getHandler()->getProcessor (processorIndex); }
    int getNumChildProcessors() const override { return getHandler()->getNumProcessors(); }

    Processor* getParentProcessor() override { return parentProcessor; }
    const Processor* getParentProcessor() const override { return parentProcessor; }

protected:
    /** The processor base's own arguments follow the owner. */
    template <typename... BaseArgs>
    explicit ChainProcessor (Processor* owner, BaseArgs&&... baseArgs)
        : ProcessorBase (std::forward<BaseArgs> (baseArgs)...),
          parentProcessor (owner)
    {
    }

    Processor* const parentProcessor;
};

} // namespace quor
