#pragma once

#include "core/processors/ChainProcessor.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/processors/MonophonicEffectProcessor.h"
#include "core/processors/VoiceEffectProcessor.h"

namespace quor
{

/** The internal chain of a synth that holds its effects ("FX"). It sorts them into the
    three render families and is the single entry through which the synth drives them:
    events, voice start, stop and reset, the block's pre-render, the per-voice render of
    polyphonic effects and the whole-buffer render of master effects. It owns the tail
    handling of master effects after a kill and the two-channel scratch buffer that master
    effects share for their soft-bypass crossfade.

    Thread contract: rendering, event and voice calls run on the audio thread under the
    main controller's audio lock held by the caller. The handler's add, remove and clear
    run on the message or script thread and take the iterator lock and then the audio lock
    while the chain is live; moveProcessor and killMasterEffects take the audio lock.
    prepareToPlay is the only place that allocates.
*/
class EffectProcessorChain : public ChainProcessor<Processor>
{
public:
    class EffectChainHandler : public Chain::Handler
    {
    public:
        explicit EffectChainHandler (EffectProcessorChain* chain);
        ~EffectChainHandler() override;

        /** Only voice, monophonic and master effects are accepted (others are ignored). */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        /** Voice effects first, then monophonic, then master effects; null outside the range. */
        Processor* getProcessor (int processorIndex) override;
        const Processor* getProcessor (int processorIndex) const override;

        /** Moves a master effect by delta places; other processors do not move. */
        void moveProcessor (Processor* processorInChain, int delta) override;

        int getNumProcessors() const override;
        void clear() override;

    private:
        EffectProcessorChain& chain;
    };

    EffectProcessorChain (Processor* parentProcessor, const juce::String& id, int numVoices);
    ~EffectProcessorChain() override;

    juce::Identifier getType() const override { return "EffectChain"; }
    juce::String getName() const override { return "FX Chain"; }
    juce::String getDescription() const override { return "chain"; }
    juce::Colour getColour() const override { return juce::Colour (0xff3a6666); }

    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void handleQuorEvent (const QuorEvent& e);
    void startVoice (int voiceIndex, const QuorEvent& e);
    void stopVoice (int voiceIndex);
    void resetVoice (int voiceIndex);

    void preRenderCallback (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void preRenderVoiceEffects (int startSample, int numSamples);
    void processVoiceEffects (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Every master effect that is not soft-bypassed, in order; then the tail countdown.
        events are the block's events of the owning synth: each master effect is handed
        them for this block (a hosted node's process call reads them). Audio thread. */
    void processMasterEffects (juce::AudioBuffer<float>& buffer, QuorEventBuffer& events);

    /** After all voices were killed: fades out the enabled master effects when one of them
        has a tail and starts the tail countdown (a running countdown is left alone). */
    void killMasterEffects();
    void resetMasterEffects();

    /** Resets every master effect and ends a running tail countdown (after a tree load). */
    void resetEffects();
    void updateSoftBypassState();

    bool hasTailingPolyEffects() const;
    bool hasVoiceEffects() const noexcept { return ! voiceEffects.isEmpty(); }
    bool isTailing() const noexcept { return tailCountdown > 0; }
    int getTailLength() const noexcept { return tailLength; }

    void setMonophonicVoiceEffects() noexcept { monophonicVoiceEffects = true; }

    const juce::AudioBuffer<float>& getCrossfadeBuffer() const noexcept { return crossfadeBuffer; }

private:
    juce::OwnedArray<VoiceEffectProcessor> voiceEffects;
    juce::OwnedArray<MasterEffectProcessor> masterEffects;
    juce::OwnedArray<MonophonicEffectProcessor> monoEffects;
    juce::Array<EffectProcessor*> allEffects;

    bool monophonicVoiceEffects = false;
    int64_t tailCountdown = -1;
    int tailLength = 22050;
    juce::AudioBuffer<float> crossfadeBuffer { 2, 0 };
    EffectChainHandler handler;
};

} // namespace quor
