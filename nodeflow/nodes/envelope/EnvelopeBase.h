#pragma once

#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"
#include "tools/helpers/FloatSanitizers.h"

namespace nodeflow::envelope::pimpl
{

/** The held-key logic of the monophonic envelopes: several keys and the sustain pedal
    share one gate.

    - NoteOn counts a key and opens the gate when it is the first (or on every NoteOn
      with retrigger);
    - NoteOff with the pedal down is deferred; otherwise it uncounts a key and closes the
      gate when none is left (also when none was counted);
    - controller 64 above 64 holds the pedal; releasing it applies the deferred NoteOffs;
    - AllNotesOff forgets every key and closes the gate.

    Plain value of the audio thread.
*/
struct held_keys
{
    enum class Action { none, open, close };

    Action handle (const quor::QuorEvent& e, bool retrigger) noexcept
    {
        using Type = quor::QuorEvent::Type;

        switch (e.getType())
        {
            case Type::AllNotesOff:
                heldKeyCount = 0;
                pendingNoteOffs = 0;
                return Action::close;

            case Type::Controller:
            {
                if (e.getControllerNumber() != 64)
                    return Action::none;

                const bool wasHeld = pedalHeld;
                pedalHeld = e.getControllerValue() > 64;

                if (! wasHeld || pedalHeld)
                    return Action::none;

                heldKeyCount = juce::jmax (0, heldKeyCount - pendingNoteOffs);
                pendingNoteOffs = 0;
                return heldKeyCount == 0 ? Action::close : Action::none;
            }

            case Type::NoteOn:
                return (heldKeyCount++ == 0 || retrigger) ? Action::open : Action::none;

            case Type::NoteOff:
                if (pedalHeld)
                {
                    ++pendingNoteOffs;
                    return Action::none;
                }

                heldKeyCount = juce::jmax (0, heldKeyCount - 1);
                return heldKeyCount == 0 ? Action::close : Action::none;

            default:
                return Action::none;
        }
    }

    bool pedalHeld = false;
    int heldKeyCount = 0;
    int pendingNoteOffs = 0;
};

/** What both envelope nodes share: two modulation outputs (0 the envelope value, 1 the
    gate: 1 while the voice is active) through ParameterType (the network's list of
    outputs, which offers initialise (NodeBase*), setNumOutputs (int) and call (index,
    value)), the held-key state and the registry entries of a polyphonic node that takes
    events.

    Thread contract: outputs are sent on the audio thread (and by reset); the output list
    forwards to its targets under its own read lock and allocates nothing.
*/
template <typename ParameterType>
struct envelope_base : public control::pimpl::parameter_node_base<ParameterType>,
                       public polyphonic_base
{
    static constexpr int numOutputs = 2;

    explicit envelope_base (const juce::Identifier& nodeId)
        : control::pimpl::parameter_node_base<ParameterType> (nodeId),
          polyphonic_base (nodeId)
    {
        static const juce::Identifier eventProperty ("IsProcessingQuorEvent");
        NodePropertyRegistry::get()->addNodeIdToProperty (nodeId.toString(), eventProperty);
    }

    ~envelope_base() override = default;

    /** Binds the outputs to the node and gives it two of them. */
    virtual void initialise (NodeBase* n)
    {
        this->p.initialise (n);
        this->p.setNumOutputs (numOutputs);
    }

    /** After a block or frame: the value while active, the gate when it changed. A voice
        that stops sends 0 as its value too. (A voice that starts keeps the value it just
        sent: sending 0 after it would hold the targets at 0 for a block.) */
    void postProcess (bool wasActive, bool isActive, float value) noexcept
    {
        if (isActive)
            this->p.call (0, (double) quor::FloatSanitizers::sanitizeFloat (value));

        if (isActive == wasActive)
            return;

        this->p.call (1, isActive ? 1.0 : 0.0);

        if (! isActive)
            this->p.call (0, 0.0);
    }

    /** Multiplies the block by the voice's envelope (a mono block per sample, wider ones
        frame by frame over channels 0 and 1), then sends the outputs. */
    template <typename VoiceState>
    void processVoice (VoiceState& s, ProcessBlockData& d) noexcept
    {
        const bool wasActive = s.active;

        if (d.numChannels == 1)
        {
            for (int i = 0; i < d.numSamples; ++i)
                d.data[0][i] *= s.tick();
        }
        else if (d.numChannels >= 2)
        {
            for (int i = 0; i < d.numSamples; ++i)
            {
                const float v = s.tick();
                d.data[0][i] *= v;
                d.data[1][i] *= v;
            }
        }

        postProcess (wasActive, s.active, s.getValue());
    }

    /** One frame: the samples times one envelope step, then the outputs. */
    template <typename VoiceState, typename FrameType>
    void processVoiceFrame (VoiceState& s, FrameType& f) noexcept
    {
        const bool wasActive = s.active;
        const float v = s.tick();

        for (auto& x : f)
            x *= v;

        postProcess (wasActive, s.active, s.getValue());
    }

    /** Gate output 0, then value output 0 (what reset sends). */
    void sendIdleOutputs() noexcept
    {
        this->p.call (1, 0.0);
        this->p.call (0, 0.0);
    }

    held_keys keys;
};

} // namespace nodeflow::envelope::pimpl
