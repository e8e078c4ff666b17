#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "node_network/core/NetworkErrorRegistry.h"
#include "node_network/nodes/control/ModeProperty.h"
#include "node_network/nodes/control/TimerModes.h"
#include "nodeflow/nodes/ModValue.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/MidiCcNames.h"
#include "tools/events/QuorEvent.h"

#include <atomic>
#include <cmath>

namespace nodeflow::midi_logic
{
/** The mode object of the "midi" node: its "Mode" property ("Gate" by default; an unknown
    text keeps the previous mode), the node it serves (for the MIDI-container check) and the
    value each mode takes from an event.

    "Random" draws from this node's own generator: the audio thread never touches a
    process-wide one. */
struct dynamic
{
    void initialise (NodeBase* n)
    {
        node = n;
        mode.initialise (n);
    }

    /** The value of the event in the current mode; false when the event changes nothing. */
    bool getMidiValue (const quor::QuorEvent& e, double& value) noexcept
    {
        const auto m = mode.get();

        if (m == 0 && (e.isNoteOn() || e.isNoteOff()))
        {
            value = e.isNoteOn() ? 1.0 : 0.0;
            return true;
        }

        if (! e.isNoteOn())
            return false;

        switch (m)
        {
            case 1: value = (double) ((float) e.getVelocity() / 127.0f); return true;
            case 2: value = (double) e.getNoteNumber() / 127.0; return true;
            case 3: value = juce::jlimit (0.0, 1.0, e.getFrequency() / 20000.0); return true; // a normalised value, also above 20 kHz
            case 4: value = generator.nextDouble(); return true;
            default: return false;
        }
    }

    NodeBase* node = nullptr;
    ModeIndexProperty mode { "Gate", getMidiLogicModeNames(), 0, ModeIndexProperty::keepOnUnknown };
    juce::Random generator;
};
} // namespace nodeflow::midi_logic

namespace nodeflow::control
{

/** "midi": a modulation value from the notes that reach the network, by mode: "Gate" (1 on
    note-on, 0 on note-off), "Velocity", "NoteNumber", "Frequency" (Hz / 20000, at most 1) and "Random"
    (on note-on). A value is reported once, when it differs from the last one.

    Preparing checks that a MIDI container (or a polyphonic network) delivers the events.

    Thread contract: events, reset and the modulation query on the audio thread; the mode
    property on the editing thread (the index is an atomic). The display value and flag are
    written here and read and cleared by the editor. */
template <typename ModeType>
struct midi : public pimpl::templated_mode
{
    midi() : pimpl::templated_mode (getStaticId(), "midi_logic")
    {
        auto r = NodePropertyRegistry::get();
        r->addNodeIdToProperty (getStaticId().toString(), "IsProcessingQuorEvent");
        r->addNodeIdToProperty (getStaticId().toString(), "TemplateArgumentIsPolyphonic");
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("midi"); return id; }
    static juce::String getDescription() { return "Create a modulation signal from MIDI input"; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr bool isProcessingQuorEvent() { return true; }

    void initialise (NodeBase* n) { obj.initialise (n); }

    void prepare (PlaybackSpecs)
    {
        if (obj.node != nullptr)
            NetworkErrorRegistry::checkMidiContainer (obj.node);
    }

    void reset() noexcept { mod = {}; }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        double v = 0.0;

        if (! obj.getMidiValue (e, v))
            return;

        const auto f = (float) v;

        if (f != displayValue.load())
        {
            displayValue.store (f);
            displayChanged.store (1);
        }

        mod.setModValueIfChanged (f);
    }

    int handleModulation (double& value) noexcept { return mod.getChangedValue (value); }

    ModeType obj;
    std::atomic<int> displayChanged { 0 };
    std::atomic<float> displayValue { 0.0f };
    ModValue mod; // audio thread only

