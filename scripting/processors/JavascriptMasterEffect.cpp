/*
 * Processes a whole buffer with the active node network or, when there is none, with a script
 * callback that sees the channels as an array of buffers. Routing changes are boiled down to one
 * atomic bit mask, from which the audio thread picks its channels. Two connected channels go
 * through the base class to applyEffect, and other counts are handled in processWholeBuffer; both
 * paths meet again in processNetwork and runScript.
 */
#include "scripting/processors/JavascriptMasterEffect.h"

#include "core/main_controller/MainController.h"
#include "scripting_base/builtins/ScriptArrayStorage.h"
#include "tools/events/QuorEventBuffer.h"

namespace quor
{

JavascriptMasterEffect::JavascriptMasterEffect (MainController* mc, const juce::String& id)
    : WithRoutedAttributes (mc, id),
      ScriptModuleBase (mc, onControl, 0, ParameterRule::ForwardedHandler)
{
    // The order has to match the Callback enum, because callbacks are run by index: processBlock
    // is added third and has the value 2.
    addSnippet ("onInit");
    addSnippet ("prepareToPlay", "sampleRate blockSize");
    addSnippet ("processBlock", "channels");
    addSnippet ("onControl", "number value");

    createContent();
    attachModulationChains();
    editorStateIdentifiers.addArray (getScriptEditorStates (true));

    getMatrix().setNumAllowedConnections (maxChannels);
    loggerRef = { this, id };

    // The buffers start with no samples; runScript points them at channel memory.
    for (auto& b : channelBuffers)
        b = new VariantBuffer (0);

    // Entry n lists the first n buffers: channelArrays[3] holds buffers 0, 1 and 2, and entry 0 is
    // the empty array used when nothing is connected. All entries share the same buffer objects,
    // so pointing buffer 0 at a channel shows in each array that contains it.
    for (int n = 0; n <= maxChannels; ++n)
    {
        juce::Array<juce::var> list;

        for (int i = 0; i < n; ++i)
            list.add (juce::var (channelBuffers[(size_t) i].get()));

        channelArrays[(size_t) n] = juce::var (list);
    }

    // connectionChanged does nothing while this flag is false, so it has to be set before the call
    // that builds the first mask.
    constructed = true;
    connectionChanged();
}

JavascriptMasterEffect::~JavascriptMasterEffect()
{
    // Cleared before the networks go, so that a routing change from here on does nothing.
    constructed = false;
    cleanupEngine();
    clearAllNetworks();
    engineObject = nullptr;
}

void JavascriptMasterEffect::registerApiObjects (QuorJavascriptEngine& engine)
{
    engineObject = registerEngineAndSystemObjects (engine);
}

//==============================================================================
// Routing

int JavascriptMasterEffect::getNumConnectedChannels() const noexcept
{
    return juce::countNumberOfBits (connectedMask.load());
}

int JavascriptMasterEffect::getConnectedChannel (int k) const noexcept
{
    const auto mask = connectedMask.load();

    // k is lowered only for connected channels, since the && stops early for the others. With mask
    // 0b1010 and k = 1, channel 1 lowers k to 0 and channel 3 is returned. A negative k never
    // meets 0 and ends in -1.
    for (int i = 0; i < maxChannels; ++i)
        if ((mask & (1u << i)) != 0 && k-- == 0)
            return i;

    return -1;
}

void JavascriptMasterEffect::connectionChanged()
{
    // The matrix calls this while its own constructor and destructor run too.
    if (! constructed)
        return;

    const auto& m = getMatrix();
    uint32_t mask = 0;

    // The upper limit keeps the connected count at maxChannels or below, the size of the fixed
    // arrays that are indexed with it.
    for (int i = 0; i < juce::jmin (maxChannels, m.getNumSourceChannels()); ++i)
    {
        const int d = m.getConnectionForSourceChannel (i);

        // A source without a valid destination leaves its bit at 0. Sources 0, 1 and 3 connected
        // give 0b1011, which counts as three channels.
        if (juce::isPositiveAndBelow (d, m.getNumDestinationChannels()))
            mask |= 1u << i;
    }

    connectedMask.store (mask);

    const int n = juce::countNumberOfBits (mask);

    // Only a different count matters to a network. Moving a connection from source 2 to source 3
    // changes the mask but prepares nothing again.
    for (int i = 0; i < getNumNetworks(); ++i)
        if (auto* network = getNetwork (i); network != nullptr && network->getCurrentSpecs().numChannels != n)
            setNetworkChannels (*network, n);
}

//==============================================================================
// Processing

void JavascriptMasterEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    // The mask has to be current before its channel count is used for the network below.
    connectionChanged();

    if (auto* n = getActiveNetwork())
        prepareNetwork (*n, sampleRate, samplesPerBlock, getNumConnectedChannels());

    runAudioCallback (prepareToPlayCallback, { juce::var (sampleRate), juce::var (samplesPerBlock) }, true);
}

void JavascriptMasterEffect::processNetwork (nodeflow::DspNetwork& network, float** channels, int numChannels, int numSamples) noexcept
{
    nodeflow::ProcessBlockData d;
    d.data = channels;
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    // With no buffer or an empty one, the event fields keep the struct's defaults.
    if (eventBuffer != nullptr && ! eventBuffer->isEmpty())
    {
        QuorEventBuffer::Iterator it (*eventBuffer);
        d.events = it.getNextEventPointer(); // the buffer's events are one contiguous array
        d.numEvents = eventBuffer->getNumUsed();
    }

    network.process (d);
}

