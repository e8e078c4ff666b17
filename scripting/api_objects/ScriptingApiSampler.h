#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
}

namespace quor::ScriptingApi
{

/** "Sampler": a script's handle on one sampler module. No sampler module exists yet, so
    every object is one without sampler: its 54 methods return the no-sampler results and
    its 24 sample-property constants (FileName = 1 ... NumQuarters = 24) are registered.

    Threads: the thread of the calling script; no state changes after construction.
*/
class Sampler : public ConstScriptingObject
{
public:
    Sampler (ProcessorWithScriptingContent* owner, Processor* samplerModule);
    ~Sampler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Sampler"); return id; }

    bool targetWasDeleted() const override { return sampler.get() == nullptr; }
    bool targetExists() const override { return sampler.get() != nullptr; }

private:
    juce::WeakReference<Processor> sampler;
};

} // namespace quor::ScriptingApi
