#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/ModulatorChain.h"

#include <type_traits>

namespace quor
{

/** The stages of an envelope that rises over its attack, holds while the note is held and
    falls over its release; Retrigger is an attack that starts from the current value. */
enum class EnvelopeStage
{
    Attack = 0,
    Sustain,
    Retrigger,
    Release,
    Idle
};

/** A voice state that walks through the EnvelopeStage stages: active from its start until its
    release ends in Idle, where it rests at 0. */
struct StagedEnvelopeState : public EnvelopeModulator::ModulatorState
{
    using ModulatorState::ModulatorState;

    bool isActive() const noexcept { return stage != EnvelopeStage::Idle; }

    /** Back to silence at once (a voice that was killed, not released). */
    void resetToIdle() noexcept
    {
        stage = EnvelopeStage::Idle;
        current_value = 0.0f;
    }

    float current_value = 0.0f;
    EnvelopeStage stage = EnvelopeStage::Idle;
};

/** An envelope whose voices each own a State, with one more State that every voice shares in
    the monophonic mode: the states' creation, their typed look-up and the playing test that
    every such envelope has, the hand-on of events to its internal chains and the reset of a
    staged state, written once. Derived names it as its base and constructs it as it
    would EnvelopeModulator.

    Derived::State (an alias of its state type) derives from EnvelopeModulator::ModulatorState
    and has `bool isActive() const noexcept`: whether its voice still sounds. Derived calls
    createStates() in its constructor once the members a new state reads exist. A state made
    from its voice index alone needs nothing more; one that needs more is made by Derived's
    `State* createState (int voiceIndex) const`.

    Thread contract: the states are made in the constructor and afterwards read and changed on
    the audio thread only (voice calls, events and rendering), as EnvelopeModulator says.
*/
template <class Derived>
class WithEnvelopeStates : public EnvelopeModulator
{
public:
    using EnvelopeModulator::EnvelopeModulator;

    /** The voice's state; null outside the voices. */
    auto* getState (int voiceIndex) const noexcept { return getTypedState<typename Derived::State> (voiceIndex); }

    /** The state that every voice shares in the monophonic mode. */
    auto& getMonophonicState() const noexcept { return *static_cast<typename Derived::State*> (monophonicState.get()); }

    /** A new State for the voice (owned by the caller). */
    ModulatorState* createSubclassedState (int voiceIndex) const override
    {
        using State = typename Derived::State;

        if constexpr (std::is_constructible_v<State, int>)
            return new State (voiceIndex);
        else
            return static_cast<const Derived*> (this)->createState (voiceIndex);
    }

    /** Always true in the monophonic mode (the shared state outlives its voices); else whether
        the voice has a state and it is active. */
    bool isPlaying (int voiceIndex) const override
    {
        if (isInMonophonicMode())
            return true;

        const auto* s = getState (voiceIndex);
        return s != nullptr && s->isActive();
    }

    /** The envelope's own handling of the event, then the event to each internal chain that
        is on and holds a modulator (their voice-start values read the note-on). */
    void handleQuorEvent (const QuorEvent& e) override
    {
        EnvelopeModulator::handleQuorEvent (e);

        for (int i = 0; i < getNumInternalChains(); ++i)
            if (auto* chain = dynamic_cast<ModulatorChain*> (getChildProcessor (i)))
                if (! chain->isBypassed() && chain->getHandler()->getNumProcessors() > 0)
                    chain->handleQuorEvent (e);
    }

    /** A voice that was killed (not released): a StagedEnvelopeState goes back to idle at once.
        In the monophonic mode the shared state stays, as its voices come and go. Other states
        are reset by Derived. */
    void reset (int voiceIndex) override
    {
        if constexpr (std::is_base_of_v<StagedEnvelopeState, typename Derived::State>)
        {
            if (isInMonophonicMode())
                return;

            if (auto* s = getState (voiceIndex))
                s->resetToIdle();
        }
        else
        {
            EnvelopeModulator::reset (voiceIndex);
        }
    }

protected:
    /** The state the block being rendered runs on: the shared one in the monophonic mode, else
        the current voice's (null outside the voices). */
    auto* getRenderState() const noexcept { return isInMonophonicMode() ? &getMonophonicState() : getState (currentVoice); }

    /** One state per voice, then the shared one (voice index -1). */
    void createStates (int numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            states.add (createSubclassedState (i));

        monophonicState.reset (createSubclassedState (-1));
    }
};

} // namespace quor
