#pragma once

#include "core/main_controller/DebugLogger.h"
#include "core/processors/MasterEffectProcessor.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/processors/ScriptModuleAttributes.h"
#include "tools/complex_data/VariantBuffer.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

/** "ScriptFX": an effect on the whole buffer of its synth whose signal processing is its
    active node network or, without one, its "processBlock" script callback.

    Snippets: 0 "onInit", 1 "prepareToPlay" (sampleRate blockSize), 2 "processBlock"
    (channels), 3 "onControl" (number value). Its routing matrix accepts up to 16
    connections: the connected source channels, in source order, are the effect's channels.
    - Exactly two connected channels go through the master-effect base (channel pair,
      soft-bypass cross-fade, meters); one or three and more are processed directly.
    - The network gets the channels and the block's events; without a network a
      non-empty "processBlock" with an OK last result gets `channels`, an array of Buffer
      objects that refer to the block's channel memory for that call only. What the
      script writes is the output, with NaN and infinities made 0. A script that fails or
      runs past the 50 ms time-out leaves the audio unchanged until the next compile.
    - Without either the audio passes unchanged.

    Attributes are the network's parameters while it forwards its controls, else the
    script's controls (index of id and count follow the network whenever one exists).

    Thread contract: processing on the audio thread (no lock but the network's single try,
    no allocation). routingChanged runs on the thread that changes the routing (outside
    the matrix lock): it publishes the connected channels as one atomic mask, built aside,
    and prepares every network of the holder for the new count there. The 16 buffers and
    the 17 channel arrays (one for each count) are made in the constructor and never
    replaced, so the audio thread never sees an object being swapped.
*/
class JavascriptMasterEffect : public WithRoutedAttributes<MasterEffectProcessor, 0>,
                               public ScriptModuleBase
{
public:
    enum Callback
    {
        onInit = 0,
        prepareToPlayCallback,
        processBlockCallback,
        onControl,
        numCallbacks
    };

    static constexpr int maxChannels = 16;
    static constexpr const char* typeId = "ScriptFX";

    JavascriptMasterEffect (MainController* mc, const juce::String& id);
    ~JavascriptMasterEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Script FX"; }
    juce::String getDescription() const override { return "A scriptable audio effect."; }


    // Processing
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override;
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify) override;
    void reset() override;
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;

    /** Rebuilds the channel list from the matrix (see the class comment). */
    void connectionChanged() override;
    void numSourceChannelsChanged() override { connectionChanged(); }
    void numDestinationChannelsChanged() override { connectionChanged(); }

    int getNumConnectedChannels() const noexcept;

    /** The source channel of the k-th connected channel (-1 past the count). */
    int getConnectedChannel (int k) const noexcept;

    // Script processor
    void registerApiObjects (QuorJavascriptEngine& engine) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    const ScriptModuleBase& routing() const override { return *this; }

    void processNetwork (nodeflow::DspNetwork& network, float** channels, int numChannels, int numSamples) noexcept;
    void runScript (juce::AudioBuffer<float>& buffer, const int* channelIndexes, int numChannels, int startSample, int numSamples);
    void repairChannelArray (int numChannels);

    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engineObject;

    std::array<VariantBuffer::Ptr, maxChannels> channelBuffers;
    std::array<juce::var, maxChannels + 1> channelArrays; // channelArrays[n] holds buffers 0..n-1

    // Bit i: source channel i is connected. Written by routingChanged, read by the audio thread.
    std::atomic<uint32_t> connectedMask { 0 };
    bool constructed = false;

    // Names this effect in the debug log; made once so the audio thread only copies it.
    DebugLogger::ProcessorRef loggerRef;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptMasterEffect)
};

} // namespace quor
