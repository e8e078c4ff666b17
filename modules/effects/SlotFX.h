#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/MasterEffectProcessor.h"
#include "modules/effects/HotswappableProcessor.h"

#include <memory>

namespace quor
{

/** A master effect that holds one other master effect, chosen by type id and exchanged
    while the engine runs ("SlotFX").

    A new slot is empty: it hosts nothing, its index is -1, and it leaves the signal
    untouched. moduleList holds the type ids the effect-chain factory offers, in the
    factory's order, minus those the slot's constrainer refuses (polyphonic and routing
    effects and the slot itself). The slot has no attributes of its own: every attribute
    reads -1 and writes are ignored (scripts reach the hosted effect instead).

    Deliberate deviation: an empty slot holds no placeholder effect; the empty flag alone
    makes processWholeBuffer pass the signal.

    Thread contract: construction, setEffect, clearEffect and swap run on the message
    thread (or the tree-building thread). The new effect is created and prepared outside
    any lock; only the exchange of the hosted pointer takes the main controller's audio
    lock, which the audio thread holds around processWholeBuffer, so a block sees either
    the old or the new effect whole. The old effect is deleted after the lock is left.
*/
class SlotFX : public MasterEffectProcessor,
               public HotswappableProcessor
{
public:
    static constexpr const char* typeId = "SlotFX";

    /** The current effect id of an empty slot. */
    static constexpr const char* noEffectText = "No Effect";

    /** Refuses the effects a slot may not host; describes itself as "No poly FX". */
    class Constrainer : public ListConstrainer
    {
    public:
        Constrainer();
        juce::String getDescription() const override { return "No poly FX"; }
    };

    SlotFX (MainController* mc, const juce::String& id);
    ~SlotFX() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Effect Slot"; }
    juce::String getDescription() const override { return "A placeholder for another effect that can be swapped dynamically."; }

    float getAttribute (int) const override { return -1.0f; }
    void setAttributeDirect (int, float) override {}

    bool hasTail() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void reset() override;
    void handleQuorEvent (const QuorEvent& e) override;

    /** Empty, or the hosted effect soft-bypassed: the buffer is left untouched (and events
        are not forwarded). Else the hosted effect's whole-buffer call. */
    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override;

    /** Unused: the slot never runs the base's channel-pair path. */
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}

    /** The one child is the hosted effect (none while empty). */
    Processor* getChildProcessor (int i) override { return i == 0 ? wrappedEffect.get() : nullptr; }
    const Processor* getChildProcessor (int i) const override { return i == 0 ? wrappedEffect.get() : nullptr; }
    int getNumChildProcessors() const override { return wrappedEffect != nullptr ? 1 : 0; }

    /** The master-effect state with the hosted effect as the one child processor. The
        restore hosts the child's "Type" first (an unlisted type empties the slot and is
        logged), then the child restores itself, whatever id it was saved under. */
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // HotswappableProcessor

    /** Hosts a new effect of the type id. An id outside moduleList (the empty id, "SlotFX",
        the refused types, unknown ids) or a type that is no master effect empties the
        slot and returns false; the type already hosted changes nothing and returns true. */
    bool setEffect (const juce::String& effectTypeId, bool synchronously) override;

    /** Exchanges the hosted effects, indices and empty flags with another slot; false for
        any other kind of module. */
    bool swap (HotswappableProcessor* other) override;

    /** Empties the slot; the previous effect is deleted. */
    void clearEffect() override;

    juce::StringArray getNetworkList() const override { return moduleList; }
    Processor* getCurrentEffect() override { return wrappedEffect.get(); }
    const Processor* getCurrentEffect() const override { return wrappedEffect.get(); }
    juce::String getCurrentEffectId() const override;
    juce::var getParameterProperties() const override;

    //==============================================================================

    bool isEmpty() const noexcept { return isClear; }

    /** The hosted type's position in moduleList, -1 while empty. */
    int getCurrentIndex() const noexcept { return currentIndex; }

    const juce::StringArray& getModuleList() const noexcept { return moduleList; }

private:
    bool isHostedEffectRunning() const noexcept;

    /** Exchanges the hosted effect under the audio lock; returns the previous one. */
    std::unique_ptr<MasterEffectProcessor> exchange (std::unique_ptr<MasterEffectProcessor> newEffect, int newIndex);

    // Written on the message thread under the audio lock; read by the audio thread under it.
    std::unique_ptr<MasterEffectProcessor> wrappedEffect;
    int currentIndex = -1;
    bool isClear = true;

    juce::StringArray moduleList;

    // The hosted effect's soft-bypass scratch; sized in prepareToPlay (audio stopped).
    juce::AudioBuffer<float> crossfadeScratch { 2, 0 };
};

} // namespace quor
