#pragma once

#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <atomic>

namespace quor
{

/** Swaps two controller numbers: a controller whose number is FirstCC's value leaves with
    SecondCC's and the other way round; every controller passes on. Pitch bend (128) and
    aftertouch (129) never match the knobs' range 0 ... 127.

    Threads: onControl (any thread) stores the two numbers in atomics that onController
    (audio thread) reads.
*/
class CCSwapper : public HardcodedScriptProcessor
{
public:
    CCSwapper (MainController* mc, const juce::String& id, Processor* ownerSynth);

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::ccSwapper)

protected:
    void onInit() override;
    void onController() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    ScriptComponent* firstKnob = nullptr;
    ScriptComponent* secondKnob = nullptr;
    std::atomic<int> firstCC { 0 }, secondCC { 0 };
};

} // namespace quor
