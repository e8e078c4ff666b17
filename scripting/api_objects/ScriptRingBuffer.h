#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
class SimpleRingBuffer;
}

namespace quor::ScriptingObjects
{

/** "DisplayBuffer": a script's reference to one display buffer (complex-data type 4) of
    a module, by module and index. The module is held weakly and the buffer looked up on
    every call, so a deleted module or a shrunk buffer list gives the invalid results.

    Threads: the thread of the calling script; setActive stores an atomic flag that the
    audio thread reads.
*/
class ScriptRingBuffer : public ConstScriptingObject
{
public:
    ScriptRingBuffer (ProcessorWithScriptingContent* owner, int index, Processor* holderModule);
    ~ScriptRingBuffer() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("DisplayBuffer"); return id; }

    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return getRingBuffer() != nullptr; }

    /** The buffer, null when the module is gone or has no buffer at the index. */
    SimpleRingBuffer* getRingBuffer() const;
    int getIndex() const noexcept { return index; }

    void setActive (bool shouldBeActive);

private:
    const int index;
    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
