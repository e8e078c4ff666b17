#pragma once

#include "node_network/editors/DataEditors.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/nodes/control/MidiNodes.h"
#include "node_network/properties/NodeProperty.h"
#include "tools/complex_data/VuMeter.h"

#include <atomic>

namespace nodeflow
{

/** Where a node reports its last value for the meters: a changed flag and the value, both
    atomics that the audio thread writes (the flag set after the value) and a meter reads and
    clears on the message thread. Either pointer may be null (nothing to show). */
struct ModDisplayPair
{
    std::atomic<int>* changed = nullptr;
    std::atomic<float>* value = nullptr;

    /** The value when the flag was set, clearing it in the same step (a value the audio
        thread reports between the two is never lost: its flag stays for the next take). */
    bool take (float& v) const noexcept
    {
        if (changed == nullptr || value == nullptr || changed->exchange (0) == 0)
            return false;

        v = value->load();
        return true;
    }
};

/** A level meter (mono, horizontal) of a node's display pair: each tick a reported value
    becomes the meter's peak. Background 0xff333333, outline 0x45ffffff, bar 0xff808080
    until an editor recolours it.

    Thread contract: the message thread; the pair is read through its atomics. */
class VuMeterWithModValue : public quor::VuMeter,
                            public quor::PooledUIUpdater::SimpleTimer
{
public:
    explicit VuMeterWithModValue (quor::PooledUIUpdater* updater);

    void setDisplayPair (ModDisplayPair p) noexcept { pair = p; }
    void timerCallback() override;

private:
    ModDisplayPair pair;
};

/** A round display of a display pair's value (0..1): a thin track and the value arc from
    -2.4 to 2.4 radians, a ring, and a filled dot while active.

    Thread contract: the message thread; the value is read through the pair's atomic. */
class ModValueArcDisplay : public juce::Component
{
public:
    void setDisplayPair (ModDisplayPair p) noexcept { pair = p; }
    void setActive (bool shouldBeActive) { active = shouldBeActive; repaint(); }

    /** The value shown: the pair's value limited to 0..1 (0 without one or when not finite). */
    float getShownValue() const noexcept;

    /** The track and value arc for the size and value. */
    static juce::Path createArcPath (juce::Rectangle<float> bounds, float value);

    void paint (juce::Graphics& g) override;

private:
    ModDisplayPair pair;
    bool active = false;
};

} // namespace nodeflow

namespace nodeflow::midi_logic
{

using MidiNode = control::midi<dynamic>;

/** The editor of a "midi" node: the meter of its normalised value, the mode box (the
    node's "Mode") and the drag handle, with the labels "Normalised MIDI Value" and "Mode".
    256 x 58. Its tick colours the meter's bar in the node colour (white for none).

    Thread contract: the message thread only. */
class dynamic_editor : public NodeflowExtraComponent<MidiNode>,
                       public juce::Value::Listener
{
public:
    dynamic_editor (MidiNode* object, quor::PooledUIUpdater* updater);

    /** The editor for the midi node object at the address (taken as the node class). */
    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    VuMeterWithModValue& getMeter() noexcept { return meter; }
    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    ModulationSourceBaseComponent& getDragger() noexcept { return dragger; }

    void valueChanged (juce::Value&) override {}
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ComboBoxWithModeProperty modeBox { "Gate", "Mode" };
    ModulationSourceBaseComponent dragger;
    VuMeterWithModValue meter;
};

} // namespace nodeflow::midi_logic
