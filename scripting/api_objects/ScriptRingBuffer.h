#pragma once

#include "scripting_base/api/ScriptingObject.h"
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

    Scripts configure the ring buffer (setRingBufferProperties, setActive) and read it as
    Buffers (copyReadBuffer into their own Buffers, getReadBuffer / getResizedBuffer) or as
    a Path (createPath). The views that getReadBuffer gives keep the storage they show
    alive: a resize gives the ring buffer new storage and leaves the old view reading the
    old samples, never released memory.

    Threads: the thread of the calling script. copyReadBuffer and createPath hold the ring
    buffer's data lock (read side) and its read-buffer lock while they read, so a resize
    (write side) waits for them; copyReadBuffer allocates nothing. setActive stores an
    atomic flag that the audio thread reads.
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
    void setRingBufferProperties (juce::var properties);

    /** Copies channel 0 into a Buffer of the ring buffer's length, or each channel into an
        array of Buffers (one per channel); mismatches are reported and copy nothing. */
    void copyReadBuffer (juce::var target);

    /** A live view of channel 0 (no copy). */
    juce::var getReadBuffer();

    /** numSamples values of channel 0: the view itself at the ring buffer's length, else
        decimated (midpoint of min and max per block) or picked. At most maxResizedLength. */
    juce::var getResizedBuffer (int numSamples, int mode);

    /** The waveform of channel 0 as a script Path in dstArea; sourceRange is [min value,
        max value, first sample, unused]. */
    juce::var createPath (juce::var dstArea, juce::var sourceRange, juce::var startValue);

    static constexpr int maxResizedLength = 1 << 20;

private:
    const int index;
    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
