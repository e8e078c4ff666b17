#pragma once

#include "core/processors/TimeVariantModulator.h"
#include "scripting/processors/ScriptModuleAttributes.h"
#include "scripting/processors/ScriptModulatorObjects.h"
#include "tools/complex_data/VariantBuffer.h"

#include <array>
#include <memory>

namespace quor
{

/** "ScriptTimeVariantModulator": a monophonic block modulator whose values come from its
    active node network or, without one, from its "processBlock" script.

    Snippets: 0 "onInit", 1 "prepareToPlay" (sampleRate samplesPerBlock), 2 "processBlock"
    (buffer), 3 "onNoteOn", 4 "onNoteOff", 5 "onController", 6 "onControl" (number value).
    - With a network the block's values start at 0, the network writes them (one channel)
      and they are limited to 0...1.
    - Else a non-empty "processBlock" with an OK last result gets `buffer`, a Buffer that
      refers to the block's values for that call only; what it writes is the modulation,
      not limited (NaN and infinities become 0).
    - Else the values stay neutral (the chain's values pass unchanged).
    The event callbacks run for each NoteOn, NoteOff and controller, with the Message
    object on the event; the network hears every event. Every audio-side callback has the
    50 ms time-out.

    Attributes follow the network's parameters once a network exists, else the controls.

    Thread contract: rendering and events on the audio thread under the audio lock;
    preparation (which runs the "prepareToPlay" script) on the message or loading thread,
    or in the compile job.
*/
class JavascriptTimeVariantModulator : public WithRoutedAttributes<TimeVariantModulator, 0>,
                                       public ScriptModuleBase
{
public:
    enum Callback
    {
        onInit = 0,
        prepareToPlayCallback,
        processBlockCallback,
        onNoteOn,
        onNoteOff,
        onController,
        onControl,
        numCallbacks
    };

    static constexpr const char* typeId = "ScriptTimeVariantModulator";

    JavascriptTimeVariantModulator (MainController* mc, const juce::String& id, Mode m);
    ~JavascriptTimeVariantModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Script Time Variant Modulator"; }
    juce::String getDescription() const override { return "Creates a scriptable monophonic modulation signal."; }


    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void calculateBlock (int startSample, int numSamples) override;
    void handleQuorEvent (const QuorEvent& e) override;

    void registerApiObjects (QuorJavascriptEngine& engine) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** The raw value that leaves the chain's values as they are in this mode. */
    float getNeutralRawValue() const noexcept;

private:
    const ScriptModuleBase& routing() const override { return *this; }

    ScriptModulatorObjects objects;
    VariantBuffer::Ptr bufferObject;
    juce::var buffer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptTimeVariantModulator)
};

} // namespace quor
