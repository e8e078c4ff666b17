/*
 * Lets a script create, find, adjust and remove modules of the processor tree. Its state is one
 * list of weak references that starts with the root: create and getExisting return positions in
 * it, and get, setAttributes, clearChildren and connectToScript turn a position back into a module
 * through getEntry. Both clearing methods take modules out through removeModule, which separates
 * leaving the tree from deletion. flush announces the changed tree once a script has finished its
 * edits.
 */
#include "scripting/api_objects/ScriptBuilder.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/EffectProcessor.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/MidiProcessor.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/TreeServices.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptRoutingMatrix.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingDataProcessors.h"
#include "scripting/api_objects/ScriptingEffect.h"
#include "scripting/api_objects/ScriptingMidiProcessor.h"
#include "scripting/api_objects/ScriptingModulator.h"
#include "scripting/api_objects/ScriptingSlotFX.h"
#include "scripting/api_objects/ScriptingSynth.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tools/platform/ContainedPath.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
/** The factory's types as { "TypeWithoutBlanks": "Type With Blanks" }. */
juce::var listTypes (FactoryType& factory)
{
    // The returned var holds the object by reference count, so nothing here deletes it.
    juce::var o (new juce::DynamicObject());

    // Blanks and tabs are dropped so that the key reads as a plain property name in a script,
    // while the value keeps the factory's own spelling for create. Two types that differ only in
    // blanks would share one key, and the later one would win.
    for (const auto& e : factory.getTypeNames())
        o.getDynamicObject()->setProperty (e.type.toString().removeCharacters (" \t"), e.type.toString());

    return o;
}

// Read in two places: buildConstants publishes these names, and get accepts only a name found
// here. A new entry also needs its own branch in makeReference, or get returns an empty value for
// it.
const char* const interfaceTypeNames[] = { "MidiProcessor", "Modulator", "ChildSynth", "Effect", "AudioSampleProcessor",
                                           "SliderPackProcessor", "TableProcessor", "Sampler", "MidiPlayer",
                                           "RoutingMatrix", "SlotFX" };

/** The typed reference for the first interface type that matches the name and whose kind
    the module has; an empty value otherwise. */
juce::var makeReference (ProcessorWithScriptingContent* owner, Processor* p, const juce::String& type)
{
    // A name that matches while its cast fails falls through to the empty value at the end:
    // "Modulator" asked of a MIDI processor gives no reference.
    if (type == "MidiProcessor")
        if (auto* m = dynamic_cast<MidiProcessor*> (p))
            return juce::var (new ScriptingMidiProcessor (owner, m));

    if (type == "Modulator")
        if (auto* m = dynamic_cast<Modulator*> (p))
            return juce::var (new ScriptingModulator (owner, m));

    if (type == "ChildSynth")
        if (auto* s = dynamic_cast<ModulatorSynth*> (p))
            return juce::var (new ScriptingSynth (owner, s));

    if (type == "Effect")
        if (auto* e = dynamic_cast<EffectProcessor*> (p))
            return juce::var (new ScriptingEffect (owner, e));

    if (type == "AudioSampleProcessor")
        return juce::var (new ScriptingAudioSampleProcessor (owner, p));

    // Slider packs and tables are data held by a module, not module classes, so the holder
    // interface is tested once for both branches below.
    const bool holdsData = dynamic_cast<sigex::ExternalDataHolder*> (p) != nullptr;

    if (type == "SliderPackProcessor" && holdsData)
        return juce::var (new ScriptingSliderPackProcessor (owner, p));

    if (type == "TableProcessor" && holdsData)
        return juce::var (new ScriptingTableProcessor (owner, p));

    // The sampler module lives above this layer: it is known by its type id here.
    if (type == "Sampler" && p->getType() == juce::Identifier ("StreamingSampler"))
        return juce::var (new ScriptingApi::Sampler (owner, p));

    if (type == "RoutingMatrix")
        return juce::var (new ScriptRoutingMatrix (owner, p));

    if (type == "SlotFX" && dynamic_cast<EffectProcessor*> (p) != nullptr)
        return juce::var (new ScriptingSlotFX (owner, p));

    // "MidiPlayer": this build has no MIDI player module, so no module passes its test.
    return juce::var();
}

