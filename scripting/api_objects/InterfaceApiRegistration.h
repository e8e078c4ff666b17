#pragma once

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingApiServer.h"
#include "scripting/api_objects/ScriptingApiSynth.h"

namespace quor
{

class Processor;
class QuorJavascriptEngine;
class ProcessorWithScriptingContent;

/** The API objects that the interface script processor keeps after registering them
    (its native code uses Message, Engine, Synth and Sampler; the server weakly). */
struct InterfaceApiObjects
{
    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> message;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engine;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synth;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Sampler> sampler;
    juce::WeakReference<ScriptingApi::Server> server;
};

/** Creates and registers the global objects of the interface (MIDI) script processor in
    its order: creates Message, Engine and Synth (with the Message and the owner synth),
    creates and registers ModuleIds, creates Sampler (without a sampler module: none
    exists yet), then registers Message, Engine, Settings, FileSystem, Threads, Date,
    Server, Console, Colours, Synth and Sampler. "Content", "Libraries" and "Buffer" are
    the processor's to set.

    The owner synth is the processor whose MIDI chain holds the script processor (may be
    null: the Synth's searches then give their no-module results).

    Threads: the thread that compiles the script, before the script runs.
*/
InterfaceApiObjects registerInterfaceApiObjects (QuorJavascriptEngine& engine,
                                                 ProcessorWithScriptingContent& processor,
                                                 Processor* ownerSynth);

} // namespace quor