void JavascriptMasterEffect::repairChannelArray (int numChannels)
{
    // A script may have changed the array (pushed, replaced elements): rare, so the
    // check is per block and the repair may allocate.
    auto* list = channelArrays[(size_t) numChannels].getArray();

    bool intact = list->size() == numChannels;

    // Elements are compared by object, so samples written into a buffer don't count as a change,
    // while a replaced or reordered element does.
    for (int i = 0; intact && i < numChannels; ++i)
        intact = list->getReference (i).getObject() == channelBuffers[(size_t) i].get();

    if (intact)
        return;

    // Cut back keeping the room: juce::Array's resize gave it back on the audio thread, and a
    // script that pushed into the array each block grew it again in the next.
    if (list->size() > numChannels)
        ScriptArrayStorage::removeRange (*list, numChannels, list->size() - numChannels);
    else
        list->resize (numChannels);

    // Each slot is set again, including the void ones that a resize added.
    for (int i = 0; i < numChannels; ++i)
        list->set (i, juce::var (channelBuffers[(size_t) i].get()));
}

void JavascriptMasterEffect::runScript (juce::AudioBuffer<float>& buffer, const int* channelIndexes, int numChannels,
                                        int startSample, int numSamples)
{
    // Needed before the callback, because the script reaches the audio through the elements of
    // this array.
    repairChannelArray (numChannels);

    auto& logger = getMainController()->getDebugLogger();

    if (logger.isLogging())
    {
        // The pair path always hands the whole block; a later start is worth a record.
        logger.logFailure (loggerRef, DebugLogger::ScriptFXRendering, startSample == 0, (double) startSample);

        for (int i = 0; i < numChannels; ++i)
            logger.checkSampleData (loggerRef, DebugLogger::ScriptFXRendering, channelIndexes[i] == 0,
                                    buffer.getReadPointer (channelIndexes[i], startSample), numSamples);
    }

    buffer.setNotClear();

    {
        // The buffers refer to the block for this call only.
        std::array<std::optional<ScopedBufferReference>, maxChannels> references;

        // The optionals let scoped objects be made in a loop; those past numChannels stay empty.
        // They all end at the closing brace, after the callback has returned.
        for (int i = 0; i < numChannels; ++i)
            references[(size_t) i].emplace (*channelBuffers[(size_t) i], buffer.getWritePointer (channelIndexes[i], startSample), numSamples);

        runAudioCallback (processBlockCallback, { channelArrays[(size_t) numChannels] }, true);
    }

    // This doesn't depend on how the callback ended, so samples the script left alone are checked
    // as well.
    for (int i = 0; i < numChannels; ++i)
        clearNonFiniteSamples (buffer.getWritePointer (channelIndexes[i], startSample), numSamples);
}

void JavascriptMasterEffect::processWholeBuffer (juce::AudioBuffer<float>& buffer)
{
    // Read once, so that the count and the channel list below agree even if the routing changes
    // meanwhile.
    const auto mask = connectedMask.load();
    const int n = juce::countNumberOfBits (mask);

    if (n == 2)
    {
        MasterEffectProcessor::processWholeBuffer (buffer);
        return;
    }

    // A bypassed effect leaves the buffer as it is. On this path the ramp is only moved on, not
    // applied to the samples.
    if (isSoftBypassed())
        return;

    advanceSoftBypassRamp();

    std::array<int, maxChannels> indexes {};
    std::array<float*, maxChannels> channels {};
    int numUsable = 0;

    for (int i = 0; i < maxChannels; ++i)
    {
        // Connected channels that the buffer lacks are skipped and the rest close up. Mask 0b1101
        // with a buffer of three channels gives the indexes 0 and 2, so numUsable is 2 although
        // three are connected.
        if ((mask & (1u << i)) != 0 && i < buffer.getNumChannels())
        {
            indexes[(size_t) numUsable] = i;
            channels[(size_t) numUsable] = buffer.getWritePointer (i);
            ++numUsable;
        }
    }

    // If the network can't be read at this moment the lambda doesn't run, and the block passes
    // unchanged.
    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
        {
            buffer.setNotClear();
            processNetwork (*network, channels.data(), numUsable, buffer.getNumSamples());
            return;
        }

        // With no connected channel the script still runs, with an empty array.
        runScript (buffer, indexes.data(), numUsable, 0, buffer.getNumSamples());
    });
}

void JavascriptMasterEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        // The channels are counted from 0 in the buffer passed in; the mask plays no part here.
        const int numChannels = juce::jmin (2, buffer.getNumChannels());

        if (network != nullptr)
        {
            std::array<float*, 2> channels {};

            for (int c = 0; c < numChannels; ++c)
                channels[(size_t) c] = buffer.getWritePointer (c, startSample);

            processNetwork (*network, channels.data(), numChannels, numSamples);
            return;
        }

        const int indexes[2] = { 0, 1 };
        runScript (buffer, indexes, numChannels, startSample, numSamples);
    });
}

void JavascriptMasterEffect::setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify)
{
    MasterEffectProcessor::setBypassed (shouldBeBypassed, notify);

    // Clears what the network held from before the bypass, so that it doesn't sound when the
    // effect comes back.
    if (! shouldBeBypassed)
        reset();
}

void JavascriptMasterEffect::reset()
{
    if (auto* n = getActiveNetwork())
        n->reset();
}

bool JavascriptMasterEffect::hasTail() const
{
    return readActiveNetwork ([] (nodeflow::DspNetwork* n) { return n != nullptr && n->hasTail(); }, false);
}

// False without a network, as a script may make sound out of silent input.
bool JavascriptMasterEffect::isSuspendedOnSilence() const
{
    return readActiveNetwork ([] (nodeflow::DspNetwork* n) { return n != nullptr && n->canBeSuspended(); }, false);
}

//==============================================================================
// State

juce::ValueTree JavascriptMasterEffect::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();
    saveModuleState (v);
    return v;
}

void JavascriptMasterEffect::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);
    restoreModuleState (v);
}

} // namespace quor
