#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/effects/EffectMath.h"
#include "modules/synths/SendContainer.h"

namespace quor
{

/** "SendFX": copies the signal it passes (unchanged) into a send container ("SendContainer"),
    which plays the sum of its sends through its own effects.

    Attributes: 0 "Gain" (dB, -100 ... 0, default 0; -100 sends nothing), 1 "ChannelOffset"
    (the container channel the first channel goes to, whole numbers 0 ... 15, default 0).
    Non-finite values are ignored. A gain change ramps over the next block.

    The container is named by its id ("Connection" in the state). A connection whose
    container is not built yet (a restore where the container comes later in the tree) is
    kept and made at the next preparation; a deleted container leaves the effect unconnected
    (it still passes its signal).

    Thread contract: connecting runs on the message or loading thread (it walks the tree under
    the controller's iterator lock) and swaps the reference under the audio lock; a container
    clears the reference under that lock when it is deleted, so the render (audio thread,
    under the lock) always reads a live container or none. Attributes are atomics.
*/
class SendEffect : public MasterEffectProcessor
{
public:
    static constexpr const char* typeId = "SendFX";
    static constexpr int maxChannelOffset = 15;

    enum Parameters
    {
        Gain = 0,
        ChannelOffset,
        numParameters
    };

    SendEffect (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Send Effect"; }
    juce::String getDescription() const override { return "Sends the signal to a send container."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 0.0f; }
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** Connects to the send container of the main controller's tree with the id (an empty id
        disconnects); true when one was found. An id not found stays pending. */
    bool connectTo (const juce::String& containerId);

    /** Retries a pending id; true when connected now. */
    bool connectIfPending();

    SendContainer* getConnectedContainer() const noexcept;

    /** The id while connected or pending, else empty. */
    juce::String getConnectionId() const;

private:
    void setContainer (SendContainer* container);

    effect_math::SharedFloat gainDb { 0.0f };
    std::atomic<int> channelOffset { 0 };
    juce::WeakReference<SendContainer> container; // cleared by the container under the audio lock
    juce::String pendingId;   // message or loading thread
    float lastGain = 1.0f;    // audio thread
};

} // namespace quor
