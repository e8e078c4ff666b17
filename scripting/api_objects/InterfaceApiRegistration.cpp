/*
 * Creates the global API objects for one script processor, registers them with its script engine
 * and hands back those that native code goes on using. Creation comes first because some objects
 * are needed as arguments of others or are kept in the returned struct; most of the registration
 * then runs as one block in an order of its own.
 */
#include "scripting/api_objects/InterfaceApiRegistration.h"

#include "core/processors/RoundRobinGroups.h"
#include "scripting/api_objects/ScriptingApiColours.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting/api_objects/ScriptingApiDate.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiModuleIds.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingApiServer.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/api_objects/ScriptingApiSynth.h"
#include "scripting/api_objects/ScriptingApiThreads.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"

namespace quor
{

InterfaceApiObjects registerInterfaceApiObjects (QuorJavascriptEngine& engine,
                                                 ProcessorWithScriptingContent& processor,
                                                 Processor* ownerSynth)
{
    auto* p = &processor;
    InterfaceApiObjects objects;

    objects.message = new ScriptingApi::Message (p);
    objects.engine = new ScriptingApi::Engine (p);
    // Synth takes the raw Message pointer, so the Message must exist by now; the counted pointer
    // in objects holds it meanwhile.
    objects.synth = new ScriptingApi::Synth (p, objects.message.get(), ownerSynth);

    engine.registerApiClass (new ScriptingApi::ModuleIds (ownerSynth));

    // Bound to the owner synth when it has round-robin groups (a sampler).
    objects.sampler = new ScriptingApi::Sampler (p, dynamic_cast<RoundRobinGroups*> (ownerSynth) != nullptr ? ownerSynth : nullptr);

    // The struct's server member is a WeakReference, which keeps nothing alive, so a plain pointer
    // carries the new object to its registration below.
    auto* server = new ScriptingApi::Server (p);
    objects.server = server;

    engine.registerApiClass (objects.message.get());
    engine.registerApiClass (objects.engine.get());
    engine.registerApiClass (new ScriptingApi::Settings (p));
    engine.registerApiClass (new ScriptingApi::FileSystem (p));
    engine.registerApiClass (new ScriptingApi::Threads (p));
    engine.registerApiClass (new ScriptingApi::Date (p));
    engine.registerApiClass (server);
    engine.registerApiClass (new ScriptingApi::Console (p));
    engine.registerApiClass (new ScriptingApi::Colours());
    engine.registerApiClass (objects.synth.get());
    engine.registerApiClass (objects.sampler.get());

    // The counted members keep their objects alive for as long as the caller holds the struct.
    return objects;
}

} // namespace quor
