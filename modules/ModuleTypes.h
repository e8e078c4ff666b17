#pragma once

namespace quor
{

/** Registers the module types of this library with the chain factories that create
    them by type id (the effects "PolyphonicFilter", "CurveEq", "StereoFX", "SimpleReverb",
    "SimpleGain", "Delay", "Chorus", "Dynamics", "PhaseFX", "RouteFX", "SendFX", "Saturator",
    "SlotFX", "EmptyFX", "Hardcoded Master FX", "HardcodedPolyphonicFX" and "MidiMetronome"
    with the effect-chain factory; "AudioLooper", "Noise", "SendContainer" and "SilentSynth"
    (and the other sound generators) with the synth-chain factory; "Transposer",
    "ChokeGroupProcessor" and "MidiPlayer" with the MIDI-processor-chain factory; the
    modulators, "ArrayModulator" among them, with their families' factories). Call once at
    start-up on the message thread, before any module tree (or main controller) is built: factories copy
    the registry when they are constructed. Further calls change nothing. */
void registerModuleTypes();

} // namespace quor
