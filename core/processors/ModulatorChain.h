#pragma once

#include "core/processors/Chain.h"
#include "core/processors/EnvelopeModulator.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"

#include <array>
#include <functional>

namespace quor
{

/** The modulators that shape one quantity of an owner (gain, pitch, pan of a synth or an
    effect parameter). The chain is itself an envelope modulator, so it answers per voice.
    Its handler keeps short fixed lists of the active (not bypassed) modulators of each
    family in chain order, which the audio thread iterates without allocation.

    A family list holds at most 31 modulators (the list of all active ones 95): a
    modulator that does not fit is refused with a logged error instead of being kept as a
    child that never renders.

    Thread contract: voice, event and render calls run on the audio thread under the audio
    lock. add, remove and clear run on the message or loading thread under the iterator
    lock and the audio lock (while live); bypass changes of children rewrite the active
    lists under the audio lock.
*/
class ModulatorChain : public Chain,
                       public EnvelopeModulator
{
public:
    /** A fixed-capacity unordered list of modulators; one slot stays spare. */
    template <int capacity>
    struct ActiveList
    {
        bool contains (const Modulator* m) const noexcept { return indexOf (m) != -1; }
        bool isFull() const noexcept { return count >= capacity - 1; }
        int size() const noexcept { return count; }
        Modulator* operator[] (int i) const noexcept { return items[(size_t) i]; }
        Modulator* const* begin() const noexcept { return items.data(); }
        Modulator* const* end() const noexcept { return items.data() + count; }

        int indexOf (const Modulator* m) const noexcept
        {
            for (int i = 0; i < count; ++i)
                if (items[(size_t) i] == m)
                    return i;

            return -1;
        }

        /** False when the list is full (the modulator is not inserted). */
        bool insert (Modulator* m) noexcept
        {
            if (contains (m))
                return true;

            if (isFull())
                return false;

            items[(size_t) count++] = m;
            return true;
        }

        void remove (const Modulator* m) noexcept
        {
            const int i = indexOf (m);

            if (i == -1)
                return;

            items[(size_t) i] = items[(size_t) (count - 1)];
            items[(size_t) --count] = nullptr;
        }

        void clear() noexcept
        {
            items.fill (nullptr);
            count = 0;
        }

        template <class Order>
        void sort (Order&& indexOfModulator)
        {
            std::sort (items.begin(), items.begin() + count, [&] (Modulator* a, Modulator* b) { return indexOfModulator (a) < indexOfModulator (b); });
        }

        std::array<Modulator*, (size_t) capacity> items {};
        int count = 0;
    };

    class ModulatorChainHandler : public Chain::Handler,
                                  public Processor::BypassListener
    {
    public:
        explicit ModulatorChainHandler (ModulatorChain& chain);
        ~ModulatorChainHandler() override;

        /** Refuses (logs and deletes) a modulator for which no active list has room. */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;
        Processor* getProcessor (int index) override { return chain.allModulators[index]; }
        const Processor* getProcessor (int index) const override { return chain.allModulators[index]; }
        int getNumProcessors() const override { return chain.allModulators.size(); }
        void clear() override;

        void bypassStateChanged (Processor* p, bool bypassed) override;

        ActiveList<32> activeVoiceStartList, activeTimeVariantList, activeEnvelopeList, activeMonophonicEnvelopeList;

        /** The text of a modulation value of this chain (the owner installs dB, semitones,
            Hz...); the table's percentage text until then. Table modulators added to the
            chain take a copy, bound to themselves. Message thread. */
        std::function<juce::String (float)> tableValueConverter;
        ActiveList<96> activeAllList;

        bool hasActiveVoiceStartMods = false, hasActiveEnvelopes = false, hasActiveTimeVariantMods = false,
             hasActiveMonophonicEnvelopes = false, hasActiveMods = false;

    private:
        /** Puts an active modulator into its lists; false (and no change) without room. */
        bool activate (Modulator* m);
        void deactivate (Modulator* m);
        void refresh();

        ModulatorChain& chain;
    };

    ModulatorChain (MainController* mc, const juce::String& id, int numVoices, Mode m, Processor* parentProcessor);
    ~ModulatorChain() override;

    juce::Identifier getType() const override { return "ModulatorChain"; }
    juce::String getName() const override { return "Modulator Chain"; }
    juce::String getDescription() const override { return "chain"; }
    float getAttribute (int) const override { return -1.0f; }
    void setAttributeDirect (int, float) override {}
    juce::Colour getColour() const override;

    Processor* getChildProcessor (int i) override { return handler.getProcessor (i); }
    const Processor* getChildProcessor (int i) const override { return handler.getProcessor (i); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    Processor* getParentProcessor() override { return parentProcessor; }
    const Processor* getParentProcessor() const override { return parentProcessor; }
    ModulatorChainHandler* getHandler() override { return &handler; }
    const ModulatorChainHandler* getHandler() const override { return &handler; }

    bool isModulatorChain() const override { return true; }

    void setMode (Mode newMode, dispatch::DispatchType notify) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** The combined voice-start value of the voice (neutral when bypassed or empty). */
    float getConstantVoiceValue (int voiceIndex) const;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void allNotesOff() override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    void handleQuorEvent (const QuorEvent& e) override;
    ModulatorState* createSubclassedState (int) const override { return nullptr; }
    void calculateBlock (int, int) override {}

    bool hasVoiceModulation() const noexcept;
    bool hasMonophonicModulation() const noexcept;
    bool hasPolyphonicEnvelopes() const noexcept { return ! isBypassed() && handler.hasActiveEnvelopes; }
    bool hasVoiceStartModulators() const noexcept { return ! isBypassed() && handler.hasActiveVoiceStartMods; }

    float getMonophonicStartValue() const noexcept { return monophonicStartValue; }

    /** A voice-start chain accepts voice-start modulators only (its factory becomes the
        voice-start factory) and renders nothing per block. */
    void setIsVoiceStartChain (bool shouldBeVoiceStartChain);
    bool isVoiceStartChain() const noexcept { return voiceStartChain; }

    int getLastStartedVoice() const noexcept { return lastStartedVoice; }

    /** The value text of the chain (see ModulatorChainHandler::tableValueConverter). */
    void setTableValueConverter (std::function<juce::String (float)> f);
    const std::function<juce::String (float)>& getTableValueConverter() const noexcept { return handler.tableValueConverter; }

    /** The voice being rendered (-1 outside rendering); set by the buffered record. */
    void setCurrentVoice (int voiceIndex) noexcept { currentVoice = voiceIndex; }

private:
    friend class ModulatorChainHandler;

    juce::OwnedArray<Modulator> voiceStartModulators, envelopeModulators, variantModulators;
    juce::Array<Modulator*> allModulators;
    juce::BigInteger activeVoices;
    std::array<float, 256> lastVoiceValues;
    float monophonicStartValue = 1.0f;
    bool voiceStartChain = false;
    Processor* parentProcessor;
    ModulatorChainHandler handler;
};

} // namespace quor