/** Refuses paths that could leave the script folder (the shared path check). */
bool isSafeRelativePath (const juce::String& path)
{
    // The reason text is dropped, because the caller raises its own error that names the path; an
    // empty result means the path was refused.
    juce::String problem;
    return ContainedPath::normaliseRelative (path, problem).isNotEmpty();
}

/** The float an attribute takes: NaN, infinite and denormal values become 0. */
float toAttributeValue (const juce::var& v)
{
    // The tests run on the float after the cast, not on the double: 1e-40 is an ordinary double
    // but lies below the smallest normal float, about 1.2e-38, and so becomes 0.
    const auto f = (float) parser_text::toDouble (v);
    return std::isfinite (f) && (f == 0.0f || std::isnormal (f)) ? f : 0.0f;
}
} // namespace

// Atomic because the setter and a running clear may be on different threads. The pointer is not
// owned.
std::atomic<ScriptBuilder::PauseClock*> ScriptBuilder::pauseClock { nullptr };

void ScriptBuilder::setPauseClock (PauseClock* clock) noexcept { pauseClock.store (clock); }

// The 6 given to the base equals the number of addConstant calls in buildConstants, so the two
// change together.
ScriptBuilder::ScriptBuilder (ProcessorWithScriptingContent* owner) : ConstScriptingObject (owner, 6)
{
    // The root must be added first: it becomes entry 0, and buildConstants reads it back from the
    // list.
    modules.add (api_owner::getRoot (owner));
    buildConstants();

    using B = ScriptBuilder;
    api_wrapper::add<&B::clear> (*this, "clear");
    api_wrapper::add<&B::create> (*this, "create");
    api_wrapper::add<&B::get> (*this, "get");
    api_wrapper::add<&B::getExisting> (*this, "getExisting");
    api_wrapper::add<&B::setAttributes> (*this, "setAttributes");
    api_wrapper::add<&B::flush> (*this, "flush");
    api_wrapper::add<&B::clearChildren> (*this, "clearChildren");
    api_wrapper::add<&B::connectToScript> (*this, "connectToScript");
}

ScriptBuilder::~ScriptBuilder() = default;

void ScriptBuilder::buildConstants()
{
    auto* root = modules.getFirst().get();
    const int numVoices = root != nullptr ? root->getVoiceAmount() : 1;

    // These factories live only for this call and are asked for their type names; no module is
    // made from them here.
    MidiProcessorChainFactoryType midi (root);
    ModulatorChainFactoryType modulators (256, 0, root);
    ModulatorSynthChainFactoryType synths (numVoices, root);
    EffectProcessorChainFactoryType effects (numVoices, root);

    addConstant ("MidiProcessors", listTypes (midi));
    addConstant ("Modulators", listTypes (modulators));
    addConstant ("SoundGenerators", listTypes (synths));
    addConstant ("Effects", listTypes (effects));

    juce::var interfaceTypes (new juce::DynamicObject());

    for (auto* name : interfaceTypeNames)
        interfaceTypes.getDynamicObject()->setProperty (name, name);

    addConstant ("InterfaceTypes", interfaceTypes);

    // Gain and GlobalMod share the value 1, so a chain index alone does not tell which was meant.
    // Direct is no child position: clearChildren takes -1 as the module itself.
    juce::var chains (new juce::DynamicObject());
    auto* c = chains.getDynamicObject();
    c->setProperty ("Direct", -1);
    c->setProperty ("Midi", 0);
    c->setProperty ("Gain", 1);
    c->setProperty ("Pitch", 2);
    c->setProperty ("FX", 3);
    c->setProperty ("GlobalMod", 1);
    addConstant ("ChainIndexes", chains);
}

// Resolves the index anew on each call, so callers test the result every time. The -1 of a failed
// create also ends as null: as unsigned it is 4294967295, beyond the size of the list.
Processor* ScriptBuilder::getEntry (int buildIndex) const
{
    // Compared unsigned: a negative index is out of range.
    if ((unsigned) buildIndex >= (unsigned) modules.size())
        return nullptr;

    return modules.getReference (buildIndex).get();
}

