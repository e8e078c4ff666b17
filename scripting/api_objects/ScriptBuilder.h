#pragma once

#include "scripting_base/api/ScriptingObject.h"

#include <atomic>

namespace quor
{
class Processor;
class ProcessorWithScriptingContent;
} // namespace quor

namespace quor::ScriptingObjects
{

/** "Builder" (Synth.createBuilder): builds and changes the module tree from a script. It
    addresses modules by build index, the position of a weak module reference in its own
    list: 0 is always the root chain; every successful create and every getExisting appends
    one entry. An entry whose module is gone stays in the list and reads as missing.

    create works while the owning script compiles (onInit); the other methods at any time.
    clear empties the tree but for the calling script processor: it announces the cleared
    tree, pauses the calling thread for up to 500 ms (PauseClock, replaceable for tests) so
    that the interface can let go of the modules, then removes them one by one (a delete
    message under the message-thread lock each). It is refused, with a located report, on
    the audio and the sample-loading threads.

    Threads: the thread that runs the script; no lock of its own (the chain handlers and the
    processor tree guard the tree).
*/
class ScriptBuilder : public ConstScriptingObject
{
public:
    /** The pause of clear: waits up to the given time on the calling thread. */
    struct PauseClock
    {
        virtual ~PauseClock() = default;
        virtual void pause (int milliseconds) = 0;
    };

    /** Replaces the pause of every builder (null: the calling thread's own wake-up event,
        no pause on a thread that is not a juce::Thread). The caller keeps the clock alive
        while it is set. */
    static void setPauseClock (PauseClock* clock) noexcept;

    static constexpr int clearPauseMilliseconds = 500;

    explicit ScriptBuilder (ProcessorWithScriptingContent* owner);
    ~ScriptBuilder() override;

    juce::Identifier getObjectName() const override
    {
        static const juce::Identifier id ("Builder");
        return id;
    }

    void clear();
    int create (juce::String type, juce::String id, int rootBuildIndex, int chainIndex);
    juce::var get (int buildIndex, juce::String interfaceType);
    int getExisting (juce::String processorId);
    void setAttributes (int buildIndex, juce::var attributeValues);
    void flush();
    void clearChildren (int buildIndex, int chainIndex);
    void connectToScript (int buildIndex, juce::String relativePath);

    int getNumEntries() const noexcept { return modules.size(); }
    Processor* getEntry (int buildIndex) const;

private:
    void buildConstants();
    void removeModule (Processor* p) const;

    juce::Array<juce::WeakReference<Processor>> modules;

    static std::atomic<PauseClock*> pauseClock;

    JUCE_DECLARE_NON_COPYABLE (ScriptBuilder)
};

/** The Synth's factory: a new builder for the calling processor as an object value. */
juce::var createBuilder (ProcessorWithScriptingContent* owner);

} // namespace quor::ScriptingObjects
