/*
 * Lets a script work on its owning synth: it finds modules by ID and wraps them in script objects,
 * adds and removes modulators and effects, sets voice values and follows the pressed keys. A
 * typical lookup asks isInOnInit(), runs findById() and builds a wrapper around the result, which
 * may be null. Some searches start at the owning synth and others at the root from
 * getRootForSearch(), so the reach depends on the method. Adding and removing is left to the
 * module manager. trackPressedKeys() and trackSustainPedal() have to be given the events, since
 * isKeyDown() knows just what the first of them stored in the shared atomics.
 */
#include "scripting/api_objects/ScriptingApiSynth.h"

#include "core/processors/Chain.h"
#include "core/processors/EffectProcessor.h"
#include "core/processors/MidiProcessor.h"
#include "core/processors/Modulator.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/RoutableProcessor.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/EngineConversions.h"
#include "scripting/api_objects/ProcessorSearch.h"
#include "scripting/api_objects/ScriptDisplayBufferSource.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/HotswappableProcessor.h"
#include "scripting/api_objects/ScriptModuleManager.h"
#include "scripting/api_objects/ScriptRoutingMatrix.h"
#include "scripting/api_objects/ScriptingDataProcessors.h"
#include "scripting/api_objects/ScriptingMidiPlayer.h"
#include "scripting/api_objects/ScriptingMidiProcessor.h"
#include "scripting/api_objects/ScriptingModulator.h"
#include "scripting/api_objects/ScriptingSlotFX.h"
#include "scripting/api_objects/ScriptingSynth.h"
#include "core/processors/ScriptVoiceValueTarget.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "core/processors/ScriptableSampler.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingEffect.h"
#include "tools/events/QuorEvent.h"

