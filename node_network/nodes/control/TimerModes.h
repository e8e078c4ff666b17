#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "node_network/nodes/control/ModeProperty.h"

namespace nodeflow::control
{

/** The value source of the timer node: its operating mode, chosen by the text of the node
    property "Mode" ("Ping" 0, "Toggle" 1, "Random" 2, "Custom" 3; any other text gives
    mode index -1), the per-voice toggle state of the "Toggle" mode and the value each mode
    gives (getTimerValue): "Ping" 1, "Toggle" the flipped state of the affected voices,
    "Random" a uniform value in [0, 1) from this node's own generator, anything else 0.

    A mode change is published and taken by the next call that asks for a value (or a
    reset), so the mode never changes under a running block; taking "Toggle" clears the
    toggle state (for the voice being rendered, or every voice outside a voice). The node's
    own reset does the same.

    Thread contract: initialise and mode changes on the thread that edits the network;
    prepare on the preparing thread; values and reset on the audio thread (or the thread
    that sets "Active"). */
template <int NV>
struct sigex_timer : public mothernode
{
    static constexpr int noPendingMode = -2;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id ("timer");
        return id;
    }

    static const juce::StringArray& getModes()
    {
        static const juce::StringArray names { "Ping", "Toggle", "Random", "Custom" };
        return names;
    }

    void initialise (NodeBase* n)
    {
        mode.initialise (n, [this] (int index) { pendingMode.store (index); }); // delivers the stored text once
        applyPendingMode();
    }

    void prepare (PlaybackSpecs specs) { toggleState.prepare (specs); }

    void reset()
    {
        applyPendingMode();
        resetToggleState();
    }

    /** Takes a published mode (see the class comment). */
    void applyPendingMode()
    {
        const auto index = pendingMode.exchange (noPendingMode);

        if (index == noPendingMode)
            return;

        modeIndex = index;
        resetToggleState();
    }

    void resetToggleState()
    {
        if (modeIndex == 1)
            toggleState.forEachCurrent ([] (double& v) { v = 0.0; });
    }

    double getTimerValue()
    {
        applyPendingMode();
        double v = 0.0;

        switch (modeIndex)
        {
            case 0: v = 1.0; break;
            case 1: toggleState.forEachCurrent ([&v] (double& t) { t = 1.0 - t; v = t; }); break;
            case 2: v = generator.nextDouble(); break;
            default: break;
        }

        lastValue.store ((float) v);
        valueChanged.store (1);
        return v;
    }

    ModeIndexProperty mode { "Ping", getModes(), 0, -1 };
    int modeIndex = 0; // the mode in use (the thread that asks for values)
    std::atomic<int> pendingMode { noPendingMode };
    PerVoiceData<double, NV> toggleState { 0.0 };
    juce::Random generator;
    std::atomic<int> valueChanged { 0 };
    std::atomic<float> lastValue { 0.0f };
};

} // namespace nodeflow::control

namespace nodeflow::midi_logic
{
/** The modes of the dynamic MIDI-logic node, in index order: what its mode selector
    offers. */
inline const juce::StringArray& getMidiLogicModeNames()
{
    static const juce::StringArray names { "Gate", "Velocity", "NoteNumber", "Frequency", "Random" };
    return names;
}
} // namespace nodeflow::midi_logic