// Returns the build index of the module with this ID found from the parent, and makes one only
// when there is none. For a module that is found, type and chainIndex play no part.
int ScriptBuilder::create (juce::String type, juce::String id, int rootBuildIndex, int chainIndex)
{
    if (! api_owner::objectsCanBeCreated (getOwnerProcessor()))
    {
        raiseScriptError ("You can't use this method after the onInit callback!");
        return -1;
    }

    auto* parent = getEntry (rootBuildIndex);

    if (parent == nullptr)
    {
        raiseScriptError ("Couldn't find parent module with index " + juce::String (rootBuildIndex));
        return -1;
    }

    if (auto* existing = id.isNotEmpty() ? findProcessorWithId (parent, id) : nullptr)
    {
        // Appended without a look at the list, so one module can have several build indexes, all
        // leading to the same object.
        modules.add (existing);
        return modules.size() - 1;
    }

    auto* created = createModuleInChain (parent, type, chainIndex);

    if (created == nullptr)
    {
        raiseScriptError ("Couldn't create module with ID " + type);
        return -1;
    }

    created->setId (id);
    modules.add (created);
    // The new entry is the last one: with only the root in the list, the first module is at
    // position 1 and 1 is returned.
    return modules.size() - 1;
}

// Looks in the list before the tree, so a module already listed keeps its lowest index and adds no
// entry. Entries whose module is gone are skipped.
int ScriptBuilder::getExisting (juce::String processorId)
{
    for (int i = 0; i < modules.size(); ++i)
        if (auto* p = modules.getReference (i).get(); p != nullptr && p->getId() == processorId)
            return i;

    auto* found = findProcessorWithId (modules.getFirst().get(), processorId);

    if (found == nullptr)
        raiseScriptError ("Can't find processor with ID " + processorId);

    modules.add (found);
    return modules.size() - 1;
}

juce::var ScriptBuilder::get (int buildIndex, juce::String interfaceType)
{
    auto* p = getEntry (buildIndex);

    if (p == nullptr)
        return juce::var();

    // The match is exact, including case; a name outside the list gives an empty value and no
    // script error.
    for (auto* name : interfaceTypeNames)
        if (interfaceType == name)
            return makeReference (getOwnerProcessor(), p, interfaceType);

    return juce::var();
}

void ScriptBuilder::setAttributes (int buildIndex, juce::var attributeValues)
{
    auto* p = getEntry (buildIndex);
    auto* values = attributeValues.getDynamicObject();

    if (p == nullptr || values == nullptr)
        return;

    // Filled in attribute order, so a position in this array is the attribute index that
    // setAttributeDirect takes.
    juce::Array<juce::Identifier> ids;

    for (int i = 0; i < p->getNumAttributes(); ++i)
        ids.add (p->getAttributeId (i));

    // Values are applied one by one: with { A: 1, X: 2, B: 3 } and no attribute X, A is already
    // set when the error is raised and B is not reached.
    for (const auto& prop : values->getProperties())
    {
        const int index = ids.indexOf (prop.name);

        if (index < 0)
        {
            raiseScriptError ("Can't find attribute " + prop.name.toString());
            return;
        }

        p->setAttributeDirect (index, toAttributeValue (prop.value));
    }
}

void ScriptBuilder::flush()
{
    auto* root = modules.getFirst().get();
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (root == nullptr || mc == nullptr)
        return;

    // The tree change is sent for the root because the edits may lie anywhere below it.
    root->postPendingChangeMessage();
    mc->getProcessorChangeHandler().sendProcessorChangeMessage (root, ProcessorChangeHandler::treeChanged);
}

void ScriptBuilder::removeModule (Processor* p) const
{
    // Only a module held by a Chain is taken out; otherwise nothing happens and the caller is not
    // told, which is why clearChildren compares counts.
    auto* parent = dynamic_cast<Chain*> (findParentProcessor (p));

    if (parent == nullptr)
        return;

    // Out of the tree here; the delete listeners and the deletion itself run on the message
    // thread, where the module's interface timers live.
    parent->getHandler()->remove (p, false);
    tree_services::processorRemoved (p);
}

