#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/processors/HotswappableProcessor.h"

#include <memory>

namespace quor
{

/** A master effect that holds one other master effect, chosen by type id and exchanged
    while the engine runs ("SlotFX").

    An empty slot holds the placeholder, an EmptyFX named the slot's id followed by
    "_Empty"; its current index is -1 and its current effect id "No Effect". A saved empty
    slot therefore has one "EmptyFX" child. moduleList holds the type ids the effect-chain
    factory offers, in the factory's order, minus those the slot's constrainer refuses
    (polyphonic and routing effects and the slot itself). The slot has no attributes of
    its own: every attribute reads -1 and writes are ignored (scripts reach the held
    effect instead).

    When the slot's routing matrix pairs channels other than 0 and 1 of a buffer with more
    than two channels, the held effect runs on those two channels.

    Thread contract: construction, setEffect, clearEffect and swap run on the message
    thread (or the tree-building thread). The new effect is created and prepared outside
    any lock; only the exchange of the held pointer takes the main controller's audio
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

    /** Empty, or the held effect soft-bypassed: the buffer is left untouched (and events
        are not forwarded). Else the held effect's chains and whole-buffer call, on the
        slot's channel pair when that is not (0, 1). */
    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override;

    /** Unused: the slot never runs the base's channel-pair path. */
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}

    /** The one child is the held effect (the placeholder while empty). */
    Processor* getChildProcessor (int) override { return wrappedEffect.get(); }
    const Processor* getChildProcessor (int) const override { return wrappedEffect.get(); }
    int getNumChildProcessors() const override { return wrappedEffect != nullptr ? 1 : 0; }

    /** The master-effect state with the held effect as the one child processor. The
        restore holds the child's "Type" first ("EmptyFX" or an unlisted type empties the
        slot, the latter logged), then the child restores itself, whatever id it was saved
        under. */
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // HotswappableProcessor

    /** Holds a new effect of the type id, named the slot's id + "_" + the type id. An id
        outside moduleList (the empty id, "SlotFX", the refused types, unknown ids) or a
        type the factory cannot make as a master effect empties the slot and returns false,
        on a fresh slot too; the type already held changes nothing and returns true. */
    bool setEffect (const juce::String& effectTypeId, bool synchronously) override;

    /** Exchanges the hosted effects, indices and empty flags with another slot; false for
        any other kind of module. */
    bool swap (HotswappableProcessor* other) override;

    /** Empties the slot: the placeholder takes the held effect's place (which is deleted),
        the index becomes -1 and the current id "No Effect". */
    void clearEffect() override;

    juce::StringArray getNetworkList() const override { return moduleList; }
    Processor* getCurrentEffect() override { return wrappedEffect.get(); }
    const Processor* getCurrentEffect() const override { return wrappedEffect.get(); }
    juce::String getCurrentEffectId() const override;
    juce::var getParameterProperties() const override;

    //==============================================================================

    bool isEmpty() const noexcept { return isClear; }

    /** The held type's position in moduleList, -1 while empty. */
    int getCurrentIndex() const noexcept { return currentIndex; }

    const juce::StringArray& getModuleList() const noexcept { return moduleList; }

private:
    bool isHostedEffectRunning() const noexcept;

    /** Makes the slot the effect's parent, names it the slot's id + "_" + ownId, gives it
        the slot's crossfade buffer and prepares it when the slot is prepared. */
    void adopt (MasterEffectProcessor& effect, const juce::String& ownId);

    /** Exchanges the held effect under the audio lock; returns the previous one. */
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
