/*
 * Publishes a fixed table of module type names to scripts as constants whose name and value are
 * the same text.
 */
#include "scripting/api_objects/ScriptingApiModuleIds.h"

#include "core/processors/Processor.h"

namespace quor::ScriptingApi
{

// The bound is written out, so a name dropped from the list would leave a null pointer at the end
// for the constructor to read; a change of length also has to reach the 61 in countFor and in the
// header.
const char* const ModuleIds::typeIds[61] = {
    "AHDSR", "Analyser", "Arpeggiator", "ArrayModulator", "CC2Note",
    "CCSwapper", "ChannelFilter", "ChannelSetter", "ChokeGroupProcessor", "Chorus",
    "Constant", "Convolution", "CurveEq", "Delay", "Dynamics",
    "EmptyFX", "EventDataEnvelope", "EventDataModulator", "GlobalEnvelopeModulator", "GlobalStaticTimeVariantModulator",
    "GlobalTimeVariantModulator", "GlobalVoiceStartModulator", "Hardcoded Master FX", "Hardcoded Timevariant Modulator", "HardcodedPolyphonicFX",
    "HarmonicFilter", "HarmonicFilterMono", "KeyNumber", "LFO", "LegatoWithRetrigger",
    "MPEModulator", "MacroModulator", "MidiController", "MidiMetronome", "MidiMuter",
    "MidiPlayer", "PhaseFX", "PitchWheel", "PolyScriptFX", "PolyphonicFilter",
    "PolyshapeFX", "Random", "ReleaseTrigger", "RouteFX", "Saturator",
    "ScriptEnvelopeModulator", "ScriptFX", "ScriptProcessor", "ScriptTimeVariantModulator", "ScriptVoiceStartModulator",
    "NodeflowVoiceKiller", "SendFX", "ShapeFX", "SimpleEnvelope", "SimpleGain",
    "SimpleReverb", "SlotFX", "StereoFX", "TableEnvelope", "Transposer",
    "Velocity",
};

namespace
{
// Used for the size given to ApiClass and for the test before the loop, so both follow one rule:
// 61 or 0.
int countFor (Processor* ownerSynth)
{
    return ownerSynth != nullptr && ownerSynth->getNumInternalChains() > 0 ? 61 : 0;
}
} // namespace

ModuleIds::ModuleIds (Processor* ownerSynth)
    : ApiClass (countFor (ownerSynth))
{
    if (countFor (ownerSynth) > 0)
        for (auto* id : typeIds)
            addConstant (id, juce::String (id));
}

ModuleIds::~ModuleIds() = default;

} // namespace quor::ScriptingApi