void ScriptBuilder::clear()
{
    auto* owner = getOwnerProcessor();
    auto* mc = api_owner::getMainController (owner);
    auto* root = modules.getFirst().get();

    if (mc == nullptr || root == nullptr)
        return;

    const auto thread = mc->getKillStateHandler().getCurrentThread();

    // Tested before the first message goes out, so a refused call leaves the tree and its
    // listeners untouched.
    if (thread == KillStateHandler::AudioThread || thread == KillStateHandler::SampleLoadingThread)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0,
                         thread == KillStateHandler::AudioThread ? "Builder.clear can't run on the audio thread"
                                                                 : "Builder.clear can't run on the sample-loading thread");
        return;
    }

    auto* self = api_owner::asProcessor (owner);
    // Lives until the method returns, so it spans the pause and all removals.
    const dispatch::RootObject::ScopedGlobalSuspender suspender (mc->getRootDispatcher(), dispatch::HashedCharPtr ("clear from builder"));

    // Must come before the pause: listeners use that time to drop their modules before the
    // removals start.
    mc->getProcessorChangeHandler().sendProcessorChangeMessage (root, ProcessorChangeHandler::treeCleared);

    // Granted in the same length as the pause, so that the waiting does not use up the script's
    // own time limit.
    if (auto* engine = api_owner::getEngine (owner))
        engine->extendTimeout (clearPauseMilliseconds);

    if (auto* clock = pauseClock.load())
        clock->pause (clearPauseMilliseconds);
    else if (auto* t = juce::Thread::getCurrentThread())
        t->wait (clearPauseMilliseconds);

    // The index moves on only past children that stay. The first four are kept and emptied; each
    // later one is removed, and the next then slides into position 4. A root with four chains and
    // two sound generators thus ends with its four chains.
    for (int i = 0; i < root->getNumChildProcessors();)
    {
        auto* child = root->getChildProcessor (i);

        if (i >= 4)
        {
            removeModule (child);
            continue;
        }

        if (auto* chain = dynamic_cast<Chain*> (child))
        {
            for (int j = 0; j < chain->getHandler()->getNumProcessors();)
            {
                auto* p = chain->getHandler()->getProcessor (j);

                // The calling script is stepped over, as its own code is still running; the
                // modules after it are then removed from position 1 on.
                if (p == self)
                {
                    ++j;
                    continue;
                }

                removeModule (p);
            }
        }

        ++i;
    }
}

void ScriptBuilder::clearChildren (int buildIndex, int chainIndex)
{
    auto* p = getEntry (buildIndex);

    if (p == nullptr)
    {
        raiseScriptError ("Can't find parent module with index " + juce::String (buildIndex));
        return;
    }

    // With -1 the module must itself be a Chain, as a container of sound generators is. An index
    // outside the children gives null, and so reaches the same error as a child that is no Chain.
    auto* target = chainIndex == -1 ? p : (juce::isPositiveAndBelow (chainIndex, p->getNumChildProcessors()) ? p->getChildProcessor (chainIndex) : nullptr);
    auto* chain = dynamic_cast<Chain*> (target);

    if (chain == nullptr)
    {
        raiseScriptError ("Illegal chain index for the module " + p->getId());
        return;
    }

    while (chain->getHandler()->getNumProcessors() > 0)
    {
        const int before = chain->getHandler()->getNumProcessors();
        removeModule (chain->getHandler()->getProcessor (0));

        if (chain->getHandler()->getNumProcessors() >= before)
            break; // a chain that refuses the removal would loop forever
    }
}

void ScriptBuilder::connectToScript (int buildIndex, juce::String relativePath)
{
    // The cast of a null entry is null too, so a missing module and one without a script both end
    // here silently.
    auto* jp = dynamic_cast<JavascriptProcessor*> (getEntry (buildIndex));

    if (jp == nullptr || relativePath.isEmpty())
        return;

    if (! isSafeRelativePath (relativePath))
    {
        raiseScriptError ("connectToScript: the path must stay inside the script folder: " + relativePath);
        return;
    }

    jp->setConnectedFile (relativePath, true);
}

juce::var createBuilder (ProcessorWithScriptingContent* owner) { return juce::var (new ScriptBuilder (owner)); }

} // namespace quor::ScriptingObjects
