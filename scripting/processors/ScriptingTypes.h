#pragma once

namespace quor
{

/** Registers what the script side adds to the engine below it, which never names script
    types itself:
    - "ScriptProcessor" (the script MIDI processor) with the MIDI-chain factory, so a
      restored module tree rebuilds the interface script processor of a synth's MIDI chain;
    - the built-in MIDI processors (legato, CC swapper, release trigger ...) as the MIDI-chain
      factory's types 4 and up;
    - the script modules that carry audio: "ScriptFX" and "PolyScriptFX" with the effect-chain
      factory, "ScriptSynth" with the synth-chain factory, "ScriptVoiceStartModulator",
      "ScriptTimeVariantModulator", "ScriptEnvelopeModulator" and the network voice killer
      "NodeflowVoiceKiller" with their modulator families;
    - the script side of every main controller: the "Javascript Thread" pool (started with
      the controller), the interface designer's edit notifier, the compile step of a
      module-tree load and a DSP library loader held for the controller's lifetime;
    - the DSP library loader every node network keeps (NetworkLibraryLoader).
    - the expansion handler every main controller owns (ExpansionHandler).
    Call once at start-up, before any main controller is built: a controller takes its
    script side when it is constructed and a factory copies its type list then. Further
    calls change nothing. */
void registerScriptingTypes();

/** Takes back everything registerScriptingTypes added: the script module types leave their
    factories (the listed ones create nothing again, as in a build without the script side),
    the built-in MIDI processors' factory and the script side of controllers, networks,
    presets and the processor tree are unset. Controllers and factories made before keep
    what they took. Call it where no controller is left that was made with the script side. */
void unregisterScriptingTypes();

/** Registers the scripting types for its life (registerScriptingTypes) and takes them back
    at its end (unregisterScriptingTypes), so a test that builds engines with the script
    side leaves the process as it found it for the tests after it. Declare it before the
    controllers it serves, so that they end first. */
struct ScopedScriptingTypes
{
    ScopedScriptingTypes() { registerScriptingTypes(); }
    ~ScopedScriptingTypes() { unregisterScriptingTypes(); }

    ScopedScriptingTypes (const ScopedScriptingTypes&) = delete;
    ScopedScriptingTypes& operator= (const ScopedScriptingTypes&) = delete;
};

} // namespace quor
