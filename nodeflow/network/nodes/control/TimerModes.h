#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/network/properties/NodeProperty.h"

namespace nodeflow::control
{

/** The value source of the timer node: its operating mode, chosen by the text of the node
    property "Mode" ("Ping" 0, "Toggle" 1, "Random" 2, "Custom" 3; any other text gives
    mode index -1), and the per-voice toggle state of the "Toggle" mode.

    Switching the mode resets the toggle state when the new mode is "Toggle" (for the voice
    being rendered, or every voice outside a voice); other modes keep it. The node's own
    reset does the same.

    The rest of the timer (its period and output) comes with the control node library.

    Thread contract: initialise and mode changes on the thread that edits the network;
    prepare on the preparing thread; reset on the audio thread.
*/
template <int NV>
struct sigex_timer : public mothernode
{
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id ("timer");
        return id;
    }

    static juce::StringArray getModes() { return { "Ping", "Toggle", "Random", "Custom" }; }

    void initialise (NodeBase* n)
    {
        mode.setAdditionalCallback ([this] (juce::Identifier id, juce::var v) { setMode (id, v); });
        mode.initialise (n); // delivers the stored text once
    }

    void prepare (PlaybackSpecs specs) { toggleState.prepare (specs); }
    void reset() { resetToggleState(); }

    void setMode (const juce::Identifier&, const juce::var& value)
    {
        modeIndex = getModes().indexOf (value.toString());
        resetToggleState();
    }

    void resetToggleState()
    {
        if (modeIndex == 1)
            toggleState.forEachCurrent ([] (double& v) { v = 0.0; });
    }

    NodePropertyT<juce::String> mode { "Mode", juce::String ("Ping") };
    int modeIndex = 0;
    PerVoiceData<double, NV> toggleState { 0.0 };
};

} // namespace nodeflow::control

namespace nodeflow::midi_logic
{
/** The modes of the dynamic MIDI-logic node, in index order: what its mode selector
    offers. */
inline juce::StringArray getMidiLogicModeNames()
{
    return { "Gate", "Velocity", "NoteNumber", "Frequency", "Random" };
}
} // namespace nodeflow::midi_logic
