/*
 * Keeps the API objects of a script modulator from one compile to the next and shows them each
 * event. create has to run before registerObjects, which hands the stored objects to the engine.
 * setEvent also works while there are no objects; it then only stores the event.
 */
#include "scripting/processors/ScriptModulatorObjects.h"

#include "core/processors/Modulator.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "scripting/api_objects/ScriptingApiModulator.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/api_objects/ScriptingApiThreads.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"

namespace quor
{

void ScriptModulatorObjects::create (ProcessorWithScriptingContent& owner, Processor* parentSynth)
{
    message = new ScriptingApi::Message (&owner);
    engine = new ScriptingApi::Engine (&owner);
    // Made last because the Synth object is given the new Message object.
    synth = new ScriptingApi::Synth (&owner, message.get(), parentSynth);
}

void ScriptModulatorObjects::registerObjects (QuorJavascriptEngine& e, ProcessorWithScriptingContent& owner,
                                              Modulator& modulator, bool withSystemObjects)
{
    e.registerApiClass (message.get());
    e.registerApiClass (engine.get());
    // Console and the objects created in place below are not kept in this holder, as setEvent has
    // nothing to tell them.
    e.registerApiClass (new ScriptingApi::Console (&owner));
    e.registerApiClass (new ScriptingApi::ModulatorApi (&modulator));

    if (withSystemObjects)
    {
        e.registerApiClass (new ScriptingApi::Settings (&owner));
        e.registerApiClass (new ScriptingApi::FileSystem (&owner));
        e.registerApiClass (new ScriptingApi::Threads (&owner));
    }

    e.registerApiClass (synth.get());
}

void ScriptModulatorObjects::setEvent (const QuorEvent& e) noexcept
{
    currentEvent = e;

    if (message != nullptr)
        message->setCurrentEvent (currentEvent);

    if (synth != nullptr)
    {
        synth->trackPressedKeys (e);
        synth->trackSustainPedal (e);
    }
}

void ScriptModulatorObjects::clear()
{
    // The objects are reference-counted, so Message may outlive this holder's pointer; its event
    // is taken away first so that it does not go on referring to currentEvent.
    if (message != nullptr)
        message->clearCurrentEvent();

    message = nullptr;
    engine = nullptr;
    synth = nullptr;
}

} // namespace quor
