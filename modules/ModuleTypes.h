#pragma once

namespace quor
{

/** Registers the module types of this library with the chain factories that create
    them by type id (the effects "PolyphonicFilter", "CurveEq", "StereoFX", "SimpleGain", "Delay", "Chorus", "Dynamics", "PhaseFX",
    "RouteFX", "Saturator", "SlotFX", "EmptyFX", "Hardcoded Master FX" and
    "HardcodedPolyphonicFX" with the effect-chain factory; "AudioLooper", "Noise" and
    "SilentSynth" with the synth-chain factory; "ChokeGroupProcessor" and "MidiPlayer" with the
    MIDI-processor-chain factory; the modulator factories have no registry
    yet). Call once at start-up on the
    message thread, before any module tree (or main controller) is built: factories copy
    the registry when they are constructed. Further calls change nothing. */
void registerModuleTypes();

} // namespace quor
