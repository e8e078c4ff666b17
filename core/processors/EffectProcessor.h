#pragma once

#include "core/processors/BufferedModulatorChain.h"
#include "core/processors/Processor.h"
#include "tools/events/QuorEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** The base of every audio effect. Concrete effects derive from one of the three render
    families (MasterEffectProcessor, VoiceEffectProcessor, MonophonicEffectProcessor); the
    effect chain sorts them by family and drives them at block, voice and event boundaries.

    The base holds what all families share: the tail flag (the last block sounded), the
    number of silent blocks after which an effect that allows it may stop processing (about
    500 ms, set by prepareToPlay) and the in-send-container flag.

    Thread contract: rendering, voice and event calls run on the audio thread under the
    main controller's audio lock held by the caller; prepareToPlay runs with the audio
    thread stopped or under that lock.
*/
class EffectProcessor : public Processor
{
public:
    /** Magnitude at or below which a sample counts as silent (10^-4.5, about -90 dB). */
    static constexpr float silenceThreshold = 3.1622776e-5f;

    EffectProcessor (MainController* mc, const juce::String& id, int numVoices);
    ~EffectProcessor() override;

    /** Clears the effect's internal state (delay lines, tails). */
    virtual void reset() {}

    /** The effect keeps sounding after its input falls silent. */
    virtual bool hasTail() const = 0;

    /** Processing may be skipped after a run of silent blocks. */
    virtual bool isSuspendedOnSilence() const { return false; }

    virtual bool isCurrentlySuspended() const { return false; }

    virtual void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) = 0;

    /** Passes the event to every modulation chain that has active modulators. */
    virtual void handleQuorEvent (const QuorEvent& event);

    /** Stores rate and block size, derives the silent-block limit (500 ms of blocks) and
        marks the effect as in a send container when its nearest parent synth is one. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** The block's values of every modulation chain, as voice 0 (read them through
        getModulationChain(i)). Audio thread; no allocation. */
    void calculateBlockModulation (int startSample, int numSamples) noexcept;

    /** Declares a modulation chain; only before attachModulationChains. Message thread,
        during construction of the concrete effect. Returns null once the list is closed. */
    BufferedModulatorChain* addModulationChain (const juce::String& chainId, int type, Modulation::Mode mode);

    /** Closes the list of modulation chains: gives the attribute notifications their
        slots and makes this effect the parent of the chains. Call once, after the chains. */
    void attachModulationChains();

    bool areModulationChainsAttached() const noexcept { return modulationChainsAttached; }
    int getNumModulationChains() const noexcept { return modChains.size(); }
    BufferedModulatorChain* getModulationChain (int index) const noexcept { return modChains[index]; }

    bool isTailActive() const noexcept { return tailActive; }
    int getNumSilentBlocksToSuspend() const noexcept { return numSilentBlocksToSuspend.load (std::memory_order_relaxed); }
    /** True when the nearest parent synth was a send container ("SendContainer") at the
        last prepareToPlay: its master effects fade to silence instead of to the dry signal. */
    bool isInSendContainer() const noexcept { return inSendContainer.load (std::memory_order_relaxed); }

    /** True when every sample of the range has a magnitude of at most silenceThreshold. */
    static bool isChannelSilent (const float* data, int numSamples) noexcept;

    juce::Colour getColour() const override { return juce::Colour (0xff3a6666); }

    // The modulation chains are the effect's children, in declaration order.
    Processor* getChildProcessor (int i) override { return modChains[i] != nullptr ? modChains[i]->getChain() : nullptr; }
    const Processor* getChildProcessor (int i) const override { return modChains[i] != nullptr ? modChains[i]->getChain() : nullptr; }
    int getNumChildProcessors() const override { return modChains.size(); }

protected:
    bool tailActive = false;

private:
    std::atomic<int> numSilentBlocksToSuspend { 86 }; // set by prepareToPlay, read by the audio thread
    std::atomic<bool> inSendContainer { false }; // set by prepareToPlay, read by the audio thread
    bool modulationChainsAttached = false;

    // Built before the effect goes live and never changed after: the records never move.
    juce::OwnedArray<BufferedModulatorChain> modChains;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectProcessor)
};

} // namespace quor