    JUCE_DECLARE_WEAK_REFERENCEABLE (midi)
};

//==============================================================================
/** "midi_cc": sends the value of one source as it arrives: a controller (CCNumber 0..127),
    pitch bend (128), aftertouch (129), note-on velocity (130) or note-off velocity (131).
    "DefaultValue" is sent at once; "EnableMPE" is only stored.

    Thread contract: events on the audio thread, parameters on any thread; the settings are
    atomics. */
template <typename ParameterType>
struct midi_cc : public mothernode,
                 public pimpl::no_processing,
                 public pimpl::parameter_node_base<ParameterType>
{
    using Type = quor::QuorEvent::Type;

    midi_cc() : pimpl::parameter_node_base<ParameterType> (getStaticId()) {}

    static juce::Identifier getStaticId() { static const juce::Identifier id ("midi_cc"); return id; }
    static juce::String getDescription() { return "sends a MIDI cc value"; }
    static constexpr bool isNormalisedModulation() { return true; }

    /** Rounds to the nearest number (halves to even) and picks the event type it follows. */
    void setControllerNumber (double x)
    {
        if (! std::isfinite (x))
            return;

        const auto n = (int) std::nearbyint (nodeparameters::limit (x, -1.0, 1000.0));
        controllerNumber.store (n);

        switch (n)
        {
            case 128: followedType.store (Type::PitchBend); break;
            case 129: followedType.store (Type::Aftertouch); break;
            case 130: followedType.store (Type::NoteOn); break;
            case 131: followedType.store (Type::NoteOff); break;
            default:  followedType.store (Type::Controller); break;
        }
    }

    void setEnableMPE (double x) { mpeEnabled.store (x != 0.0); }

    void setDefaultValue (double x)
    {
        defaultValue.store (x);
        this->getParameter().call (x);
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        const auto type = followedType.load();

        if (e.getType() != type)
            return;

        if (type == Type::Controller && e.getNoteNumber() != controllerNumber.load())
            return;

        this->getParameter().call (getEventValue (e));
    }

    static double getEventValue (const quor::QuorEvent& e) noexcept
    {
        switch (e.getType())
        {
            case Type::PitchBend:  return (double) e.getPitchWheelValue() / 16384.0;
            case Type::Aftertouch: return (double) e.getNoteNumber() / 127.0;
            default:               return (double) e.getControllerValue() / 127.0;
        }
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeChoiceParameter<&midi_cc::setControllerNumber> (list, *this, "CCNumber", getMidiCcNames(), 1.0);
        addNodeChoiceParameter<&midi_cc::setEnableMPE> (list, *this, "EnableMPE", { "Off", "On" }, 0.0);
        addNodeParameter<&midi_cc::setDefaultValue> (list, *this, "DefaultValue", 0.0, 1.0, 0.0);
    }

    std::atomic<double> defaultValue { 1.0 };
    std::atomic<bool> mpeEnabled { false };
    std::atomic<int> controllerNumber { 1 };
    std::atomic<Type> followedType { Type::Controller };

    JUCE_DECLARE_WEAK_REFERENCEABLE (midi_cc)
};

//==============================================================================
/** "voice_bang": sends its stored "Value" whenever a voice starts (on each note-on). Only
    for networks with voices: preparing without voice handling raises "Can't use this node in
    a monophonic network". */
template <typename ParameterType>
struct voice_bang : public mothernode,
                    public pimpl::parameter_node_base<ParameterType>,
                    public pimpl::no_processing
{
    voice_bang() : pimpl::parameter_node_base<ParameterType> (getStaticId()) {}

    static juce::Identifier getStaticId() { static const juce::Identifier id ("voice_bang"); return id; }
    static juce::String getDescription() { return "sends out the current value when a voice is started (note-on is received)"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void prepare (PlaybackSpecs specs) override
    {
        if (specs.voiceIndex == nullptr || ! specs.voiceIndex->isEnabled())
            Error::throwError (Error::IllegalMonophony);
    }

    void setValue (double x) { value.store (x); }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if (e.isNoteOn())
            this->getParameter().call (value.load());
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&voice_bang::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    std::atomic<double> value { 0.0 };
};

} // namespace nodeflow::control
