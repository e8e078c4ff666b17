#pragma once

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiSynth.h"
#include "tools/events/QuorEvent.h"

namespace quor
{

class Modulator;
class Processor;
class ProcessorWithScriptingContent;
class QuorJavascriptEngine;

/** The API objects a script modulator keeps (Message, Engine, Synth) and the event they
    show its scripts.

    create makes the three for a new engine: the Synth object knows the modulator's parent
    synth (null outside one). registerObjects registers Message, Engine, Console, a
    "Modulator" object of the modulator, then (with withSystemObjects) Settings,
    FileSystem and Threads, and Synth last.

    setEvent copies the event into this holder (so the Message object never points at an
    event that is gone), makes it the Message object's writable current event and updates
    the Synth object's pressed keys and pedal.

    Threads: create and registerObjects in the compile job; setEvent on the audio thread
    (no lock, no allocation). The objects are replaced only by a compile, with the audio
    suspended.
*/
struct ScriptModulatorObjects
{
    void create (ProcessorWithScriptingContent& owner, Processor* parentSynth);
    void registerObjects (QuorJavascriptEngine& engine, ProcessorWithScriptingContent& owner, Modulator& modulator,
                          bool withSystemObjects);
    void setEvent (const QuorEvent& e) noexcept;
    void clear();

    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> message;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engine;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synth;
    QuorEvent currentEvent;
};

} // namespace quor