namespace quor::ScriptingApi
{

using api_wrapper::add;
using api_wrapper::addUnavailable;

namespace
{
using DataType = sigex::ExternalData::DataType;

// A null module, or one that holds no external data, counts as 0, so callers can test for more
// than 0 without a null check.
int countData (Processor* p, DataType type)
{
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (p);
    return holder != nullptr ? holder->getNumDataObjects ((int) type) : 0;
}

// The script gets an object even when p is null or of another type: the cast gives null in both
// cases and the wrapper is built around it. The var holds a counted reference to the new object,
// so nothing here has to delete it.
template <class Reference, class Module>
juce::var reference (ProcessorWithScriptingContent* owner, Processor* p)
{
    return juce::var (new Reference (owner, dynamic_cast<Module*> (p)));
}
} // namespace

Synth::Synth (ProcessorWithScriptingContent* owner, Message* messageObject, Processor* synth)
    : ScriptingObject (owner),
      ApiClass (0),
      message (messageObject),
      ownerSynth (synth),
      moduleManager (std::make_unique<ScriptingObjects::ScriptModuleManager> (synth, *this))
{
    using S = Synth;
    add<&S::getNumChildSynths> (*this, "getNumChildSynths");
    add<&S::addToFront> (*this, "addToFront");
    add<&S::deferCallbacks> (*this, "deferCallbacks");
    add<&S::noteOff> (*this, "noteOff");
    add<&S::noteOffByEventId> (*this, "noteOffByEventId");
    add<&S::noteOffDelayedByEventId> (*this, "noteOffDelayedByEventId");
    add<&S::playNote> (*this, "playNote");
    add<&S::playNoteWithStartOffset> (*this, "playNoteWithStartOffset");
    add<&S::playNoteFromUI> (*this, "playNoteFromUI");
    add<&S::attachNote> (*this, "attachNote");
    add<&S::noteOffFromUI> (*this, "noteOffFromUI");
    add<&S::setFixNoteOnAfterNoteOff> (*this, "setFixNoteOnAfterNoteOff");
    add<&S::setAttribute> (*this, "setAttribute");
    add<&S::getAttribute> (*this, "getAttribute");
    add<&S::addNoteOn> (*this, "addNoteOn");
    add<&S::addNoteOff> (*this, "addNoteOff");
    add<&S::addVolumeFade> (*this, "addVolumeFade");
    add<&S::addPitchFade> (*this, "addPitchFade");
    add<&S::addController> (*this, "addController");
    add<&S::addMessageFromHolder> (*this, "addMessageFromHolder");
    add<&S::setVoiceGainValue> (*this, "setVoiceGainValue");
    add<&S::setVoicePitchValue> (*this, "setVoicePitchValue");
    add<&S::startTimer> (*this, "startTimer");
    add<&S::stopTimer> (*this, "stopTimer");
    add<&S::isTimerRunning> (*this, "isTimerRunning");
    add<&S::getTimerInterval> (*this, "getTimerInterval");
    add<&S::setMacroControl> (*this, "setMacroControl");
    add<&S::sendController> (*this, "sendController");
    // The same method under a second script name, so a change to sendController() reaches both.
    add<&S::sendController> (*this, "sendControllerToChildSynths");
    add<&S::setModulatorAttribute> (*this, "setModulatorAttribute");
    add<&S::setUseUniformVoiceHandler> (*this, "setUseUniformVoiceHandler");
    add<&S::addModulator> (*this, "addModulator");
    add<&S::addEffect> (*this, "addEffect");
    add<&S::getMidiPlayer> (*this, "getMidiPlayer");
    add<&S::removeEffect> (*this, "removeEffect");
    add<&S::removeModulator> (*this, "removeModulator");
    add<&S::getModulator> (*this, "getModulator");
    add<&S::getAudioSampleProcessor> (*this, "getAudioSampleProcessor");
    add<&S::getDisplayBufferSource> (*this, "getDisplayBufferSource");
    add<&S::getTableProcessor> (*this, "getTableProcessor");
    add<&S::getSliderPackProcessor> (*this, "getSliderPackProcessor");
    add<&S::getSampler> (*this, "getSampler");
    add<&S::getSlotFX> (*this, "getSlotFX");
    add<&S::getEffect> (*this, "getEffect");
    add<&S::getAllEffects> (*this, "getAllEffects");
    add<&S::getRoutingMatrix> (*this, "getRoutingMatrix");
    add<&S::getMidiProcessor> (*this, "getMidiProcessor");
    add<&S::getChildSynth> (*this, "getChildSynth");
    add<&S::getChildSynthByIndex> (*this, "getChildSynthByIndex");
    add<&S::getIdList> (*this, "getIdList");
    add<&S::getModulatorIndex> (*this, "getModulatorIndex");
    add<&S::getAllModulators> (*this, "getAllModulators");
    add<&S::getNumPressedKeys> (*this, "getNumPressedKeys");
    add<&S::isLegatoInterval> (*this, "isLegatoInterval");
    add<&S::isSustainPedalDown> (*this, "isSustainPedalDown");
    add<&S::isKeyDown> (*this, "isKeyDown");
    add<&S::isArtificialEventActive> (*this, "isArtificialEventActive");
    add<&S::setClockSpeed> (*this, "setClockSpeed");
    add<&S::setShouldKillRetriggeredNote> (*this, "setShouldKillRetriggeredNote");
    addUnavailable (*this, "createBuilder", 0, "needs the script builder");
}

Synth::~Synth() = default;

// Gate for calls that hand out module references, which are allowed while objects can be created.
// With a name, a refusal is reported as an illegal call; with nullptr it is silent, which
// getAllEffects() and getIdList() use to return undefined instead.
bool Synth::isInOnInit (const char* callName) const
{
    if (api_owner::objectsCanBeCreated (getOwnerProcessor()))
        return true;

    if (callName != nullptr)
        reportIllegalCall (callName, "onInit");

    return false;
}

// Starting point for searches that must also reach modules outside the owning synth. Lookups that
// pass ownerSynth start at that synth instead, so swapping the two changes which modules a script
// can find.
Processor* Synth::getRootForSearch() const
{
    return api_owner::getRoot (getOwnerProcessor());
}

//==============================================================================
int Synth::getNumChildSynths() const
{
    // Casting a null synth gives null, so a missing synth ends in the same error as one that is
    // not a chain.
    if (auto* chain = dynamic_cast<Chain*> (ownerSynth.get()))
        return chain->getHandler()->getNumProcessors();

    raiseScriptError ("getNumChildSynths() can only be called on Chains!");
    return -1;
}

void Synth::setAttribute (int attributeIndex, float newAttribute)
{
    // No range check here: the synth's setter decides, and an index without a dispatch
    // slot is ignored by Processor::setAttribute.
    if (auto* s = ownerSynth.get())
        s->setAttribute (attributeIndex, newAttribute, dispatch::DispatchType::async);
}

double Synth::getAttribute (int attributeIndex) const
{
    auto* s = ownerSynth.get();
    // A missing synth gives -1.0, which a script cannot tell from an attribute whose value is -1.
    return s != nullptr ? (double) s->getAttribute (attributeIndex) : -1.0;
}

void Synth::setVoiceGainValue (int voiceIndex, float gainValue)
{
    // A synth that does not implement ScriptVoiceValueTarget is skipped without an error, and so
    // is a voice index out of range.
    auto* target = dynamic_cast<ScriptVoiceValueTarget*> (ownerSynth.get());

    // The index is checked: -1 and values past the voice count must not reach a slot.
    if (target != nullptr && juce::isPositiveAndBelow (voiceIndex, target->getNumVoiceSlots()))
        target->setScriptGainValue (voiceIndex, gainValue);
}

void Synth::setVoicePitchValue (int voiceIndex, double pitchValue)
{
    auto* target = dynamic_cast<ScriptVoiceValueTarget*> (ownerSynth.get());

    // Same index rule as in setVoiceGainValue(). The pitch is rounded to float precision before it
    // is passed on, so 1.1 arrives as about 1.1000000238.
    if (target != nullptr && juce::isPositiveAndBelow (voiceIndex, target->getNumVoiceSlots()))
        target->setScriptPitchValue (voiceIndex, (double) (float) pitchValue);
}

//==============================================================================
namespace
{
// Walks the modules of type T that the search collects from root and returns the first one that
// has the ID and passes accept, or null. If several modules share an ID, the order of the search
// decides.
template <class T, class Accept>
Processor* findById (MainController* mc, Processor* root, const juce::String& id, Accept&& accept)
{
    auto it = api_search::collect<T> (mc, root);

    // The ID is compared first, so accept runs just on modules with the right ID.
    // getDisplayBufferSource() depends on this order: its accept raises an error, which must not
    // happen for unrelated modules.
    while (auto* p = it.getNext())
        if (p->getId() == id && accept (p))
            return p;

    return nullptr;
}

// For lookups where being of type T is condition enough.
template <class T>
Processor* findById (MainController* mc, Processor* root, const juce::String& id)
{
    return findById<T> (mc, root, id, [] (Processor*) { return true; });
}
} // namespace

// Searches from the root and has no onInit test, unlike getModulator(), so a script may also call
// it later, for example from a callback.
juce::var Synth::getMidiPlayer (juce::String playerId)
{
    auto* owner = getOwnerProcessor();
    auto* p = findProcessorWithId (getRootForSearch(), playerId);
    auto* player = dynamic_cast<MidiSequencePlayer*> (p);

    // A missing module also has a null player and so meets both conditions. This test comes first
    // because it names the more exact reason.
    if (p == nullptr)
        raiseScriptError (playerId + " was not found");

    if (player == nullptr)
        raiseScriptError (playerId + " is not a MIDI Player");

    return juce::var (new ScriptingObjects::ScriptedMidiPlayer (owner, player));
}

juce::var Synth::getModulator (juce::String name)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    // Outside onInit the tree is not searched: the call is reported and the wrapper is built
    // around null.
    if (isInOnInit ("getModulator()"))
    {
        found = findById<Modulator> (api_owner::getMainController (owner), ownerSynth.get(), name);

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return reference<ScriptingObjects::ScriptingModulator, Modulator> (owner, found);
}

juce::var Synth::getAudioSampleProcessor (juce::String name)
{
    auto* owner = getOwnerProcessor();
    // A module with the right ID but no audio file slot is not accepted, so it ends as not found.
    // There is no onInit test here.
    auto* found = findById<Processor> (api_owner::getMainController (owner), ownerSynth.get(), name,
                                       [] (Processor* p) { return countData (p, DataType::AudioFile) > 0; });

    if (found == nullptr)
        raiseScriptError (name + " was not found. ");

    return reference<ScriptingObjects::ScriptingAudioSampleProcessor, Processor> (owner, found);
}

juce::var Synth::getDisplayBufferSource (juce::String name)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    if (isInOnInit ("getDisplayBufferSource()"))
    {
        found = findById<Processor> (api_owner::getMainController (owner), ownerSynth.get(), name, [this] (Processor* p)
        {
            if (dynamic_cast<sigex::ExternalDataHolder*> (p) == nullptr)
                return false;

            if (countData (p, DataType::DisplayBuffer) > 0)
                return true;

            // Tells the script that the ID was right but the module has no display buffer.
            // Returning false rejects the module without ending the search, so a later module with
            // the same ID could still be accepted.
            raiseScriptError ("No display buffer available");
            return false;
        });

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return juce::var (new ScriptingObjects::ScriptDisplayBufferSource (owner, found));
}

// Shared search of the table and slider pack lookups. It accepts a module that can hold external
// data of whatever kind; whether it has a table or a slider pack is not tested here. The callName
// appears in the report of a call outside onInit, so it should be the name the script used. Null
// means not found or not allowed.
Processor* Synth::findDataHolder (const char* callName, const juce::String& name)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    if (isInOnInit (callName))
    {
        found = findById<Processor> (api_owner::getMainController (owner), ownerSynth.get(), name,
                                     [] (Processor* p) { return dynamic_cast<sigex::ExternalDataHolder*> (p) != nullptr; });

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return found;
}

juce::var Synth::getTableProcessor (juce::String name)
{
    auto* found = findDataHolder ("getTableProcessor()", name);
    return juce::var (new ScriptingObjects::ScriptingTableProcessor (getOwnerProcessor(), found));
}

juce::var Synth::getSliderPackProcessor (juce::String name)
{
    auto* found = findDataHolder ("getSliderPackProcessor()", name);
    return juce::var (new ScriptingObjects::ScriptingSliderPackProcessor (getOwnerProcessor(), found));
}

juce::var Synth::getSampler (juce::String name)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    if (isInOnInit ("getSampler()"))
    {
        // Narrowed in two steps: the search collects synths, and the cast keeps those that offer
        // the sampler interface.
        found = findById<ModulatorSynth> (api_owner::getMainController (owner), ownerSynth.get(), name,
                                          [] (Processor* p) { return dynamic_cast<ScriptableSampler*> (p) != nullptr; });

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return juce::var (new Sampler (owner, found));
}

juce::var Synth::getSlotFX (juce::String name)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    if (isInOnInit ("getSlotFX()"))
    {
        // A slot is recognised by the HotswappableProcessor interface and not by a concrete class,
        // so a new module type that implements it is found without a change here.
        found = findById<Processor> (api_owner::getMainController (owner), ownerSynth.get(), name,
                                     [] (Processor* p) { return dynamic_cast<HotswappableProcessor*> (p) != nullptr; });

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return juce::var (new ScriptingObjects::ScriptingSlotFX (owner, found));
}

juce::var Synth::getEffect (juce::String name)
{
    auto* owner = getOwnerProcessor();
    EffectProcessor* found = nullptr;

    if (isInOnInit ("getEffect()"))
    {
        // findById() returns the base type even when it searched for effects, so the effect type
        // has to be restored by a cast. A null result passes through the cast unchanged.
        found = dynamic_cast<EffectProcessor*> (findById<EffectProcessor> (api_owner::getMainController (owner), ownerSynth.get(), name));

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return juce::var (new ScriptingObjects::ScriptingEffect (owner, found));
}

juce::var Synth::getAllEffects (juce::String regex)
{
    // Outside onInit the result is undefined, while a search without a match gives an empty array,
    // so a script can tell the two apart.
    if (! isInOnInit (nullptr))
        return {};

    auto* owner = getOwnerProcessor();
    juce::Array<juce::var> result;
    auto it = api_search::collect<EffectProcessor> (api_owner::getMainController (owner), ownerSynth.get());

    while (auto* fx = it.getNext())
        if (EngineConversions::matchesRegex (fx->getId(), regex))
            result.add (juce::var (new ScriptingObjects::ScriptingEffect (owner, fx)));

    return result;
}

juce::var Synth::getRoutingMatrix (juce::String processorId)
{
    auto* owner = getOwnerProcessor();
    auto* p = findProcessorWithId (getRootForSearch(), processorId);

    if (p == nullptr)
        raiseScriptError (processorId + " was not found");

    // Casting null gives null, so a module that was not found fails this test as well.
    if (dynamic_cast<RoutableProcessor*> (p) == nullptr)
    {
        raiseScriptError (processorId + " does not have a routing matrix");
        // Reset so that the matrix object is not built around a module that has no routing.
        p = nullptr;
    }

    return juce::var (new ScriptingObjects::ScriptRoutingMatrix (owner, p));
}

juce::var Synth::getMidiProcessor (juce::String name)
{
    auto* owner = getOwnerProcessor();
    auto* self = api_owner::asProcessor (owner);

    // This stands before the onInit test, so a script that asks for its own ID gets this message
    // at whatever time it asks, and no search is run.
    if (self != nullptr && self->getId() == name)
    {
        raiseScriptError ("You can't get a reference to yourself!");
        return reference<ScriptingObjects::ScriptingMidiProcessor, MidiProcessor> (owner, nullptr);
    }

    Processor* found = nullptr;

    if (isInOnInit ("getMidiProcessor()"))
    {
        found = findById<MidiProcessor> (api_owner::getMainController (owner), ownerSynth.get(), name);

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return reference<ScriptingObjects::ScriptingMidiProcessor, MidiProcessor> (owner, found);
}

juce::var Synth::getChildSynth (juce::String name)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    if (isInOnInit ("getChildSynth()"))
    {
        found = findById<Processor> (api_owner::getMainController (owner), ownerSynth.get(), name,
                                     [] (Processor* p) { return dynamic_cast<ModulatorSynth*> (p) != nullptr; });

        if (found == nullptr)
            raiseScriptError (name + " was not found. ");
    }

    return reference<ScriptingObjects::ScriptingSynth, ModulatorSynth> (owner, found);
}

// Takes a direct child of a chain by its position in the handler; 0 to getNumChildSynths() - 1 are
// valid. A wrong index or a synth that is not a chain raises no error here: the script gets a
// wrapper around null.
juce::var Synth::getChildSynthByIndex (int index)
{
    auto* owner = getOwnerProcessor();
    Processor* found = nullptr;

    if (isInOnInit ("getChildSynthByIndex()"))
        if (auto* chain = dynamic_cast<Chain*> (ownerSynth.get()))
            if (juce::isPositiveAndBelow (index, chain->getHandler()->getNumProcessors()))
                found = chain->getHandler()->getProcessor (index);

    return reference<ScriptingObjects::ScriptingSynth, ModulatorSynth> (owner, found);
}

juce::var Synth::getIdList (juce::String type)
{
    if (! isInOnInit (nullptr))
        return {};

    auto* owner = getOwnerProcessor();
    auto* self = api_owner::asProcessor (owner);
    juce::Array<juce::var> ids;
    auto it = api_search::collect<Processor> (api_owner::getMainController (owner), ownerSynth.get());

    // The type is compared with getName(), while the list returns IDs. The calling script's own
    // processor is left out, so a script that looks for its own type does not find itself.
    while (auto* p = it.getNext())
        if (p != self && p->getName() == type)
            ids.add (p->getId());

    return ids;
}

int Synth::getModulatorIndex (int chainId, juce::String id) const
{
    auto* s = ownerSynth.get();

    // Other numbers are refused before the lookup, because 0 and 3 are positions of real chains
    // too and would otherwise be searched for a modulator.
    if (chainId != 1 && chainId != 2)
    {
        raiseScriptError ("No valid chainType - 1= GainModulation, 2=PitchModulation");
        return -1;
    }

    // The synth's internal chains are MIDI (0), gain (1), pitch (2) and effects (3).
    auto* chainProcessor = s != nullptr && chainId < s->getNumChildProcessors() ? s->getChildProcessor (chainId) : nullptr;
    auto* chain = dynamic_cast<Chain*> (chainProcessor);

    // A missing synth or chain gives -1 without an error; the error further down is for an ID that
    // is not in the chain.
    if (chain == nullptr)
        return -1;

    auto* handler = chain->getHandler();

    // The position counts from 0 inside this one chain, so its second modulator gives 1. With
    // duplicate IDs the first one is returned.
    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (auto* m = handler->getProcessor (i); m != nullptr && m->getId() == id)
            return i;

    raiseScriptError ("Modulator " + id + " was not found in " + chainProcessor->getId());
    return -1;
}

juce::var Synth::getAllModulators (juce::String regex)
{
    auto* owner = getOwnerProcessor();
    juce::Array<juce::var> result;
    // Starts at the root and has no onInit test, while getAllEffects() starts at the owning synth
    // and works in onInit alone. The same regex can therefore reach further here.
    auto it = api_search::collect<Modulator> (api_owner::getMainController (owner), getRootForSearch());

    while (auto* m = it.getNext())
        if (EngineConversions::matchesRegex (m->getId(), regex))
            result.add (reference<ScriptingObjects::ScriptingModulator, Modulator> (owner, m));

    return result;
}

//==============================================================================
juce::var Synth::addModulator (int chainId, juce::String type, juce::String id)
{
    auto* s = ownerSynth.get();

    if (chainId != 1 && chainId != 2)
    {
        raiseScriptError ("No valid chainType - 1= GainModulation, 2=PitchModulation");
        // A var of object type that holds null, which is a different value from the undefined that
        // getAllEffects() returns outside onInit.
        return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
    }

    // Comparing with the child count keeps the index valid: chain 2 needs a synth with at least
    // three children. A missing synth, too few children and a child that is not a chain all end in
    // the error below.
    auto* chain = s != nullptr && chainId < s->getNumChildProcessors() ? dynamic_cast<Chain*> (s->getChildProcessor (chainId)) : nullptr;

    if (chain == nullptr)
    {
        raiseScriptError ("No valid chainType - 1= GainModulation, 2=PitchModulation");
        return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
    }

    auto* added = moduleManager->addModule (chain, type, id, -1);
    return reference<ScriptingObjects::ScriptingModulator, Modulator> (getOwnerProcessor(), added);
}

juce::var Synth::addEffect (juce::String type, juce::String id, int index)
{
    Chain* chain = nullptr;

    // The effect chain is recognised by its type and not by a fixed position, and the loop stops
    // at the first one found.
    if (auto* s = ownerSynth.get())
        for (int i = 0; i < s->getNumChildProcessors() && chain == nullptr; ++i)
            chain = dynamic_cast<EffectProcessorChain*> (s->getChildProcessor (i));

    // The throw leaves the method, so the module manager is not called with a null chain. The type
    // name comes from the script and is cut to a maximum length to keep the message short.
    if (chain == nullptr)
        throw juce::String ("Module with type " + type.substring (0, ScriptingObjects::ScriptModuleManager::maxNameLength) + " could not be generated.");

    auto* added = moduleManager->addModule (chain, type, id, index);
    return reference<ScriptingObjects::ScriptingEffect, EffectProcessor> (getOwnerProcessor(), added);
}

bool Synth::removeEffect (juce::var effect)
{
    // A value that holds no object, or an object of another type, gives null here, so a wrong
    // argument returns false and removes nothing.
    auto* ref = dynamic_cast<ScriptingObjects::ScriptingEffect*> (effect.getObject());
    return ref != nullptr && moduleManager->removeModule (ref->getModule());
}

bool Synth::removeModulator (juce::var mod)
{
    // Same rule as in removeEffect(), with the modulator wrapper as the accepted type.
    auto* ref = dynamic_cast<ScriptingObjects::ScriptingModulator*> (mod.getObject());
    return ref != nullptr && moduleManager->removeModule (ref->getModule());
}

//==============================================================================
bool Synth::isKeyDown (int noteNumber) const
{
    // A number outside the key range counts as not pressed. The test also keeps the word index
    // below inside keyBits.
    if (! juce::isPositiveAndBelow (noteNumber, numKeyBits))
        return false;

    // The keys are packed 64 to a word: note 60 is bit 60 of word 0, and note 100 is bit 36 of
    // word 1. The shift binds tighter than the &, so the key's bit is moved to the lowest place
    // before it is tested.
    return (keyBits[(size_t) (noteNumber / 64)].load() >> (noteNumber % 64) & 1) != 0;
}

// Keeps two views of the keyboard: a count of held notes and one bit for each key. They are
// atomics, so they can be read while events arrive. The count moves with every note event handled
// here, while setting a bit twice changes nothing, so two note-ons for one key give a count of 2
// and a single bit.
void Synth::trackPressedKeys (const QuorEvent& e) noexcept
{
    // Artificial events are left out, so notes that a script creates are not taken for pressed
    // keys.
    if (e.isArtificial())
        return;

    const int n = e.getNoteNumber();
    // The number is limited before it is used as an index and a shift, because this runs before
    // the event type is known. A negative number lands on key 0 and one past the end on the last
    // key, so neither leaves the array.
    auto& word = keyBits[(size_t) (juce::jlimit (0, numKeyBits - 1, n) / 64)];
    const juce::uint64 bit = juce::uint64 (1) << (juce::jlimit (0, numKeyBits - 1, n) % 64);

    if (e.isNoteOn())
    {
        numPressedKeys.fetch_add (1);
        word.fetch_or (bit);
    }
    else if (e.isNoteOff())
    {
        // fetch_sub() returns the value from before, so 1 is subtracted again to get the new
        // count. A note-off without a note-on would take 0 to -1; the count is then put back to 0,
        // so that later notes are not counted too low.
        if (numPressedKeys.fetch_sub (1) - 1 < 0)
            numPressedKeys.store (0);

        word.fetch_and (~bit);
    }
    else if (e.getType() == QuorEvent::Type::AllNotesOff)
    {
        // Both views are cleared together, since no single note-offs need follow this event.
        numPressedKeys.store (0);

        for (auto& w : keyBits)
            w.store (0);
    }
}

// Keeps the last pedal state until the next pedal event. Unlike trackPressedKeys(), it does not
// filter out artificial events, so a pedal event made by a script is followed too.
void Synth::trackSustainPedal (const QuorEvent& e) noexcept
{
    // Controller 64 is the sustain pedal in MIDI. The type is tested first, so the controller
    // number is not read from a note or other event.
    if (e.getType() == QuorEvent::Type::Controller && e.getControllerNumber() == 64)
        sustainState.store (e.getControllerValue() > 64);
}

} // namespace quor::ScriptingApi
