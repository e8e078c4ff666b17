#pragma once

#include "core/processors/RoutableProcessor.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
}

namespace quor::ScriptingObjects
{

/** "RoutingMatrix": a script's reference to the channel routing of one routable module
    (sound generators, master effects). Connects and disconnects source channels to
    destination channels (and sends), resets the routing, reads source peaks, resizes a
    resizable matrix and looks up connections. The constants "NumInputs" and "NumOutputs"
    are the counts at construction (-1 without a routable module).

    A missing or non-routable module gives the fallbacks (false, 0, -1, no effect).

    Threads: the thread of the calling script. Every change goes through the matrix's
    write lock, which the audio thread's reads respect; peaks are read without waiting.
*/
class ScriptRoutingMatrix : public ConstScriptingObject
{
public:
    ScriptRoutingMatrix (ProcessorWithScriptingContent* owner, Processor* routableModule);
    ~ScriptRoutingMatrix() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("RoutingMatrix"); return id; }
    juce::String getDebugName() const override;
    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    Processor* getModule() const { return module.get(); }

    bool addConnection (int sourceIndex, int destinationIndex);
    bool removeConnection (int sourceIndex, int destinationIndex);
    bool addSendConnection (int sourceIndex, int destinationIndex);
    bool removeSendConnection (int sourceIndex, int destinationIndex);
    void clear();
    double getSourceGainValue (int channelIndex);
    void setNumChannels (int numSourceChannels);
    juce::var getSourceChannelsForDestination (juce::var destinationIndex);
    juce::var getDestinationChannelForSource (juce::var sourceIndex);

    /** Deepest array nesting the two look-ups follow. */
    static constexpr int maxLookupDepth = 16;

private:
    RoutableProcessor* getRoutable (bool checkValidity) const;
    using ChannelLookup = juce::var (*) (const RoutableProcessor::MatrixData&, int);

    /** The source channels that go to a destination: -1, one index or an array. */
    static juce::var sourcesOf (const RoutableProcessor::MatrixData& m, int destination);
    static juce::var destinationOf (const RoutableProcessor::MatrixData& m, int source);

    /** The lookup of one channel, or of each element of an array (nested to maxLookupDepth). */
    juce::var lookUp (const juce::var& value, int depth, ChannelLookup lookUpOne);

    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
