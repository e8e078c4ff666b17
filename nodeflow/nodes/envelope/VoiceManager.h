#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::envelope
{

/** The voice handler of the network a voice-ending node was last prepared in, and what
    its editor shows and does with it.

    Thread contract: prepare runs while the host keeps the audio thread away; the voice
    resets run on the audio thread (the handler takes no lock); the status text and the
    panic action run on the message thread, which reaches the handler's resetter directly.
*/
struct voice_manager_base : public mothernode
{
    virtual void prepare (PlaybackSpecs specs) { voiceHandler = specs.voiceIndex; }

    /** "<n> active voice" (with "s" unless n is 1) when the handler has a voice resetter,
        else the hint to add a voice-killing envelope. */
    static juce::String getStatusText (const VoiceIndexHandler* handler)
    {
        auto* resetter = handler != nullptr ? handler->getVoiceResetter() : nullptr;

        if (resetter == nullptr)
            return "    Add a NodeflowVoiceKillerEnvelope.";

        const int n = resetter->activeVoiceCount();
        return juce::String (n) + " active voice" + (n == 1 ? "" : "s");
    }

    /** The editor's "panic": resets every voice when there is a resetter. */
    void resetAllVoices() const
    {
        if (voiceHandler != nullptr)
            if (auto* resetter = voiceHandler->getVoiceResetter())
                resetter->resetVoices (true, -1);
    }

    VoiceIndexHandler* voiceHandler = nullptr;
};

/** The "voice_manager" node: "Kill Voice" below 0.5 while a voice renders ends that voice
    through the network's voice resetter (nothing outside a voice, without a handler or
    without a resetter). It processes no audio. */
struct voice_manager : public voice_manager_base
{
    static juce::Identifier getStaticId() { return "voice_manager"; }
    static const char* getDescription() { return "Sends a voice reset message when `Value < 0.5`"; }

    void prepare (PlaybackSpecs specs) override { voice_manager_base::prepare (specs); }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&voice_manager::setKillVoice> (list, *this, 0, "Kill Voice", 0.0, 1.0, 1.0, 1.0);
    }

    void setKillVoice (double value)
    {
        if (value < 0.5 && VoiceIndexHandler::getCurrentVoice (voiceHandler) != -1)
            voiceHandler->sendVoiceResetMessage();
    }
};

/** The "silent_killer" node: once a voice's note is released (NoteOff, or never a
    NoteOn), the first block in which every sample of every channel stays at or below the
    threshold ends the voice through the network's voice resetter. The audio passes
    unchanged.

    "Threshold" (-120..-60 dB) sets that level; at -100 dB and below it is the engine's
    silence level 10^-4.5 (about -90 dB). "Active" off stops the requests (the note states
    are still followed).

    Thread contract: events and processing on the audio thread; the parameters store plain
    values from the thread that sets them.
*/
template <int NV>
struct silent_killer : public voice_manager_base,
                       public polyphonic_base
{
    static juce::Identifier getStaticId() { return "silent_killer"; }
    static const char* getDescription() { return "Send a voice reset message as soon when silence is detected"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    /** The engine's silent-block level. */
    static constexpr double silenceLevel = 3.1622776601683795e-5; // 10^-4.5

    silent_killer() : polyphonic_base (getStaticId()) {}

    void prepare (PlaybackSpecs specs) override
    {
        voice_manager_base::prepare (specs);
        noteState.prepare (specs);
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if (e.isNoteOn() || e.isNoteOff())
            noteState.get() = e.isNoteOn();
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (! active || noteState.get() || voiceHandler == nullptr)
            return;

        const auto level = (float) (thresholdGain > 0.0 ? thresholdGain : silenceLevel);

        for (int c = 0; c < d.numChannels; ++c)
        {
            // NaN compares false: a block holding one is not counted as silent.
            for (int i = 0; i < d.numSamples; ++i)
                if (! (std::abs (d.data[c][i]) <= level))
                    return;
        }

        voiceHandler->sendVoiceResetMessage();
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&silent_killer::setActive> (list, *this, 1, "Active", 0.0, 1.0, 1.0, 1.0);
        addNodeParameter<&silent_killer::setThreshold> (list, *this, 0, "Threshold", -120.0, -60.0, 1.0, -100.0);
    }

    void setThreshold (double dB) { thresholdGain = dB > -100.0 && std::isfinite (dB) ? std::pow (10.0, 0.05 * dB) : 0.0; }
    void setActive (double value) { active = value > 0.5; }

    PerVoiceData<bool, NV> noteState;
    bool active = false;
    double thresholdGain = 0.0;
};

} // namespace nodeflow::envelope
