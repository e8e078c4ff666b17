#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
}

namespace quor::ScriptingObjects
{

/** "DisplayBufferSource": hands out "DisplayBuffer" objects for the display buffers of one
    module (a processor that holds complex data). Holds the module weakly; a null module
    makes a source of no module whose calls give void.

    Threads: the thread of the calling script; the module is read without locking.
*/
class ScriptDisplayBufferSource : public ConstScriptingObject
{
public:
    ScriptDisplayBufferSource (ProcessorWithScriptingContent* owner, Processor* holderModule);
    ~ScriptDisplayBufferSource() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("DisplayBufferSource"); return id; }

    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    /** A new "DisplayBuffer" for the index, void when the module is gone or the index is
        out of range (reported as "Can't find buffer at index N"). */
    juce::var getDisplayBuffer (int index);

private:
    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
